#include "tools/lib/rtserver/rtserver.h"

#include "core/helpers.h"
#include "platform/win/asciicase.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fmt/core.h>
#include <httplib.h>

using nlohmann::json;

namespace {

// A decimal number that fills the whole text.
bool lf_toDouble(const std::string& text, double& out)
{
    // std::from_chars takes neither a leading space nor a plus sign. It does take "inf" and "nan",
    // which the check at the end refuses; text left over, as in "12.5x", fails there too.
    if (text.empty())
        return false;
    const char* b = text.data();
    const char* e = b + text.size();
    auto [ptr, ec] = std::from_chars(b, e, out);
    return ec == std::errc() && ptr == e && std::isfinite(out);
}

// Great-circle distance by the haversine formula, with the Earth's radius in nautical miles: one
// degree of latitude comes to about 60.04.
double lf_distanceNm(double lat1, double lon1, double lat2, double lon2)
{
    const double r = M_PI / 180.0;
    double dlat = (lat2 - lat1) * r;
    double dlon = (lon2 - lon1) * r;
    double a = std::sin(dlat / 2) * std::sin(dlat / 2) +
               std::cos(lat1 * r) * std::cos(lat2 * r) * std::sin(dlon / 2) * std::sin(dlon / 2);
    return 2 * std::atan2(std::sqrt(a), std::sqrt(1 - a)) * 3440.065;
}

// The course at the start of the great circle. std::atan2 gives -180 to 180; adding 360 before the
// modulus turns due west from -90 into 270.
double lf_bearingDeg(double lat1, double lon1, double lat2, double lon2)
{
    const double r = M_PI / 180.0;
    double y = std::sin((lon2 - lon1) * r) * std::cos(lat2 * r);
    double x = std::cos(lat1 * r) * std::sin(lat2 * r) - std::sin(lat1 * r) * std::cos(lat2 * r) * std::cos((lon2 - lon1) * r);
    return std::fmod(std::atan2(y, x) / r + 360.0, 360.0);
}

double lf_round1(double v)
{
    return std::round(v * 10.0) / 10.0;
}

// This status sits in the JSON body. The HTTP status is separate and stays 200 unless a caller
// changes it.
json lf_status(int status, const std::string& message)
{
    return json{{"status", status}, {"message", message}};
}

// Edges in degrees, with the edges themselves inside. A left above right means a box across the
// antimeridian: 170 to -170 holds 175 and -175.
struct Box {
    double top = 0, bottom = 0, left = 0, right = 0;
    bool contains(double lat, double lon) const
    {
        if (lat < bottom || lat > top)
            return false;
        if (left <= right)
            return lon >= left && lon <= right;
        return lon >= left || lon <= right;  // across the antimeridian
    }
    // The box with nm more on every side.
    Box grown(double nm) const
    {
        // One nautical mile is a sixtieth of a degree of latitude. A degree of longitude shrinks
        // towards the poles, so the edge farthest from the equator sets the step: 20 nm on a box
        // reaching 60 degrees adds 0.33 degrees of latitude and about 0.67 of longitude.
        Box b;
        const double dLat = nm / 60.0;
        b.top = std::min(90.0, top + dLat);
        b.bottom = std::max(-90.0, bottom - dLat);
        const double widest = std::max(std::fabs(b.top), std::fabs(b.bottom));
        // Held at 89 degrees, because the cosine goes to 0 at the pole and is divided by next.
        const double cosLat = std::cos(std::min(widest, 89.0) * M_PI / 180.0);
        const double dLon = dLat / cosLat;
        // For a box across the antimeridian the way round is counted: 170 to -170 is 20 degrees
        // wide.
        const double width = left <= right ? right - left : right + 360 - left;
        // Once the margins meet on the far side the box is the whole circle. Folding the edges
        // instead would describe a narrow box.
        if (width + 2 * dLon >= 360) {
            b.left = -180;
            b.right = 180;
            return b;
        }
        // An edge pushed past 180 comes back on the other side: 180.5 becomes -179.5. Left may
        // then exceed right, which contains() understands.
        auto lt_fold = [](double lon) { return lon > 180 ? lon - 360 : lon < -180 ? lon + 360 : lon; };
        b.left = lt_fold(left - dLon);
        b.right = lt_fold(right + dLon);
        return b;
    }
};

// The service answers the parked aircraft around the asked box, not only inside it: its answer
// for a box of 3 nm around EGLL holds aircraft parked at EGLC, 19 nm away.
constexpr double kParkedMarginNm = 20;

}  // namespace

