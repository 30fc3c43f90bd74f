// Reading a SimWorld scenario file (JSON).
#include "platform/simconnect/simworld.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::json;

// A key that is missing or null leaves target as it was, so the defaults of SimScenario survive a
// partial file. A value of the wrong type makes get throw.
template <typename T>
void lf_take(const Json& object, const char* key, T& target)
{
    if (auto it = object.find(key); it != object.end() && !it->is_null())
        target = it->get<T>();
}

// "2024-06-01T12:30:00Z" or seconds since 1970.
std::int64_t lf_utc(const Json& value)
{
    if (value.is_number())
        return value.get<std::int64_t>();
    std::string text = value.get<std::string>();
    std::tm tm{};
    // %n stores how many characters were read and is not counted in sscanf's result, so 6 still
    // means six fields. For "2024-06-01T12:30:00Z" it stores 19, which leaves "Z" to be checked.
    int consumed = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                    &tm.tm_min, &tm.tm_sec, &consumed) != 6 ||
        (text.substr(static_cast<std::size_t>(consumed)) != "Z" && text.substr(static_cast<std::size_t>(consumed)) != ""))
        throw std::invalid_argument(fmt::format("utc: '{}' is not of the form YYYY-MM-DDThh:mm:ssZ", text));
    // std::tm counts years from 1900 and months from 0, so 2024-06 becomes 124 and 5. timegm reads
    // the fields as UTC whatever the local time zone: 2024-06-01T12:30:00Z gives 1717245000.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    return static_cast<std::int64_t>(timegm(&tm));
}

}  // namespace

// Failures to open, parse or convert leave as a std::runtime_error that names the file.
SimScenario gf_readSimScenario(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error(fmt::format("SimWorld scenario '{}': cannot be read", file.string()));
    SimScenario s;
    try {
        Json j = Json::parse(in);
        if (!j.is_object())
            throw std::invalid_argument("the file holds no JSON object");
        lf_take(j, "simulator", s.simulatorName);
        if (auto v = j.find("version"); v != j.end()) {
            auto numbers = v->get<std::vector<std::uint32_t>>();
            // std::copy writes as many elements as the list holds, so the length must be settled
            // before it runs.
            if (numbers.size() != 4)
                throw std::invalid_argument("version: four numbers expected");
            std::copy(numbers.begin(), numbers.end(), s.version.begin());
        }
        lf_take(j, "frameRate", s.frameRate);
        lf_take(j, "autoFrames", s.autoFrames);
        lf_take(j, "flightRunning", s.flightRunning);
        if (auto u = j.find("user"); u != j.end()) {
            lf_take(*u, "objectId", s.userObjectId);
            lf_take(*u, "title", s.userTitle);
            lf_take(*u, "atcModel", s.userAtcModel);
            lf_take(*u, "atcId", s.userAtcId);
            lf_take(*u, "latitude", s.userLatitude);
            lf_take(*u, "longitude", s.userLongitude);
            if (auto alt = u->find("altitude"); alt != u->end() && !alt->is_null())
                s.userAltitudeFt = alt->get<double>();
            lf_take(*u, "heading", s.userHeadingDeg);
            lf_take(*u, "onGround", s.userOnGround);
            lf_take(*u, "groundSpeed", s.userGroundSpeedKt);
        }
        if (auto utc = j.find("utc"); utc != j.end() && !utc->is_null())
            s.utcSeconds = lf_utc(*utc);
        lf_take(j, "groundElevation", s.groundElevationFt);
        lf_take(j, "installPath", s.installPath);
        lf_take(j, "simObjectsPaths", s.simObjectsPaths);
        if (auto titles = j.find("titles"); titles != j.end()) {
            for (const Json& t : *titles) {
                SimInstalledTitle title;
                if (t.is_string()) {
                    title.title = t.get<std::string>();
                } else {
                    // An entry written as an object must have a title, because at throws without
                    // one; the two static values may be left out.
                    title.title = t.at("title").get<std::string>();
                    lf_take(t, "staticCgHeight", title.staticCgFt);
                    lf_take(t, "staticPitch", title.staticPitchDeg);
                }
                s.titles.push_back(std::move(title));
            }
        }
        lf_take(j, "appearFrames", s.appearFrames);
        lf_take(j, "traceEveryFrames", s.traceEveryFrames);
    } catch (const std::exception& e) {
        throw std::runtime_error(fmt::format("SimWorld scenario '{}': {}", file.string(), e.what()));
    }
    // These checks stand after the try block, so they cover defaults too and their message does
    // not get the file prefix twice. Written as a negation, the frame rate test also refuses NaN.
    if (!(s.frameRate > 0) || s.userObjectId == 0)
        throw std::runtime_error(
            fmt::format("SimWorld scenario '{}': frameRate must be above 0, the user objectId not 0", file.string()));
    return s;
}
