// The learned parking file of the park airport.
#include "traffic/learnedsave.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "core/clock.h"
#include "core/helpers.h"
#include "core/mainwindow.h"
#include "core/messageline.h"
#include "core/meta.h"
#include "core/settingchanges.h"
#include "core/settings.h"
#include "core/timetexts.h"
#include "platform/win/paths.h"
#include "scenery/apffile.h"
#include "scenery/apffind.h"
#include "scenery/learnedapf.h"
#include "scenery/parkairport.h"
#include "scenery/qualityfactor.h"
#include "traffic/standlearning.h"
#include "traffic/tables.h"

namespace {
// The stand as it is saved, or nothing: its schedule cut to the learned entries unless the file is
// handmade, and numbered 1..n, so that the writer keeps the entries that the schedule search set
// aside (index 0) for an aircraft flying or parked right now.
std::optional<Stand> lf_savedStand(const Stand& stand, bool handmade) {
    Stand saved;
    saved.name = stand.name;
    saved.neighbours = stand.neighbours;
    saved.latitude = stand.latitude;
    saved.longitude = stand.longitude;
    saved.heading = stand.heading;
    saved.radius = stand.radius;
    saved.number = stand.number;
    saved.manual = stand.manual;
    saved.radiusChanged = stand.radiusChanged;
    saved.cargoChanged = stand.cargoChanged;
    saved.cargo = stand.cargo;
    saved.ramp = stand.ramp;
    saved.heli = stand.heli;
    for (const StandOption& option : stand.options)
        if (handmade || option.source == 0)
            saved.options.push_back(option);
    if (!handmade && !stand.manual && saved.options.empty() && !stand.radiusChanged && !stand.cargoChanged)
        return std::nullopt;
    int32_t index = 0;
    for (StandOption& option : saved.options)
        option.index = ++index;
    return saved;
}

// hh:mm:ss of the system clock's UTC time.
std::string lf_timeOfDay() {
    const std::string text = gf_utcTimeText(gf_systemSeconds());
    return text.size() >= 13 ? text.substr(text.size() - 13, 8) : text;
}
}  // namespace

void lf_saveLearnedFile() {
    AirportFile file;
    {
        std::lock_guard lock(g_parkAirportMutex);
        file.ICAO = g_parkAirport.code;
    }
    file.airport_name = g_parkApfInfo.airport_name;
    file.publisher = g_parkApfInfo.publisher;
    file.altitude = g_parkApfInfo.altitude;
    const bool handmade = g_apfHandmade;
    file.stands.reserve(g_stands.size());
    for (const Stand& stand : g_stands)
        if (std::optional<Stand> saved = lf_savedStand(stand, handmade))
            file.stands.push_back(std::move(*saved));
    if (handmade) {
        const int64_t quality = gf_qualityFactor(g_stands);
        file.Qf_real = gf_qualityFactorReal(quality);
        file.Qf_soft = gf_qualityFactorSoft(quality);
    }

    const std::filesystem::path path = lf_learnedApfPath(file.ICAO, file.publisher);
    bool ok = !path.empty();
    if (ok) {
        // A folder that cannot be made fails the save like a file that cannot be written.
        std::error_code error;
        std::filesystem::create_directories(gf_hostPath(path.parent_path()), error);
        ok = !error;
    }
    g_simName = std::string("P3D");
    ok = ok && gf_writeApf(file, path, APF_LEARNED);
    const std::string time = lf_timeOfDay();
    const std::string shown = path.empty() ? gf_icaoXmlPath(file.ICAO) : path.string();
    if (ok)
        gf_showMessage(fmt::format("{}{} '{}' saved with {} update{} {}", time, handmade ? " handmade" : "", shown,
                                   g_standChangeCount, gf_pluralSuffix(g_standChangeCount),
                                   g_learnedParamsChanged.load() ? "and one or more parameter changes" : ""),
                       true);
    else
        gf_showMessage(fmt::format("{} saving '{}' did not succeed", time, shown), true);
    g_standChangeCount = 0;
    if (g_mainWindow.g_windowUpdateCount.load() != 0) {
        g_mainWindow.g_windowUpdateCount = 0;
        gf_invalidateBand(g_statsBandRect);
    }
    g_learnedParamsChanged = false;
}