// Decodes form text: a plus is a space and %XX is one byte, so UTF-8 characters come together byte
// by byte. A percent sign without two hex digits after it is kept as it stands: "100%" stays
// "100%".
std::string gf_rtFormDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && gf_hexDigitValue(text[i + 1]) >= 0 && gf_hexDigitValue(text[i + 2]) >= 0) {
            out += static_cast<char>(gf_hexDigitValue(text[i + 1]) * 16 + gf_hexDigitValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// Keeps the order of the fields and any duplicates. A part without an equals sign becomes a field
// with an empty value: "a=1&b" gives a = "1" and b = "".
std::vector<std::pair<std::string, std::string>> gf_rtParseForm(std::string_view body)
{
    std::vector<std::pair<std::string, std::string>> fields;
    size_t pos = 0;
    // The bound includes size(), where substr still gives an empty part. After the last part pos
    // is size() + 1, which ends the loop.
    while (pos <= body.size()) {
        size_t amp = body.find('&', pos);
        if (amp == std::string_view::npos)
            amp = body.size();
        // The raw text is split before it is decoded, so an encoded & or = stays within its value:
        // "x=a%26b" is one field holding "a&b". Further equals signs belong to the value.
        std::string_view part = body.substr(pos, amp - pos);
        if (!part.empty()) {
            size_t eq = part.find('=');
            if (eq == std::string_view::npos)
                fields.emplace_back(gf_rtFormDecode(part), std::string());
            else
                fields.emplace_back(gf_rtFormDecode(part.substr(0, eq)), gf_rtFormDecode(part.substr(eq + 1)));
        }
        pos = amp + 1;
    }
    return fields;
}

// The first of several equal names wins. An absent field and an empty one look the same here;
// hasField tells them apart.
std::string RtRequest::field(std::string_view name) const
{
    for (const auto& [k, v] : fields)
        if (k == name)
            return v;
    return {};
}

// Lets optional numbers be absent but not empty: "toffset=" is present, fails to parse and is
// answered as a parameter fault.
bool RtRequest::hasField(std::string_view name) const
{
    for (const auto& [k, v] : fields)
        if (k == name)
            return true;
    return false;
}

// Header names are compared without regard to case, as HTTP has it.
std::string RtRequest::header(std::string_view name) const
{
    for (const auto& [k, v] : headers)
        if (gf_equalsNoCase(k, name))
            return v;
    return {};
}

// The server's state, on the heap so that its address holds for the handler. The mutex guards what
// requests and public methods share. server and thread are used without it, so start and stop must
// not run at the same time.
struct RtServer::Impl {
    mutable std::mutex mutex;
    // Serves two kinds of waiters, delayed answers and waitForRequests, so it must be notified
    // with notify_all.
    mutable std::condition_variable cv;
    RtScenario scenario;
    double epoch = 0;
    std::function<double()> clock;
    std::string dlPrefix;
    std::filesystem::path dlFolder;
    std::vector<RtRequest> transcript;
    std::map<std::string, std::string> sessions;  // GUID -> key
    std::function<void(const RtRequest&)> observer;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = 0;
    bool tls = false;
    bool stopping = false;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::mt19937_64 rng{std::random_device{}()};
    std::vector<RtReportTimes> reportTimes;  // one per flight of the scenario, made as asked for

    // Called with the mutex held, so a clock set from outside must not call back into the
    // RtServer.
    double now() const { return clock ? clock() : std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); }

    std::vector<std::string> targetsOf(const RtRequest& r) const;
    void handle(const httplib::Request& req, httplib::Response& res);
    json answerApi(const RtRequest& r, int& httpStatus);
    json answerTraffic(const RtRequest& r);
    json answerWeather(const RtRequest& r, bool metar);
    std::string answerDownload(const RtRequest& r, int& httpStatus, std::string& contentType);
    std::string newGuid();
    int startServer(std::unique_ptr<httplib::Server> svr, int port, bool tls);
};

// 32 random hex digits with dashes before digits 8, 12, 16 and 20, which gives groups of 8, 4, 4,
// 4 and 12. The generator is shared, so the caller holds the mutex.
std::string RtServer::Impl::newGuid()
{
    std::uniform_int_distribution<int> d(0, 15);
    std::string g;
    for (int i = 0; i < 32; ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20)
            g += '-';
        g += "0123456789abcdef"[d(rng)];
    }
    return g;
}

