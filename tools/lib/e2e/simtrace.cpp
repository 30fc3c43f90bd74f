/*
 * Turns trace text and parking files into plain data and answers simple questions about them. The
 * parser groups the records into one track per run and object id and derives the run count, frame
 * step and clock from them; the phase code then reads a track's times, positions and ground flags
 * to classify each sample. The stand functions work apart from the tracks, on a list read from
 * XML. The reading functions hand the file's text to the matching parser, and nothing is kept
 * between calls.
 */
#include "tools/lib/e2e/simtrace.h"
#include "tools/lib/toolsupport.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <stdexcept>

#include <fmt/core.h>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "core/geodesy.h"
#include "scenery/apffile.h"

using nlohmann::json;

std::vector<const TraceObject*> SimTrace::runObjects(int run) const
{
    // A trace without records has 0 runs, so the default gives -1 and the list stays empty. The
    // pointers go into `objects` and hold only while that vector is unchanged.
    if (run < 0)
        run = runs - 1;
    std::vector<const TraceObject*> out;
    for (const TraceObject& o : objects)
        if (o.run == run)
            out.push_back(&o);
    return out;
}

SimTrace gf_parseSimTrace(const std::string& text)
{
    SimTrace trace;
    // The map's order by run, then id, becomes the order of trace.objects.
    std::map<std::pair<int, std::uint32_t>, TraceObject> objects;
    std::istringstream in(text);
    std::string line;
    size_t lineNo = 0;
    int run = 0;
    std::uint64_t lastFrame = 0;
    bool any = false;
    bool wall = true;
    while (std::getline(in, line)) {
        ++lineNo;
        // Blank lines are passed over but counted, so the numbers in the error messages fit the
        // file; a lone "\r" is a blank line with Windows line ends.
        if (line.empty() || line == "\r")
            continue;
        json j;
        try {
            j = json::parse(line);
        } catch (const std::exception& e) {
            throw std::runtime_error(fmt::format("line {} is not JSON: {}", lineNo, e.what()));
        }
        // Only these four fields are required; the others fall back to defaults below.
        if (!j.is_object() || !j.contains("frame") || !j.contains("id") || !j.contains("lat") || !j.contains("lon"))
            throw std::runtime_error(fmt::format("line {} is not a trace record", lineNo));
        TraceSample s;
        s.frame = j["frame"].get<std::uint64_t>();
        // Objects of the same frame repeat its number, so only a fall starts a new run: 0, 0, 60,
        // 60, 0 puts the last record in run 1.
        if (any && s.frame < lastFrame)
            ++run;
        lastFrame = s.frame;
        any = true;
        if (j.contains("wall") && j["wall"].is_number()) {
            s.time = j["wall"].get<double>();
        } else {
            // One record without a numeric "wall" is enough to make the whole trace count as not
            // wall clock.
            wall = false;
            s.time = j.value("t", 0.0);
        }
        s.lat = j["lat"].get<double>();
        s.lon = j["lon"].get<double>();
        s.altFt = j.value("alt", 0.0);
        s.headingDeg = j.value("heading", 0.0);
        s.pitchDeg = j.value("pitch", 0.0);
        s.bankDeg = j.value("bank", 0.0);
        s.onGround = j.value("onGround", false);
        const auto id = j["id"].get<std::uint32_t>();
        TraceObject& o = objects[{run, id}];
        // Title, tail and user flag come from an object's first record in the run; later records
        // add only samples.
        if (o.samples.empty()) {
            o.run = run;
            o.id = id;
            o.user = j.value("user", false);
            o.title = j.value("title", "");
            o.tail = j.value("tail", "");
        }
        o.samples.push_back(s);
    }
    std::uint64_t step = 0;
    for (auto& [key, o] : objects) {
        for (size_t i = 1; i < o.samples.size(); ++i) {
            // The difference cannot wrap: any fall in the frame number began a new run, so frames
            // within one object never fall. The smallest gap counts, as an object missing for a
            // while leaves larger ones: 0, 60, 120, 240 gives 60.
            std::uint64_t d = o.samples[i].frame - o.samples[i - 1].frame;
            if (d > 0 && (step == 0 || d < step))
                step = d;
        }
        trace.objects.push_back(std::move(o));
    }
    trace.runs = any ? run + 1 : 0;
    trace.frameStep = step == 0 ? 1 : step;
    trace.wallClock = any && wall;
    return trace;
}

SimTrace gf_readSimTrace(const std::filesystem::path& file)
{
    return gf_parseFile(file, [&](const std::string& text) { return gf_parseSimTrace(text); });
}

