/*
 * Writes the files of a simulated user's machine to disk, so that a run of the program finds an
 * installation, settings and traffic data in place. gf_layoutDemo does the work from an airport, a
 * fleet and the options that gf_takeDemoLayoutArg collects from a command line. Windows paths go
 * into file contents as they are, while lf_host maps the same text to the host path that is
 * written, so both sides name one place. A few files are kept when they already exist; the others
 * are written anew on each call. No state is held between calls.
 */
#include "tools/lib/e2e/demolayout.h"
#include "core/helpers.h"
#include "tools/lib/bgl/bglwriter.h"
#include "tools/lib/toolsupport.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

namespace fs = std::filesystem;

namespace {

// Serves as text in add-ons.cfg and the SimWorld scenario and, through lf_host, as the folder the
// liveries are written to; one constant keeps the three in step.
constexpr const char* lc_package = "C:\\Users\\pilot\\Documents\\Prepar3D v5 Add-ons\\QLBY Demo AI";

// A Windows path text as the host path below the root (drive letter lower case, '\' as '/').
fs::path lf_host(const fs::path& root, const std::string& windowsPath)
{
    if (windowsPath.size() < 3 || windowsPath[1] != ':')
        throw std::runtime_error(fmt::format("not a Windows path: {}", windowsPath));
    // Three characters go, the backslash after the colon included, so the rest is relative. With a
    // leading '/' the join below would discard root. "C:\ProgramData\x" becomes
    // root/c/ProgramData/x.
    std::string rest = windowsPath.substr(3);
    for (char& c : rest)
        if (c == '\\')
            c = '/';
    // The cast to unsigned char is needed because std::tolower is undefined for negative char
    // values.
    return root / std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(windowsPath[0])))) / rest;
}

// Puts '\r' before each '\n'. The text must come with bare '\n': an existing "\r\n" would turn
// into "\r\r\n".
std::string lf_crlf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// The values fill the braces by position, so the argument order must follow the keys. The folder
// name is used for both sim= and texture=, which have to match the .air file and the "texture."
// folder that gf_layoutDemo creates; the empty model= selects the plain "model" folder.
std::string lf_aircraftCfg(const FleetLivery& l)
{
    return lf_crlf(fmt::format("[General]\n"
                               "atc_type={}\n"
                               "atc_model={}\n"
                               "\n"
                               "[fltsim.0]\n"
                               "title={}\n"
                               "sim={}\n"
                               "model=\n"
                               "texture={}\n"
                               "atc_parking_codes={}\n"
                               "atc_id={}\n"
                               "\n"
                               "[contact_points]\n"
                               "static_cg_height={:.2f}\n"
                               "static_pitch={:.2f}\n",
                               l.maker, l.type, l.title, l.folder, l.folder, l.airline, l.registration, l.staticCgHeight,
                               l.staticPitch));
}

