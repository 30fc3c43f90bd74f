// AI flight-plan files in <program data folder>/orig_dest.
#include "simlink/flightplan.h"

#include "core/folders.h"
#include "core/helpers.h"
#include "core/log.h"
#include "platform/win/paths.h"

#include <fstream>
#include <string>

#include <fmt/format.h>

// Empty until gf_createFlightPlanFolder has run; gf_removeFlightPlanFolder copes with that state.
std::filesystem::path g_flightPlanFolder;

void gf_createFlightPlanFolder()
{
    // Kept unmapped; each access applies gf_hostPath itself.
    g_flightPlanFolder = g_programDataFolder / "orig_dest";
    std::filesystem::path dataFolder = gf_hostPath(g_programDataFolder);
    // Must come first: it creates missing parents as well, while create_directory below makes a
    // single level and needs its parent to exist.
    if (!std::filesystem::exists(dataFolder))
        std::filesystem::create_directories(dataFolder);
    std::filesystem::path folder = gf_hostPath(g_flightPlanFolder);
    if (!std::filesystem::exists(folder))
        std::filesystem::create_directory(folder);
}

std::filesystem::path gf_flightPlanFileName(std::uint32_t objectId)
{
    return fmt::format("{}.pln", objectId);
}

std::string_view gf_flightRules(AcCategory category)
{
    switch (category) {
    case AcCategory::Buzjets:
    case AcCategory::Large:
    case AcCategory::Heavy:
        return "IFR";
    default:
        return "VFR";
    }
}

bool gf_writeFlightPlanFile(const std::filesystem::path& path, AcCategory category, std::string_view origin,
                            std::string_view destination)
{
    // Binary mode keeps the written CR LF as it is; in text mode Windows would turn each LF into
    // CR LF and double the CR.
    std::ofstream out(gf_hostPath(path), std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        << "<SimBase.Document Type=\"AceXML\" version=\"4,3\">\r\n"
        << "<FlightPlan.FlightPlan>\r\n"
        << "<FPType>" << gf_flightRules(category) << "</FPType>\r\n"
        << "<DepartureID>" << gf_xmlEscaped(origin) << "</DepartureID>\r\n"
        << "<DestinationID>" << gf_xmlEscaped(destination) << "</DestinationID>\r\n"
        << "</FlightPlan.FlightPlan>\r\n"
        << "</SimBase.Document>\r\n";
    // Brings buffered write errors into the stream state, so that the result covers the whole
    // text. False at this point can leave a partial file behind.
    out.flush();
    return static_cast<bool>(out);
}

void gf_removeFlightPlanFolder()
{
    // Falls back to the standard location when the folder was never set in this run, so leftovers
    // of an earlier run are removed too.
    std::filesystem::path folder = gf_hostPath(g_flightPlanFolder.empty() ? g_programDataFolder / "orig_dest"
                                                                          : g_flightPlanFolder);
    std::error_code ec;
    // A missing folder is a normal case and ends here without a log line.
    if (!std::filesystem::exists(folder, ec))
        return;
    std::filesystem::remove_all(folder, ec);
    if (ec)
        gf_logLine(fmt::format("gf_removeFlightPlanFolder: {}", ec.message()));
}