// The keys under which faults and canned answers are looked up, from the closest to the widest. A
// live request gives "/v4/traffic:live", "/v4/traffic", "/v4/" and "/"; handle takes the first one
// that has an entry.
std::vector<std::string> RtServer::Impl::targetsOf(const RtRequest& r) const
{
    std::vector<std::string> t;
    if (r.kind == "live" || r.kind == "history" || r.kind == "parked")
        t.push_back(r.path + ":" + r.kind);
    t.push_back(r.path);
    std::string p = r.path;
    while (!p.empty()) {
        // The search starts before the last character, so that the slash ending "/v4/" is passed
        // over and the next step reaches "/".
        size_t slash = p.find_last_of('/', p.size() >= 2 ? p.size() - 2 : 0);
        if (p.size() < 2 || slash == std::string::npos)
            break;
        p = p.substr(0, slash + 1);
        t.push_back(p);
        if (p == "/")
            break;
    }
    return t;
}

// Answers the three traffic kinds: parked aircraft, a history of buffers, and the live picture.
// They share the box, the moment and the closing members.
json RtServer::Impl::answerTraffic(const RtRequest& r)
{
    Box box;
    // The two arrays run in step; the first edge that is missing or unreadable is the one named in
    // the answer.
    double* parts[] = {&box.top, &box.bottom, &box.left, &box.right};
    const char* names[] = {"top", "bottom", "left", "right"};
    for (int i = 0; i < 4; ++i)
        if (!lf_toDouble(r.field(names[i]), *parts[i]))
            return lf_status(400, fmt::format("Parameter fault: {}", names[i]));
    double toffset = 0;
    if (r.hasField("toffset") && !lf_toDouble(r.field("toffset"), toffset))
        return lf_status(400, "Parameter fault: toffset");
    // toffset counts minutes back: 10 asks for the traffic of 600 s ago.
    const double moment = now() - toffset * 60.0;
    const RtScenario& s = scenario;
    auto lt_rel = [&](double t) { return gf_rtScenarioTime(s, epoch, t); };
    // Both ways of changing the scenario empty this list, so it is rebuilt here, one schedule per
    // flight and in the same order.
    if (reportTimes.size() != s.flights.size())
        reportTimes.assign(s.flights.size(), RtReportTimes());
    // active counts the flights with a report at t wherever they are; the box decides which of
    // them enter the data.
    auto lt_snapshot = [&](double t, size_t& active) {
        json data = json::object();
        active = 0;
        const double rel = lt_rel(t);
        for (size_t i = 0; i < s.flights.size(); ++i) {
            const RtFlight& fl = s.flights[i];
            RtFlightPoint p;
            double rate = 0, made = 0;
            if (!gf_rtFlightReport(fl, s.reports, reportTimes[i], rel, p, rate, made))
                continue;
            ++active;
            // rel - made is the age of the report, so the stamp is a real time even when the
            // scenario loops: with t = 1000, rel = 40 and made = 37.2 it is 997.2. A later flight
            // with the same hexid replaces the earlier one.
            if (box.contains(p.lat, p.lon))
                data[fl.hexid] = gf_rtAircraftArray(fl, p, rate, t - (rel - made));
        }
        return data;
    };
    json a = json::object();
    if (r.kind == "parked") {
        json data = json::object();
        const Box around = box.grown(kParkedMarginNm);
        for (const RtParkedAc& p : s.parked) {
            if (!around.contains(p.lat, p.lon))
                continue;
            // A report given by its age moves with the requested moment; one given by its time
            // stays put.
            double t = p.ago >= 0 ? moment - p.ago : p.time;
            auto lt_t = [](const std::string& x) { return x.empty() ? std::string("null") : x; };
            data[p.hexid] = json::array({p.lat, p.lon, p.stand, lt_t(p.type), lt_t(p.registration), std::round(t * 100) / 100,
                                         lt_t(p.callsign)});
        }
        a["data"] = std::move(data);
        // Counts all parked aircraft of the scenario, also those outside the widened box.
        a["full_count"] = s.parked.size();
        a["source"] = "DiskDB";
    } else if (r.kind == "history") {
        double n = 5, bt = 6;
        if (r.hasField("buffercount") && !lf_toDouble(r.field("buffercount"), n))
            return lf_status(400, "Parameter fault: buffercount");
        if (r.hasField("buffertime") && !lf_toDouble(r.field("buffertime"), bt))
            return lf_status(400, "Parameter fault: buffertime");
        // Values out of range are pulled in, not refused: a buffercount of 20 gives 10 buffers,
        // and a buffertime of 0.5 becomes 1 s.
        int count = std::clamp(static_cast<int>(n), 1, 10);
        bt = std::clamp(bt, 1.0, 60.0);
        json data = json::object();
        size_t active = 0, full = 0;
        // Buffer 0 is the newest and each next one lies bt seconds further back. With 3 buffers of
        // 6 s they stand at 0, 6 and 12 s before the moment, and endepoch is that of the last.
        for (int k = 0; k < count; ++k) {
            json buf = lt_snapshot(moment - k * bt, active);
            // The snapshot overwrites active each time, so the largest count is kept here.
            full = std::max(full, active);
            // Empty buffers are left out without renumbering, so a client may find gaps in the
            // names.
            if (!buf.empty())
                data[fmt::format("buffer_{}", k)] = std::move(buf);
        }
        a["data"] = std::move(data);
        a["full_count"] = full;
        a["source"] = "MemoryDB";
        a["endepoch"] = static_cast<int64_t>(moment - (count - 1) * bt);
    } else {
        size_t active = 0;
        a["data"] = lt_snapshot(moment, active);
        a["full_count"] = active;
        a["source"] = "MemoryDB";
    }
    a["rrl"] = s.rrl;
    a["status"] = 200;
    a["dataepoch"] = static_cast<int64_t>(moment);
    return a;
}