// The airport's learned file as the program leaves it after earlier visits: the stands of the
// schedules (gf_demoStandUse) hold the fleet's airliners that have a livery of their own, every
// day around the clock in blocks of three hours, each entry with an inbound and an outbound
// callsign. A registration stands on one stand at a time; the stands beyond the fleet's number
// of such airliners get the airline and type alone.
std::string lf_learnedFile(const AirportLayout& airport, const Fleet& fleet)
{
    // Holds pointers into the fleet, which must stay unchanged while the text is built. An
    // aircraft whose expectation has no "step" counts as 0 and is left out.
    std::vector<const FleetAircraft*> airliners;
    for (const FleetAircraft& a : fleet.aircraft)
        if (a.kind == "airliner" && !a.airline.empty() && a.expect.value("step", 0) == 1)
            airliners.push_back(&a);
    // Besides the message, this guards the modulo by the number of airliners below.
    if (airliners.empty())
        throw std::runtime_error("the fleet has no airliner with a livery of its own for the learned schedules");
    std::string xml = "<?xml version=\"1.0\"?>\n<meta>\n"
                      "\t<info name=\"author\" value=\"QLBY demo\" />\n"
                      "\t<info name=\"version\" value=\"1.0\" />\n"
                      "\t<info name=\"date\" value=\"Jun 01, 2024\" />\n"
                      "</meta>\n<parameters>\n";
    xml += fmt::format("\t<parameter name=\"airport_name\" value=\"{}\" />\n", gf_xmlEscaped(airport.name));
    xml += fmt::format("\t<parameter name=\"publisher\" value=\"{}\" />\n", DEMO_SCENERY_PUBLISHER);
    xml += "</parameters>\n<parkpositions>\n";
    constexpr int lc_blockHalfHours = 6;
    // Counts the schedule stands alone, while i runs over all stands; aircraft and flight numbers
    // depend on j, so stands of other uses leave no gaps.
    size_t j = 0;
    for (size_t i = 0; i < airport.stands.size(); ++i) {
        if (gf_demoStandUse(airport, i) != DemoStandUse::schedules)
            continue;
        xml += fmt::format("\t<parkpos id=\"{}\">\n", gf_xmlEscaped(airport.stands[i].name));
        for (int day = 1; day <= 7; ++day)
            for (int block = 0; block < 48 / lc_blockHalfHours; ++block) {
                // At one day and block, neighbouring stands get neighbouring aircraft, so no
                // aircraft is on two stands while j is below the number of airliners. With 5
                // airliners, day 1 and block 0, stand j = 0 gets index 1 and j = 4 gets 5 % 5 = 0;
                // j = 5 would get index 1 again, which is why its reg stays empty below.
                const FleetAircraft& a = *airliners[(j + static_cast<size_t>(block + day)) % airliners.size()];
                std::string hh;
                // Lists the half hours of the block by number: block 2 gives "12,13,14,15,16,17",
                // from 06:00 until 09:00.
                for (int h = block * lc_blockHalfHours; h < (block + 1) * lc_blockHalfHours; ++h)
                    hh += fmt::format("{}{}", hh.empty() ? "" : ",", h);
                // day * 8 + block runs from 8 to 63, so 64 numbers per stand keep the inbound
                // numbers of two stands apart: j = 0 covers 108 to 163, j = 1 starts at 172. More
                // than 8 blocks a day would need larger factors.
                const int flight = 100 + static_cast<int>(j) * 64 + day * 8 + block;
                xml += fmt::format("\t\t<opt reg=\"{}\" airl=\"{}\" type=\"{}\" day=\"{}\" hh=\"{}\" cs=\"{}{}:{}{}\" />\n",
                                   j < airliners.size() ? gf_xmlEscaped(a.registration) : std::string(), a.airline, a.type, day,
                                   hh, a.airline, flight, a.airline, flight + 1);
            }
        xml += "\t</parkpos>\n";
        ++j;
    }
    return xml + "</parkpositions>\n";
}

}  // namespace

// The path is relative; the caller joins it to the program folder, both to test for the file and
// to write it.
std::filesystem::path gf_demoLearnedFile(const std::string& icao)
{
    return fs::path("airports") / "learned" / "thirdparty" / DEMO_SCENERY_PUBLISHER / (icao + ".xml");
}

// Returns Windows text for scenery.cfg; it has to pass through lf_host before anything is written
// there.
std::string gf_demoSceneryFolder(const std::string& icao)
{
    return fmt::format("C:\\Users\\pilot\\Documents\\Prepar3D v5 Add-ons\\QLBY Demo Scenery {}", icao);
}

// The value is read only after the name has matched, so on false the caller can still try the
// option as one of its own.
bool gf_takeDemoLayoutArg(ToolArgs& args, DemoLayoutArgs& out)
{
    const std::string& a = args.option();
    DemoLayoutOptions& o = out.options;
    if (a == "--program")
        o.programFolder = args.value();
    else if (a == "--windows-root")
        o.windowsRoot = args.value();
    else if (a == "--data")
        o.dataDownloads = args.value();
    else if (a == "--sim-scenario")
        o.simScenarioFile = args.value();
    else if (a == "--layouts")
        out.layouts = args.value();
    else if (a == "--airport")
        out.airport = args.value();
    else if (a == "--fleet")
        out.fleetFile = args.value();
    else if (a == "--frame-rate")
        o.frameRate = args.number();
    else if (a == "--trace-every")
        o.traceEveryFrames = args.wholeNumber();
    else
        return false;
    return true;
}

// Tests only the paths that have no default, and only that they are not empty. Whether the data
// files exist shows later, in gf_layoutDemo.
bool gf_demoLayoutArgsComplete(const DemoLayoutArgs& args)
{
    const DemoLayoutOptions& o = args.options;
    return !o.programFolder.empty() && !o.windowsRoot.empty() && !o.dataDownloads.empty() && !o.simScenarioFile.empty();
}

