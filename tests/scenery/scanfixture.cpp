/*
 * Prepares the global state that a scan of add-on airports works on, builds small BGL airports as
 * its input and reads back what it leaves behind. A test composes an airport from gates and
 * helipads, writes it at a Windows path and hands the same path to decode, then looks at the
 * parking file, the scan log or the program log. SetUp has to come first, because Windows paths
 * are mapped below a root inside the work folder. TearDown undoes the globals and removes that
 * folder last.
 */
#include "scenery/scanfixture.h"

#include "core/folders.h"
#include "core/helpers.h"
#include "core/mainwindow.h"
#include "core/settings.h"
#include "core/stopstate.h"
#include "liveries/dbase.h"
#include "platform/win/paths.h"
#include "scenery/addonscan.h"
#include "scenery/apffile.h"
#include "scenery/bgldecoder.h"

#include <fmt/format.h>
#include <pugixml.hpp>

namespace fs = std::filesystem;

namespace qlbytest {

namespace {
constexpr double LAT = 47.0, LON = 8.0;
// A minute of latitude is a nautical mile of 1852 m, so a metre north is 1 / 1852 / 60 degrees. It
// holds for latitude alone, which is why the gates are moved just northwards.
constexpr double DEG_PER_METRE = 1.0 / 1852.0 / 60.0;
}  // namespace

std::vector<std::string> ApfContent::standIds() const
{
    std::vector<std::string> ids;
    // at() throws when a stand has no id, so a malformed file fails the test instead of giving an
    // empty name.
    for (const auto& s : stands)
        ids.push_back(s.at("id"));
    return ids;
}

ApfContent readApfContent(const fs::path& file)
{
    ApfContent content;
    pugi::xml_document doc;
    // A missing or unreadable file leaves loaded false, which sets it apart from a file that loads
    // but has no stands.
    if (!doc.load_file(file.c_str()))
        return content;
    content.loaded = true;
    // The parameters and parkpositions elements are read as siblings at the top of the document.
    // Of a repeated parameter the last value remains.
    for (pugi::xml_node p : doc.child("parameters").children("parameter"))
        content.parameters[p.attribute("name").value()] = p.attribute("value").value();
    for (pugi::xml_node p : doc.child("parkpositions").children("parkpos")) {
        std::map<std::string, std::string> attributes;
        for (pugi::xml_attribute a : p.attributes())
            attributes[a.name()] = a.value();
        content.stands.push_back(std::move(attributes));
    }
    return content;
}

BglFile bglAirport(const std::string& ident, const std::string& name, const std::vector<BglParking>& parkings,
                   const std::vector<BglHelipad>& helipads, BglForm form)
{
    BglFile file;
    // The reference points into the file's airport list, so no other airport may be added while it
    // is in use.
    BglAirport& a = file.airports.emplace_back();
    a.form = form;
    a.ident = ident;
    a.lat = LAT;
    a.lon = LON;
    a.altitudeMm = 100000;
    a.subrecords.push_back(gf_bglName(name));
    for (const BglHelipad& h : helipads)
        a.subrecords.push_back(gf_bglHelipad(h));
    // The list is built from the airport as well as the parkings, so the position has to be filled
    // in before. Without parkings the subrecord is left out altogether.
    if (!parkings.empty())
        a.subrecords.push_back(gf_bglParkingList(parkings, a));
    return file;
}

BglParking bglGate(uint32_t number, double northM, float radiusM, float headingDeg)
{
    BglParking p;
    p.nameIndex = 10;
    p.number = number;
    p.type = 8;
    // 100 m north gives 47.0009 degrees.
    p.lat = LAT + northM * DEG_PER_METRE;
    p.lon = LON;
    p.radiusM = radiusM;
    p.headingDeg = headingDeg;
    return p;
}

void ScanTest::SetUp()
{
    // The work folder comes before the Windows root, which lies inside it, and before the
    // program's folders are created.
    work = std::make_unique<WorkFolder>();
    gf_setWindowsRoot(work->path() / "windows");
    for (const fs::path& folder : {g_myOrbxFolder, g_myThirdpartyFolder, g_outputInfoFolder})
        fs::create_directories(folder);
    gf_clearDbase();
    {
        std::lock_guard lock(g_scanLogMutex);
        g_scanLog.clear();
    }
    g_scanFoundAirports = false;
    g_apfHandmade = false;
    // No task is running and four may run, so a scan finds free slots whatever an earlier test
    // left behind.
    g_runningTasks = 0;
    g_maxRunningTasks = 4;
    gf_resetStopState();
    SIM_INSTALL_PATH.value = std::string("C:\\Program Files\\Lockheed Martin\\Prepar3D v5");
    g_stockAirportsPath = "C:\\Program Files\\Lockheed Martin\\Prepar3D v5\\Scenery";
    for (StringParameter* folder : g_afolders)
        folder->value = std::string();
    ::unsetenv("QLBY_DOWNLOAD_SERVER");
    g_mainWindow.g_outboxFileCount = 0;
    g_mainWindow.g_windowOrbxDone = true;
}

void ScanTest::TearDown()
{
    ::unsetenv("QLBY_DOWNLOAD_SERVER");
    gf_resetStopState();
    gf_clearDbase();
    g_stockAirportsPath.clear();
    g_apfHandmade = false;
    gf_setWindowsRoot({});
    // The folder goes last, after the Windows root no longer points into it.
    work.reset();
}

std::string ScanTest::winPath(const std::string& rel) { return "E:\\" + rel; }

std::string ScanTest::writeBgl(const std::string& windowsPath, const BglFile& file)
{
    gf_writeBgl(file, gf_hostPath(windowsPath));
    return windowsPath;
}

std::string ScanTest::decode(const std::string& windowsPath)
{
    // The slot is taken here because the decoder's task body gives it back itself. The count is
    // compared after the catch, so a decoder that throws has to release its slot too.
    const int32_t before = g_runningTasks.fetch_add(1);
    std::string error;
    try {
        lf_processBGLfile(windowsPath);
    } catch (const std::exception& e) {
        error = e.what();
    }
    EXPECT_EQ(g_runningTasks.load(), before) << "the task keeps its slot: " << windowsPath;
    return error;
}

std::vector<std::string> ScanTest::scanLog() const
{
    std::lock_guard lock(g_scanLogMutex);
    return g_scanLog;
}

std::vector<std::string> ScanTest::logLines() const
{
    std::vector<std::string> lines = splitLines(log());
    return lines;
}

}  // namespace qlbytest