// Both forms need lat and lon. toffset is checked for being a number, but the answers do not
// depend on it.
json RtServer::Impl::answerWeather(const RtRequest& r, bool metar)
{
    double lat = 0, lon = 0, toffset = 0;
    if (!lf_toDouble(r.field("lat"), lat) || !lf_toDouble(r.field("lon"), lon))
        return lf_status(400, "Parameter fault: lat/lon");
    if (r.hasField("toffset") && !lf_toDouble(r.field("toffset"), toffset))
        return lf_status(400, "Parameter fault: toffset");
    const RtScenario& s = scenario;
    if (metar) {
        // Holds pointers into the scenario, which stay valid because the caller keeps the mutex.
        std::vector<std::pair<double, const RtStation*>> near;
        for (const RtStation& st : s.stations)
            near.emplace_back(lf_distanceNm(lat, lon, st.lat, st.lon), &st);
        // Compares the distance alone; comparing whole pairs would order equal distances by
        // pointer.
        std::sort(near.begin(), near.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        json data = json::array();
        // Up to the seven nearest stations are answered, however far away they are.
        for (size_t i = 0; i < near.size() && i < 7; ++i) {
            const RtStation& st = *near[i].second;
            data.push_back({{"ICAO", st.icao},
                            {"Dist", lf_round1(near[i].first)},
                            {"BrgTo", lf_round1(lf_bearingDeg(lat, lon, st.lat, st.lon))},
                            {"METAR", st.metar}});
        }
        return json{{"wrrl", s.wrrl}, {"status", 200}, {"message", "OK"}, {"data", std::move(data)}};
    }
    if (r.field("querytype") != "locwx")
        return lf_status(400, "Parameter fault: querytype");
    std::string icao = r.field("airports");
    const RtStation* st = nullptr;
    // The whole text must match, case included. The loop runs to the end, so the last of several
    // equal stations counts.
    for (const RtStation& x : s.stations)
        if (x.icao == icao)
            st = &x;
    json locWx = {{"Info", fmt::format("{:.0f}Z", std::fmod(now() / 60.0, 1440.0))},
                  {"SLP", 1013.2}, {"WSPD", 12.5}, {"WDIR", 220.0}, {"T", 15.0}, {"ST", 14.2}, {"SVis", 20000},
                  {"DZDT", 0.01}, {"TPP", 11000.0}, {"PRR", 0.0}, {"CAPE", 0}, {"Profiles", ""}};
    json data;
    if (st) {
        data["ICAO"] = st->icao;
        // A null leaves the member out altogether instead of sending a JSON null.
        if (!st->qnh.is_null())
            data["QNH"] = st->qnh;
        data["METAR"] = st->metar;
        data["locWX"] = std::move(locWx);
        data["AM"] = json::array();
        return json{{"wrrl", s.wrrl}, {"source", "MemoryDB"}, {"status", 200}, {"message", "OK"}, {"data", std::move(data)}};
    }
    // An unknown airport is not an error: the status stays 200 and the client tells by the ICAO
    // "UNKN".
    data = {{"ICAO", "UNKN"}, {"QNH", 1013}, {"METAR", "UNKN 000000"}, {"locWX", {{"Info", "TinyDelta"}, {"SLP", -1}}},
            {"AM", json::array()}};
    return json{{"source", "DiskDB"}, {"status", 200}, {"message", "OK"}, {"data", std::move(data)}};
}

// The order of the checks matters. Login and logout come before the session check because they do
// without an open session, and an unknown path is answered as such whether or not the GUID is
// known.
json RtServer::Impl::answerApi(const RtRequest& r, int& httpStatus)
{
    const RtScenario& s = scenario;
    if (r.method != "POST") {
        httpStatus = 405;
        return lf_status(400, "POST expected");
    }
    if (r.kind == "auth") {
        std::string key = r.field("license");
        // An empty list of licenses accepts any key but the empty one.
        bool known = !key.empty() &&
                     (s.account.licenses.empty() ||
                      std::find(s.account.licenses.begin(), s.account.licenses.end(), key) != s.account.licenses.end());
        if (!known)
            return lf_status(404, "License not found");
        if (r.field("software").empty())
            return lf_status(400, "Parameter fault: software");
        // A fixed expiry wins; otherwise the days count from the epoch, 30 of them being 2592000
        // s. The comparison uses now(), so moving the clock can let the license run out.
        double expiry = s.account.expiry > 0 ? s.account.expiry : epoch + s.account.expiryDays * 86400.0;
        if (expiry < now())
            return lf_status(402, "License expired");
        std::string guid = newGuid();
        // Stays open until a deauth names this GUID. A new scenario or a stop does not end it, and
        // one key may hold several sessions.
        sessions[guid] = key;
        return json{{"status", 200}, {"rrl", s.rrl}, {"wrrl", s.wrrl}, {"type", s.account.type},
                    {"expiry", static_cast<int64_t>(expiry)}, {"GUID", guid}, {"server", s.account.server}};
    }
    std::string guid = r.field("GUID");
    if (r.kind == "deauth") {
        // erase returns the number removed, so a second logout with the same GUID gets the 401.
        if (sessions.erase(guid) == 0)
            return json{{"status", 401}, {"message", "GUID not found"}, {"server", s.account.server}};
        return json{{"status", 200}, {"message", "Session closed"}, {"server", s.account.server}};
    }
    if (r.kind == "other") {
        httpStatus = 404;
        return lf_status(400, "Unknown request");
    }
    // With checkGuid off any GUID will do, even none.
    if (s.account.checkGuid && sessions.find(guid) == sessions.end())
        return lf_status(401, "GUID not found, authenticate again");
    if (r.kind == "nearestmetar")
        return answerWeather(r, true);
    if (r.kind == "weather")
        return answerWeather(r, false);
    if (r.kind == "unknownquery")
        return lf_status(400, "Parameter fault: querytype");
    // What is left are the kinds live, history and parked.
    return answerTraffic(r);
}

// Maps the path behind the prefix to a file below dlFolder and returns its whole content. In
// refusals the returned text is the body and httpStatus tells the reason.
std::string RtServer::Impl::answerDownload(const RtRequest& r, int& httpStatus, std::string& contentType)
{
    contentType = "application/octet-stream";
    if (r.method != "GET" && r.method != "HEAD") {
        httpStatus = 405;
        return "method not allowed";
    }
    // handle has checked that the path starts with dlPrefix, so the cut is within range.
    std::string rel = r.path.substr(dlPrefix.size());
    // A leading slash is refused because joining an absolute path to dlFolder would drop dlFolder.
    bool safe = !rel.empty() && rel.find('\\') == std::string::npos && rel.find('\0') == std::string::npos &&
                rel.front() != '/';
    std::filesystem::path p(rel);
    // Compares whole parts, so a name that merely contains two dots, such as "a..b", passes.
    for (const auto& part : p)
        if (part == ".." || part == ".")
            safe = false;
    std::error_code ec;
    std::filesystem::path file = dlFolder / p;
    // The refusal is tested first, so a refused path is not looked up on disk. The form with ec
    // returns false instead of throwing.
    if (!safe || !std::filesystem::is_regular_file(file, ec)) {
        httpStatus = 404;
        return "not found";
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    if (file.extension() == ".json")
        contentType = "application/json";
    else if (file.extension() == ".xml")
        contentType = "application/xml";
    httpStatus = 200;
    return ss.str();
}

// Runs on the server's threads. The mutex is held while the answer is made, so requests are worked
// on one after another; a delayed one gives it up while it waits.
void RtServer::Impl::handle(const httplib::Request& req, httplib::Response& res)
{
    RtRequest r;
    r.method = req.method;
    r.path = req.path;
    r.body = req.body;
    for (const auto& [k, v] : req.headers)
        r.headers.emplace_back(k, v);
    // Fields come from POST bodies; the query part of a GET is not read.
    if (req.method == "POST")
        r.fields = gf_rtParseForm(req.body);
    // Milliseconds since the start, taken before waiting for the mutex, so the time spent queueing
    // behind other requests does not count.
    r.atMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();

    std::unique_lock lock(mutex);
    // An empty prefix means that no folder is set. This test comes first, so a download prefix
    // that covers the API paths takes them over.
    const bool download = !dlPrefix.empty() && r.path.rfind(dlPrefix, 0) == 0;
    if (download)
        r.kind = "download";
    else if (r.path == "/v4/auth")
        r.kind = "auth";
    else if (r.path == "/v4/deauth")
        r.kind = "deauth";
    else if (r.path == "/v4/nearestmetar")
        r.kind = "nearestmetar";
    else if (r.path == "/v4/weather")
        r.kind = "weather";
    else if (r.path == "/v4/traffic") {
        std::string q = r.field("querytype");
        if (q == "parkedtraffic")
            r.kind = "parked";
        else if (q == "locationtraffic")
            r.kind = r.hasField("buffercount") ? "history" : "live";
        else
            r.kind = "unknownquery";
    } else
        r.kind = "other";

    RtFault fault;
    bool faulted = false;
    std::string canned;
    bool hasCanned = false;
    // The first match wins, so a fault on "/v4/traffic:live" hides one on "/v4/". The fault is
    // copied before its count goes down: with times at 2 the second request brings it to 0 and
    // erases the entry, yet still gets the fault.
    for (const std::string& t : targetsOf(r)) {
        auto it = scenario.faults.find(t);
        if (it != scenario.faults.end()) {
            fault = it->second;
            faulted = true;
            if (it->second.times > 0 && --it->second.times == 0)
                scenario.faults.erase(it);
            break;
        }
    }
    // Looked up apart from the fault, so both can apply to one request, each from a different
    // target.
    for (const std::string& t : targetsOf(r)) {
        auto it = scenario.canned.find(t);
        if (it != scenario.canned.end()) {
            canned = it->second;
            hasCanned = true;
            break;
        }
    }
    // Waiting releases the mutex, so other requests go on meanwhile. stop() ends the wait early.
    // Fault and canned answer are copies by now, while a computed answer uses the scenario as it
    // stands after the wait.
    if (faulted && fault.delayMs > 0)
        cv.wait_for(lock, std::chrono::milliseconds(fault.delayMs), [this] { return stopping; });

    int httpStatus = 200;
    std::string contentType = "application/json";
    std::string body;
    // Four sources in falling order: a fault's status, a canned answer, a download, the computed
    // answer. r.status records the status within the JSON, or the HTTP status for downloads.
    if (faulted && fault.status != 0) {
        if (download) {
            httpStatus = fault.status;
            body = fault.message;
            contentType = "text/plain";
        } else {
            json j = lf_status(fault.status, fault.message);
            if (!fault.patch.is_null())
                j.merge_patch(fault.patch);
            body = j.dump();
        }
        r.status = fault.status;
    } else if (hasCanned) {
        body = canned;
        if (!download) {
            // Parsed without exceptions: a canned body that is not JSON goes out untouched, and
            // its status is not recorded.
            json j = json::parse(body, nullptr, false);
            if (faulted && !fault.patch.is_null() && j.is_object()) {
                j.merge_patch(fault.patch);
                body = j.dump();
            }
            if (j.is_object() && j.contains("status") && j["status"].is_number_integer())
                r.status = j["status"].get<int>();
        } else {
            r.status = 200;
        }
    } else if (download) {
        body = answerDownload(r, httpStatus, contentType);
        r.status = httpStatus;
    } else {
        // The patch is merged before the status is read, so a patched status is the one recorded.
        // A patch of {"rrl": null} removes that member.
        json j = answerApi(r, httpStatus);
        if (faulted && !fault.patch.is_null())
            j.merge_patch(fault.patch);
        if (j.contains("status") && j["status"].is_number_integer())
            r.status = j["status"].get<int>();
        body = j.dump();
    }
    // These changes act on the finished body, so they work alike for canned, computed and
    // downloaded answers.
    if (faulted) {
        if (fault.httpStatus != 0)
            httpStatus = fault.httpStatus;
        // The length sent is that of the shortened body: the client receives a complete HTTP
        // answer whose content breaks off. Breaking the connection itself is what drop does.
        if (fault.body == RtBodyFault::truncated)
            body = body.substr(0, body.size() / 2);
        else if (fault.body == RtBodyFault::malformed)
            body = "{\"status\": 200, \"data\": {\"" + body.substr(0, body.size() / 3) + "<html>502 Bad Gateway";
        else if (fault.body == RtBodyFault::empty)
            body.clear();
    }

    res.status = httpStatus;
    if (faulted && fault.drop) {
        // Headers announce a body that never comes; the server then closes the connection.
        r.answer.clear();
        // At least 64 bytes are announced, so that an empty body breaks off too.
        res.set_content_provider(std::max<size_t>(body.size(), 64), contentType,
                                 [](size_t, size_t, httplib::DataSink&) { return false; });
    } else {
        r.answer = body;
        res.set_content(body, contentType);
    }
    // Recorded before the server sends the answer, so waitForRequests can return before the client
    // has received it.
    transcript.push_back(r);
    // Copied under the mutex and called after it is released, so that the observer can read the
    // transcript or set faults without locking itself out.
    auto observe = observer;
    lock.unlock();
    cv.notify_all();
    if (observe)
        observe(r);
}

RtServer::RtServer() : m_impl(std::make_unique<Impl>()) {}

// The listening thread uses m_impl, and destroying a running std::thread would end the program.
RtServer::~RtServer()
{
    stop();
}

// Replaces the scenario with its faults and canned answers. Transcript, open sessions, clock and
// download folder stay.
void RtServer::setScenario(RtScenario scenario)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->scenario = std::move(scenario);
    m_impl->reportTimes.clear();
    // Without an epoch of its own the scenario starts now, by the clock set at this time.
    m_impl->epoch = m_impl->scenario.epoch > 0 ? m_impl->scenario.epoch : m_impl->now();
}

// change runs with the mutex held, so it must work on the scenario it is given and not call the
// RtServer.
void RtServer::editScenario(const std::function<void(RtScenario&)>& change)
{
    std::lock_guard lock(m_impl->mutex);
    change(m_impl->scenario);
    // Times made for the former flights or report settings would no longer fit.
    m_impl->reportTimes.clear();
    // Otherwise the epoch stays, so the flights go on from where they are instead of starting
    // again.
    if (m_impl->scenario.epoch > 0)
        m_impl->epoch = m_impl->scenario.epoch;
}

// A copy of the current state, so faults with a limited count show what is left of it.
RtScenario RtServer::scenario() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->scenario;
}