// Works from top to bottom and lets exceptions through, so a failure leaves the files written so
// far. It can be repeated on the same folders: README.txt, the key file and the learned file are
// kept if present, the settings as keepSettings says, and what else it writes is replaced.
void gf_layoutDemo(const AirportLayout& airport, const Fleet& fleet, const DemoLayoutOptions& o)
{
    // The program folder.
    const fs::path program = o.programFolder;
    fs::create_directories(program / "docs");
    // Must exist before the loop below, since copy_file does not create folders.
    fs::create_directories(program / "input");
    if (!fs::exists(program / "docs" / "README.txt"))
        gf_writeFileReplacing(program / "docs" / "README.txt", lf_crlf("QLBY_P3D shows real air traffic in Prepar3D.\n"));
    for (const char* f : {"airports.enc", "dbase.enc", "AIG-regcodes.enc"}) {
        const fs::path from = o.dataDownloads / f;
        // Checked before the copy so that the error can name the build target that makes the file.
        if (!fs::exists(from))
            throw std::runtime_error(fmt::format("the data file '{}' is missing (build the target qlby_data)", from.string()));
        // Overwrites, so that newly built data replaces the copy of an earlier layout.
        fs::copy_file(from, program / "input" / f, fs::copy_options::overwrite_existing);
    }
    if (!fs::exists(program / "RealTraffic.lic"))
        gf_writeFileReplacing(program / "RealTraffic.lic", "{\"License\": \"demo-key-0000\"}\n");
    gf_writeFileReplacing(program / "airports" / "my_park_airports.txt", lf_crlf(airport.icao + "\n"));
    // The learned file of earlier visits, unless the program has saved its own since.
    if (o.learnedFile && !airport.stands.empty() && !fs::exists(program / gf_demoLearnedFile(airport.icao)))
        gf_writeFileReplacing(program / gf_demoLearnedFile(airport.icao), lf_learnedFile(airport, fleet));

    // Prepar3D v5: the registry entry, the installation, its configuration files.
    const fs::path root = o.windowsRoot;
    // Backslashes in a .reg value are doubled, and doubled again in the C++ literal, while those
    // of the key name are single in the file. SetupPath must name the same folder as
    // DEMO_P3D_PATH.
    gf_writeFileReplacing(root / "registry" / "HKEY_LOCAL_MACHINE.reg",
             lf_crlf("Windows Registry Editor Version 5.00\n\n"
                     "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Lockheed Martin\\Prepar3D v5]\n"
                     "\"SetupPath\"=\"C:\\\\Program Files\\\\Lockheed Martin\\\\Prepar3D v5\\\\\"\n"));
    const fs::path p3d = lf_host(root, DEMO_P3D_PATH);
    fs::create_directories(p3d / "Scenery" / "World");
    fs::create_directories(p3d / "SimObjects" / "Airplanes");
    gf_writeFileReplacing(p3d / "Prepar3D.exe", "");
    gf_writeFileReplacing(lf_host(root, "C:\\ProgramData\\Lockheed Martin\\Prepar3D v5\\simobjects.cfg"),
             lf_crlf("[Entry.0]\nTitle=Airplanes\nPath=SimObjects\\Airplanes\nRequired=False\nActive=True\n\n"
                     "[Entry.1]\nTitle=Rotorcraft\nPath=SimObjects\\Rotorcraft\nRequired=False\nActive=True\n"));
    gf_writeFileReplacing(lf_host(root, o.appData + "\\Lockheed Martin\\Prepar3D v5\\add-ons.cfg"),
             lf_crlf(fmt::format("[Package.0]\nPATH={}\nTITLE=QLBY Demo AI\nACTIVE=true\nREQUIRED=false\n", lc_package)));
    // The AI package with the liveries.
    const fs::path package = lf_host(root, lc_package);
    gf_writeFileReplacing(package / "add-on.xml",
             lf_crlf("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<SimBase.Document Type=\"AddOnXml\" version=\"4,0\" id=\"add-on\">\n"
                     "  <AddOn.Name>QLBY Demo AI</AddOn.Name>\n"
                     "  <AddOn.Component>\n"
                     "    <Category>SimObjects</Category>\n"
                     "    <Path>SimObjects\\Airplanes</Path>\n"
                     "  </AddOn.Component>\n"
                     "</SimBase.Document>\n"));
    // Each livery gets a folder of its own, so its aircraft.cfg needs just the one section
    // [fltsim.0]. Folder names have to be unique in the fleet, or the later livery overwrites the
    // earlier one.
    for (const FleetLivery& l : fleet.liveries) {
        const fs::path folder = package / "SimObjects" / "Airplanes" / l.folder;
        fs::create_directories(folder / "model");
        fs::create_directories(folder / ("texture." + l.folder));
        gf_writeFileReplacing(folder / "model" / (l.folder + ".mdl"), "");
        gf_writeFileReplacing(folder / (l.folder + ".air"), "");
        gf_writeFileReplacing(folder / "aircraft.cfg", lf_aircraftCfg(l));
    }

    // The airport's add-on scenery: its BGL file in a scenery folder that scenery.cfg lists beside
    // the simulator's own areas, for the program's first airport scan to turn into the airport's
    // parking file.
    if (!airport.stands.empty()) {
        const std::string scenery = gf_demoSceneryFolder(airport.icao);
        // The BGL goes into a "scenery" folder below the path that scenery.cfg gives as Local,
        // since the simulator looks for an area's files there.
        gf_writeBgl(gf_bglFromLayout(airport), lf_host(root, scenery) / "scenery" / (airport.icao + ".bgl"));
        gf_writeFileReplacing(lf_host(root, "C:\\ProgramData\\Lockheed Martin\\Prepar3D v5\\scenery.cfg"),
                 lf_crlf(fmt::format("[General]\nTitle=Prepar3D Scenery\nClean_on_Exit=TRUE\n\n"
                                     "[Area.001]\nTitle=Default Terrain\nLocal=Scenery\\World\nLayer=1\nActive=TRUE\nRequired=TRUE\n\n"
                                     "[Area.002]\nTitle=Default Scenery\nLocal=Scenery\\BASE\nLayer=2\nActive=TRUE\nRequired=TRUE\n\n"
                                     "[Area.003]\nTitle={} Demo\nLocal={}\nLayer=3\nActive=TRUE\nRequired=FALSE\n",
                                     airport.icao, scenery)));
    }

    // The program's first settings: scan the liveries and the add-on airports once, found through
    // add-ons.cfg and scenery.cfg.
    const fs::path settings = lf_host(root, o.appData + "\\QLBY_P3D\\parameters.xml");
    if (!o.keepSettings || !fs::exists(settings)) {
        std::string xml = "<?xml version=\"1.0\"?>\n<parameters>\n";
        std::vector<std::pair<std::string, std::string>> all{
            {"LIG_AUTOMATIC", "true"}, {"SCAN_LIVERIES", "true"}, {"SCAN_AIRPORTS", "true"}, {"AFG_AUTOMATIC", "true"}};
        // The caller's settings follow the four defaults and do not replace them: a name that is
        // among both is written twice, the caller's value last.
        all.insert(all.end(), o.settings.begin(), o.settings.end());
        for (const auto& [name, value] : all)
            xml += fmt::format("  <parameter name=\"{}\" value=\"{}\" />\n", name, value);
        gf_writeFileReplacing(settings, xml + "</parameters>\n");
    }

    // SimWorld: Prepar3D v5 with the user aircraft parked on the user stand.
    const LayoutStand& user = airport.userStand.empty() ? airport.stands.at(0) : airport.stand(airport.userStand);
    nlohmann::ordered_json sim;
    sim["simulator"] = "Lockheed Martin Prepar3D v5";
    sim["version"] = {5, 3, 17, 28160};
    sim["frameRate"] = o.frameRate;
    sim["flightRunning"] = true;
    sim["groundElevation"] = airport.elevationFt;
    sim["installPath"] = DEMO_P3D_PATH;
    sim["simObjectsPaths"] = {std::string(lc_package) + "\\SimObjects"};
    sim["traceEveryFrames"] = o.traceEveryFrames;
    // Each inner pair starts with a string, which makes nlohmann::json build an object here; the
    // plain numbers of the version above become an array.
    sim["user"] = {{"title", "Boeing 737-800 Paint1"}, {"atcModel", "B738"}, {"atcId", "N738QL"},
                   {"latitude", user.position.lat}, {"longitude", user.position.lon},
                   {"heading", user.headingDeg}, {"onGround", true}, {"groundSpeed", 0}};
    // Comes last, so a new scenario file appears only after the rest of the layout has succeeded.
    gf_writeFileReplacing(o.simScenarioFile, sim.dump(2) + "\n");
}