const char* gf_tracePhaseName(TracePhase p)
{
    switch (p) {
    case TracePhase::parked: return "parked";
    case TracePhase::pushback: return "pushback";
    case TracePhase::taxi: return "taxi";
    case TracePhase::runway: return "runway";
    case TracePhase::climb: return "climb";
    case TracePhase::level: return "level";
    case TracePhase::descent: return "descent";
    }
    return "?";
}

std::vector<TracePhase> gf_tracePhases(const TraceObject& object)
{
    const auto& s = object.samples;
    std::vector<TracePhase> out(s.size(), TracePhase::parked);
    // Both ends of the window only move forward, which keeps the pass linear but relies on times
    // that do not fall.
    size_t lo = 0, hi = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        // A window of about one second around the sample.
        while (lo < i && s[i].time - s[lo].time > 0.5)
            ++lo;
        if (hi < i)
            hi = i;
        while (hi + 1 < s.size() && s[hi + 1].time - s[i].time <= 0.5)
            ++hi;
        // A sparse trace: at least the neighbours.
        const TraceSample& a = s[lo == i && i > 0 ? i - 1 : lo];
        // With samples 4 s apart the window holds just the sample itself, so the speed is taken
        // from the one before to the one after, over 8 s; the first and last sample have one
        // neighbour and use 4 s.
        const TraceSample& b = s[hi == i && i + 1 < s.size() ? i + 1 : hi];
        double dt = b.time - a.time;
        double kt = 0, fpm = 0, bearing = 0;
        // A single sample, or samples at the same time, keep speed 0: parked on the ground, level
        // in the air.
        if (dt > 0.05) {
            double nm = gf_distanceNm({a.lat, a.lon}, {b.lat, b.lon});
            kt = nm / dt * 3600;
            fpm = (b.altFt - a.altFt) / dt * 60;
            bearing = gf_initialBearing({a.lat, a.lon}, {b.lat, b.lon}) * RAD2DEG;
        }
        if (s[i].onGround) {
            // The remainder folds the angle across north: bearing 350 and heading 10 are 20
            // degrees apart, not 340.
            double off = std::fabs(std::remainder(bearing - s[i].headingDeg, 360.0));
            // Standing is tested first because the bearing between nearly equal positions means
            // nothing. Heading 90 and bearing 265 at 3 kt differ by 175, a pushback.
            out[i] = kt < 1 ? TracePhase::parked : off > 120 && kt < 10 ? TracePhase::pushback
                     : kt < 40                                          ? TracePhase::taxi
                                                                        : TracePhase::runway;
        } else {
            out[i] = fpm > 300 ? TracePhase::climb : fpm < -300 ? TracePhase::descent : TracePhase::level;
        }
    }
    return out;
}

bool gf_isStaticAircraft(const TraceObject& object)
{
    return !object.user && !object.tail.empty() && object.tail.back() == '*';
}

std::vector<TraceStand> gf_parseTraceStands(const std::string& text)
{
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size());
    if (!parsed)
        throw std::runtime_error(fmt::format("no XML: {} at byte {}", parsed.description(), parsed.offset));
    const pugi::xml_node positions = doc.child("parkpositions");
    if (!positions)
        throw std::runtime_error("no parkpositions element: not a parking file");
    std::vector<Stand> read;
    for (pugi::xml_node parkpos : positions.children("parkpos"))
        lf_readParkpos(parkpos, parkpos.attribute("id").value(), 1, read);
    std::vector<TraceStand> out;
    out.reserve(read.size());
    // The stand's heading is converted from radians to degrees and its radius from nautical miles
    // to metres.
    for (const Stand& s : read)
        out.push_back({s.name, s.latitude, s.longitude, s.heading * RAD2DEG, s.radius * 1852.0});
    return out;
}

std::vector<TraceStand> gf_readTraceStands(const std::filesystem::path& file)
{
    return gf_parseFile(file, [&](const std::string& text) { return gf_parseTraceStands(text); });
}

const TraceStand* gf_nearestStand(const std::vector<TraceStand>& stands, double lat, double lon, double& distanceM)
{
    const TraceStand* best = nullptr;
    // Without stands the distance stays infinite. On equal distances the earlier stand is kept,
    // and the result points into the caller's vector.
    distanceM = std::numeric_limits<double>::infinity();
    for (const TraceStand& s : stands) {
        const double d = gf_distanceNm({lat, lon}, {s.lat, s.lon}) * 1852.0;
        if (d < distanceM) {
            distanceM = d;
            best = &s;
        }
    }
    return best;
}

const TraceStand* gf_standWithin(const std::vector<TraceStand>& stands, double lat, double lon, double withinM)
{
    double distanceM = 0;
    const TraceStand* nearest = gf_nearestStand(stands, lat, lon, distanceM);
    return nearest && distanceM <= withinM ? nearest : nullptr;
}