// The epoch is not moved, so a changed clock shifts the flights. An empty function brings back the
// system clock.
void RtServer::setClock(std::function<double()> clock)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->clock = std::move(clock);
}

// Gives the prefix a slash at both ends: "files" becomes "/files/". The closing slash keeps
// "/files2/x" from matching and leaves a relative path behind the prefix. One folder is served at
// a time; another call replaces it.
void RtServer::setDownloadFolder(std::string prefix, std::filesystem::path folder)
{
    if (prefix.empty() || prefix.front() != '/')
        prefix.insert(prefix.begin(), '/');
    if (prefix.back() != '/')
        prefix += '/';
    std::lock_guard lock(m_impl->mutex);
    m_impl->dlPrefix = std::move(prefix);
    m_impl->dlFolder = std::move(folder);
}

// The target is one of the keys made by targetsOf, such as "/v4/" for all paths below it. An
// existing fault there is replaced, along with its count.
void RtServer::setFault(const std::string& target, RtFault fault)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->scenario.faults[target] = std::move(fault);
}

void RtServer::clearFault(const std::string& target)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->scenario.faults.erase(target);
}

// Also removes the faults that came with the scenario.
void RtServer::clearFaults()
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->scenario.faults.clear();
}

// Here body is the answer itself, unlike in a scenario file, where a text names a file.
void RtServer::setCanned(const std::string& target, std::string body)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->scenario.canned[target] = std::move(body);
}

void RtServer::clearCanned(const std::string& target)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->scenario.canned.erase(target);
}

// Binds the port in the calling thread, so that a failure can be thrown to the caller, and then
// listens in a thread of its own. After stop() it can be called again.
int RtServer::Impl::startServer(std::unique_ptr<httplib::Server> svr, int wantedPort, bool withTls)
{
    if (thread.joinable())
        throw std::runtime_error("the stand-in server is already running");
    auto lt_handler = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
    svr->Post(".*", lt_handler);
    svr->Get(".*", lt_handler);
    svr->set_read_timeout(5, 0);
    svr->set_write_timeout(5, 0);
    int bound = 0;
    // Port 0 lets the system choose a free one; the port in use is returned.
    if (wantedPort == 0)
        bound = svr->bind_to_any_port("127.0.0.1");
    else if (svr->bind_to_port("127.0.0.1", wantedPort))
        bound = wantedPort;
    if (bound <= 0)
        throw std::runtime_error(fmt::format("the stand-in server cannot listen on 127.0.0.1:{}", wantedPort));
    {
        // Set before the thread starts, so the first request finds them. stopping must be cleared
        // after an earlier stop, or delays would end at once.
        std::lock_guard lock(mutex);
        stopping = false;
        port = bound;
        tls = withTls;
        started = std::chrono::steady_clock::now();
    }
    server = std::move(svr);
    // The thread gets the plain pointer; it stays valid because stop() joins the thread before it
    // destroys the server.
    httplib::Server* s = server.get();
    thread = std::thread([s] { s->listen_after_bind(); });
    // A stop before the listening loop runs would be lost: wait until it runs.
    for (int i = 0; i < 5000 && !s->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return bound;
}

int RtServer::start(int port)
{
    return m_impl->startServer(std::make_unique<httplib::Server>(), port, false);
}

int RtServer::startTls(const std::filesystem::path& certFile, const std::filesystem::path& keyFile, int port)
{
    auto svr = std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str());
    // Checked before the port is bound, so unusable files give a message of their own.
    if (!svr->is_valid())
        throw std::runtime_error(fmt::format("the stand-in server cannot use the certificate '{}' with the key '{}'",
                                             certFile.string(), keyFile.string()));
    return m_impl->startServer(std::move(svr), port, true);
}

// Does nothing when no server is there. The order matters: the flag and the notification release
// delayed answers, which the join would otherwise wait for, and the server is destroyed after its
// thread has ended. Port and transcript remain readable.
void RtServer::stop()
{
    if (!m_impl->server)
        return;
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->stopping = true;
    }
    m_impl->cv.notify_all();
    m_impl->server->stop();
    if (m_impl->thread.joinable())
        m_impl->thread.join();
    m_impl->server.reset();
}

// 0 before the first start; after a stop it keeps the last value.
int RtServer::port() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->port;
}

std::string RtServer::baseUrl() const
{
    std::lock_guard lock(m_impl->mutex);
    return fmt::format("{}://127.0.0.1:{}", m_impl->tls ? "https" : "http", m_impl->port);
}

// The order is that in which the answers were made; a delayed request comes after later ones that
// overtook it. atMs tells when each arrived.
std::vector<RtRequest> RtServer::transcript() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->transcript;
}

// The kind must match exactly; an empty one is no wildcard here, unlike in waitForRequests.
std::vector<RtRequest> RtServer::requests(std::string_view kind) const
{
    std::lock_guard lock(m_impl->mutex);
    std::vector<RtRequest> out;
    for (const RtRequest& r : m_impl->transcript)
        if (r.kind == kind)
            out.push_back(r);
    return out;
}

// waitForRequests counts what is in the transcript, so after this it counts from 0 again.
void RtServer::clearTranscript()
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->transcript.clear();
}

// Counts all recorded requests, not just new ones, so it returns at once when enough are there. An
// empty kind counts them all. False means the time ran out; the mutex is free while it waits.
bool RtServer::waitForRequests(std::string_view kind, size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_impl->mutex);
    return m_impl->cv.wait_for(lock, timeout, [&] {
        size_t n = 0;
        for (const RtRequest& r : m_impl->transcript)
            if (kind.empty() || r.kind == kind)
                ++n;
        return n >= count;
    });
}

// The GUIDs of the open logins, sorted by text and not by age.
std::vector<std::string> RtServer::sessions() const
{
    std::lock_guard lock(m_impl->mutex);
    std::vector<std::string> out;
    for (const auto& [guid, key] : m_impl->sessions)
        out.push_back(guid);
    return out;
}

// The observer runs on the server's threads, so it must cope with calls at the same time. A
// request that has already copied the former one may still call it after this returns.
void RtServer::setRequestObserver(std::function<void(const RtRequest&)> observer)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->observer = std::move(observer);
}
