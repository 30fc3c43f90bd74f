// Reading a SimWorld trace, measuring it against the scenario's truth, and drawing it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include <fmt/core.h>
#include <pugixml.hpp>

#include "core/geodesy.h"
#include "tools/lib/e2e/fidelity.h"
#include "tools/lib/e2e/simtrace.h"
#include "tools/lib/e2e/tracesvg.h"

namespace {

// Each test builds a synthetic trace as JSON lines, reads it back with the trace parser and
// compares the result with numbers that follow from how the trace was built. lf_trace asks the
// scenario where each flight is at a moment `delay` seconds earlier, lets a callback alter that
// state, and writes it through lf_line. The parsed trace then goes to the fidelity measurement,
// the stand states or the SVG drawing. Faults and static aircraft enter through the callbacks, so
// the scenario stays the undisturbed truth. Ground elevation, CG height, aircraft title and frame
// rate recur in several helpers and must agree for the expected figures to hold.
constexpr double EPOCH = 1700000000;

// One airliner flying east at 240 kt (0.1 degree of longitude in about 58 s at 51.5 N) and one
// aircraft taxiing north at 15 kt; reported afresh at every request.
const char* SCENARIO = R"({"epoch": 1700000000, "reports": {"interval": 0}, "flights": [
  {"hexid": "400001", "callsign": "BAW1", "registration": "G-AAAA", "type": "A320",
   "points": [{"t": 0, "lat": 51.5, "lon": -0.5, "alt": 5000, "gs": 240, "track": 90, "phase": "cruise"},
              {"t": 600, "lat": 51.5, "lon": 0.5, "alt": 5000, "gs": 240, "track": 90, "phase": "cruise"}]},
  {"hexid": "400002", "callsign": "BAW2", "registration": "G-BBBB", "type": "A320",
   "points": [{"t": 0, "lat": 51.47, "lon": -0.45, "alt": 0, "gs": 15, "track": 0, "ground": true, "phase": "taxi"},
              {"t": 600, "lat": 51.5, "lon": -0.45, "alt": 0, "gs": 15, "track": 0, "ground": true, "phase": "taxi"}]}]})";

// One record of a trace. The tests fill it by position in braces, so a field moved or inserted
// shifts the values of those lists. `title` comes last because it has a default they leave out; it
// must equal the key lf_options uses for the CG height.
struct Line {
    std::uint64_t frame;
    double wall;
    int id;
    std::string tail;
    double lat, lon, alt, heading;
    bool ground;
    std::string title = "AIG Airbus A320-200 British Airways";
};

// Writes one record and its newline. Doubled braces are fmt's escape for a literal brace. "t" is
// set 0.4 s behind "wall", so a reader that took the wrong clock would give times that the tests
// notice. Seven decimals of a degree keep a position to about a centimetre, fine enough for steps
// between frames. The user flag is true for id 1 alone.
std::string lf_line(const Line& l)
{
    return fmt::format(R"({{"frame":{},"t":{:.3f},"wall":{:.3f},"id":{},"user":{},"title":"{}","tail":"{}","lat":{:.7f},"lon":{:.7f},"alt":{:.2f},"heading":{:.3f},"pitch":0,"bank":0,"onGround":{},"lights":0,"gear":true,"flaps":0,"throttle":0,"spoilers":0,"engines":true}})"
                       "\n",
                       l.frame, l.wall - 0.4, l.wall, l.id, l.id == 1, l.title, l.tail, l.lat, l.lon, l.alt, l.heading, l.ground);
}

// A trace of both flights shown exactly `delay` seconds late, 40 frames a second for a minute,
// with the user aircraft; change() may alter each line, extra(frame) adds lines to each frame.
template <class F>
std::string lf_trace(double delay, F change, const std::function<std::string(std::uint64_t)>& extra = {})
{
    RtScenario sc = gf_parseRtScenario(SCENARIO);
    std::string out;
    // 2400 frames at 40 a second are 60 s, from EPOCH + 100.025 to EPOCH + 160. With a delay of 30
    // s the truth is taken from second 70.025 to second 130, well inside the 0 to 600 s of both
    // flights, so each flight has a sample in each frame.
    for (std::uint64_t frame = 1; frame <= 2400; ++frame) {
        const double wall = EPOCH + 100 + frame / 40.0;
        out += lf_line({frame, wall, 1, "N738QL", 51.47, -0.46, 83, 270, true});
        for (int k = 0; k < 2; ++k) {
            RtFlightPoint p;
            double rate;
            // The scenario counts seconds from its epoch, hence the subtraction. At frame 40 the
            // wall clock is EPOCH + 101, and with a delay of 30 the position is that of second 71.
            gf_rtFlightAt(sc.flights[static_cast<size_t>(k)], wall - delay - EPOCH, p, rate);
            // Ids 10 and 11 follow the order of the flights in the scenario. On the ground the
            // scenario's altitude of 0 is replaced by the field's 83 ft plus 10.2 ft, the height
            // at which this model's reference point stands when its wheels touch: 93.2 ft.
            Line l{frame, wall, 10 + k, sc.flights[static_cast<size_t>(k)].callsign, p.lat, p.lon,
                   p.onGround ? 83 + 10.2 : p.alt, p.track, p.onGround};
            // Runs after the truth was worked out, so a change alters what is shown and leaves
            // what it is compared with.
            change(l);
            out += lf_line(l);
        }
        // The default is an empty std::function, and calling one throws; hence the test before the
        // call.
        if (extra)
            out += extra(frame);
    }
    return out;
}

// Six stands of a parking file and one without a position, which the program leaves out.
const char* STANDS = R"(<?xml version="1.0"?>
<meta><info name="author" value="test"/><info name="version" value="1"/><info name="date" value="Jun 01, 2024"/></meta>
<parameters><parameter name="altitude" value="83"/></parameters>
<parkpositions>
  <parkpos id="501" latitude="51.469000" longitude="-0.481200" heading="270.0" radius="40.0"/>
  <parkpos id="502" latitude="51.469800" longitude="-0.481200" heading="270.0" radius="40.0"/>
  <parkpos id="503" latitude="51.470600" longitude="-0.481200" heading="270.0" radius="40.0"/>
  <parkpos id="511" latitude="51.469000" longitude="-0.478800" heading="90.0" radius="40.0"/>
  <parkpos id="512" latitude="51.469800" longitude="-0.478800" heading="90.0" radius="40.0"/>
  <parkpos id="513" latitude="51.470600" longitude="-0.478800" heading="90.0" radius="40.0"/>
  <parkpos id="999" latitude="0" longitude="0" heading="0" radius="20.0"/>
</parkpositions>)";

// An aircraft standing `north` and `east` metres from a stand, facing `heading`.
struct Placed {
    int id;
    std::string tail;
    const char* stand;
    // `heading` is the absolute heading of the aircraft, not its difference from the stand's. On
    // stand 511, which faces 90, a heading of 88 is 2 degrees off.
    double north = 0, east = 0, heading = 0;
};

// Turns the offset in metres into degrees: 1852 * 60 = 111120 m to a degree of latitude, and that
// times the cosine of the latitude to a degree of longitude. At 51.47 N, 1.5 m east is about
// 0.0000217 degrees. The time formula is that of lf_trace, so lines from both helpers with the
// same frame number share one moment.
Line lf_at(const std::vector<TraceStand>& stands, const Placed& a, std::uint64_t frame)
{
    for (const TraceStand& s : stands)
        if (s.name == a.stand)
            return {frame, EPOCH + 100 + frame / 40.0, a.id, a.tail, s.lat + a.north / (1852.0 * 60),
                    s.lon + a.east / (1852.0 * 60 * std::cos(s.lat * M_PI / 180)), 83 + 10.2, a.heading, true};
    // A stand name mistyped in a test ends that test here instead of placing the aircraft
    // somewhere else.
    throw std::runtime_error(a.stand);
}

// Holds the same 83 ft and 10.2 ft that lf_trace and lf_at write, so an undisturbed aircraft on
// the ground has an altitude error of zero. The delay stays at its default, which must be 30 s for
// the tests that play out 30 s late to measure no distance.
FidelityOptions lf_options()
{
    FidelityOptions o;
    o.groundElevationFt = 83;
    o.staticCgFt["AIG Airbus A320-200 British Airways"] = 10.2;
    return o;
}

}  // namespace

TEST(SimTraceReader, KeepsRunsApartAndNamesABadLine)
{
    // Both texts use id 10. The second starts again at frame 1 after frame 6, while the wall clock
    // moves on by a minute; the reader has to make two runs and two objects of it rather than one
    // object with three samples.
    std::string one = lf_line({5, EPOCH, 10, "BAW1", 51, 0, 100, 90, false}) + lf_line({6, EPOCH + 0.025, 10, "BAW1", 51, 0.0001, 100, 90, false});
    std::string two = lf_line({1, EPOCH + 60, 10, "DLH2", 52, 1, 100, 90, false});
    SimTrace t = gf_parseSimTrace(one + two);
    ASSERT_EQ(t.runs, 2);
    ASSERT_EQ(t.objects.size(), 2u);
    EXPECT_EQ(t.objects[0].tail, "BAW1");
    EXPECT_EQ(t.objects[0].samples.size(), 2u);
    // Without an argument runObjects() gives the objects of the last run, here DLH2 and not BAW1.
    EXPECT_EQ(t.runObjects().front()->tail, "DLH2");
    EXPECT_TRUE(t.wallClock);
    EXPECT_EQ(t.frameStep, 1u);
    EXPECT_DOUBLE_EQ(t.objects[0].samples[1].time, EPOCH + 0.025);
    // Without "wall" the simulator's UTC is the time.
    SimTrace utc = gf_parseSimTrace(R"({"frame":3,"t":12.5,"id":10,"lat":1,"lon":2})" "\n");
    EXPECT_FALSE(utc.wallClock);
    EXPECT_DOUBLE_EQ(utc.objects[0].samples[0].time, 12.5);
    try {
        // `one` already holds two lines, so the incomplete record is the third, and the message
        // has to say so.
        gf_parseSimTrace(one + "{\"frame\": 7}\n");
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("line 3"), std::string::npos) << e.what();
    }
}

TEST(SimTraceReader, PhasesFollowGroundSpeedAndVerticalSpeed)
{
    // One aircraft: parked 2 s, pushed back (moving south while facing north) 2 s, taxi north at
    // 15 kt, runway roll at 120 kt, climb at 1800 ft/min, level, descent; 40 frames a second.
    std::string text;
    double lat = 51.47, alt = 93.2, t = EPOCH;
    std::uint64_t frame = 0;
    // Adds a stretch of steady motion to the state the previous stretch left, so the order of the
    // calls is the story of the flight. `north` is 1 or -1 and gives the direction along the
    // meridian; the heading written stays 0, which makes -1 a movement backwards. At 15 kt a frame
    // adds 15 * 0.025 / 3600 / 60 degrees, about 0.19 m, far above the rounding of the written
    // position.
    auto lt_run = [&](double seconds, double kt, double north, double fpm, bool ground) {
        for (int i = 0; i < seconds * 40; ++i) {
            ++frame;
            t += 0.025;
            lat += north * kt * 0.025 / 3600 / 60;
            alt += fpm / 60 * 0.025;
            text += lf_line({frame, t, 10, "BAW1", lat, -0.45, alt, 0, ground});
        }
    };
    // The stretches end at seconds 2, 4, 7, 10, 13, 16 and 19. The checks below look at the middle
    // of each, such as 8.5 for the runway roll from 7 to 10, so the exact frame at which a phase
    // changes does not matter.
    lt_run(2, 0, 1, 0, true);
    lt_run(2, 3, -1, 0, true);
    lt_run(3, 15, 1, 0, true);
    lt_run(3, 120, 1, 0, true);
    lt_run(3, 160, 1, 1800, false);
    lt_run(3, 250, 1, 0, false);
    lt_run(3, 250, 1, -1000, false);
    SimTrace trace = gf_parseSimTrace(text);
    auto phases = gf_tracePhases(trace.objects[0]);
    // There is one phase per sample and 40 samples a second, so second 8.5 is index 340.
    auto lt_at = [&](double second) { return gf_tracePhaseName(phases[static_cast<size_t>(second * 40)]); };
    EXPECT_STREQ(lt_at(1), "parked");
    EXPECT_STREQ(lt_at(3), "pushback");
    EXPECT_STREQ(lt_at(5.5), "taxi");
    EXPECT_STREQ(lt_at(8.5), "runway");
    EXPECT_STREQ(lt_at(11.5), "climb");
    EXPECT_STREQ(lt_at(14.5), "level");
    EXPECT_STREQ(lt_at(17.5), "descent");
}

TEST(Fidelity, ExactPlayOutMeasuresNothingButTheShiftAndTheFaults)
{
    const RtScenario sc = gf_parseRtScenario(SCENARIO);
    // Shown exactly 30 s late: no distance at the right delay, one second of flight at one second off.
    const double perSecond = gf_distanceNm({51.5, -0.5}, {51.5, 0.5}) * 1852 / 600;
    SimTrace exact = gf_parseSimTrace(lf_trace(30, [](Line&) {}));
    FidelityResult r = gf_measureFidelity(exact, sc, lf_options());
    EXPECT_EQ(r.aircraft, 2u);
    EXPECT_EQ(r.matched, 2u);
    EXPECT_EQ(r.airborne.distancesM.size(), 2400u);
    EXPECT_EQ(r.ground.distancesM.size(), 2400u);
    EXPECT_LT(r.airborne.percentile(95), 0.5);
    EXPECT_LT(r.ground.percentile(95), 0.5);
    // The expected step comes from the distance between the flight's two points over 600 s, about
    // 115 m a second, and not from the stated ground speed. A fortieth of it is about 2.9 m.
    EXPECT_NEAR(r.airborne.maxStepM.value, perSecond / 40, 0.05);
    EXPECT_EQ(r.airborne.belowGround + r.ground.belowGround, 0u);
    ASSERT_EQ(r.phases.size(), 2u);
    // These phases are keyed by the names the scenario gives its points, "cruise" and "taxi", not
    // by the names gf_tracePhases derives from the motion.
    EXPECT_NEAR(gf_median(r.phases.at("cruise").all.leadS), 0, 0.01);
    EXPECT_NEAR(gf_median(r.phases.at("taxi").all.altErrorFt), 0, 0.01);  // standing on its CG
    EXPECT_NEAR(gf_median(r.phases.at("cruise").all.altErrorFt), 0, 0.01);
    FidelityOptions late = lf_options();
    // The trace is 30 s late but compared with the truth 31 s back, so each aircraft appears one
    // second further along: about 115 m for the airliner.
    late.delayS = 31;
    const FidelityResult early = gf_measureFidelity(exact, sc, late);
    EXPECT_NEAR(early.airborne.median(), perSecond, 0.5);
    // Against the truth a second earlier, each is a second ahead along its track.
    EXPECT_NEAR(gf_median(early.phases.at("cruise").all.leadS), 1, 0.01);
    // The lead is a time, so it is 1 for the slow aircraft as well, although the distance behind
    // it is much smaller than the airliner's.
    EXPECT_NEAR(gf_median(early.phases.at("taxi").all.leadS), 1, 0.01);
    // The options still say 31, so the answer must come from the search. From 25 in steps of 0.5
    // the true delay of 30 is itself one of the values tried, which is why the tolerance can be so
    // small.
    EXPECT_NEAR(gf_bestFitDelay(exact, sc, late, 25, 35, 0.5), 30, 1e-9);

    // Reports that are 2.5 s old when first answered: the truth is taken that much earlier.
    RtScenario stale = sc;
    stale.reports.interval = 1;
    stale.reports.latency = 2.5;
    // 32.5 is the default delay of 30 s plus the 2.5 s of latency set just above.
    SimTrace later = gf_parseSimTrace(lf_trace(32.5, [](Line& l) {
        if (l.id == 10)
            l.alt += 50;  // and shown 50 ft high
    }));
    r = gf_measureFidelity(later, stale, lf_options());
    EXPECT_DOUBLE_EQ(r.latencyS, 2.5);
    // Distances are horizontal: 50 ft too high, about 15 m, must not show up here but in the
    // altitude error.
    EXPECT_LT(r.airborne.percentile(95), 0.5);
    EXPECT_NEAR(gf_median(r.phases.at("cruise").all.altErrorFt), 50, 0.01);
    EXPECT_NEAR(gf_median(r.airborne.altErrorFt), 50, 0.01);

    // Faults: the airliner jumps 500 m north at one frame and back; the taxiing aircraft sinks
    // 3 ft into the ground for a second; an aircraft that is not in the scenario.
    SimTrace faulty = gf_parseSimTrace(lf_trace(30, [](Line& l) {
        // 500 m divided by 1852 and by 60 is 0.0045 degrees of latitude. The jump lasts one frame,
        // so there is one large step out and one back, both close to 500 m.
        if (l.id == 10 && l.frame == 1000)
            l.lat += 500 / 1852.0 / 60;
        // Frames 401 to 440 are 40 samples, one second. The aircraft is then at 90.2 ft, still
        // above the field's 83 ft, so it is found below ground only if the CG height of 10.2 ft is
        // taken into account.
        if (l.id == 11 && l.frame > 400 && l.frame <= 440)
            l.alt -= 3;
        // A turn on the spot for one frame, away from the sunken frames so that the two faults are
        // not mixed.
        if (l.id == 11 && l.frame == 2000)
            l.heading += 90;
    }) + lf_line({2401, EPOCH + 161, 12, "GHOST1", 51.4, -0.4, 2000, 0, false}));
    // The stranger is counted among the three aircraft but has no truth to be measured against, so
    // the ground figures still hold 2400 frames.
    r = gf_measureFidelity(faulty, sc, lf_options());
    EXPECT_EQ(r.aircraft, 3u);
    EXPECT_EQ(r.matched, 2u);
    EXPECT_EQ(r.unmatched, std::vector<std::string>{"GHOST1"});
    EXPECT_NEAR(r.airborne.maxStepM.value, 500, 5);
    EXPECT_NE(r.airborne.maxStepM.where.find("BAW1 (id 10)"), std::string::npos) << r.airborne.maxStepM.where;
    EXPECT_EQ(r.ground.belowGround, 40u);
    EXPECT_EQ(r.ground.frames, 2400u);
    EXPECT_NEAR(r.ground.maxHeadingDeg.value, 90, 1e-6);
    EXPECT_LT(r.airborne.median(), 0.5);  // one frame off does not move the median
    // The taxiing aircraft shown 20 m east of its track: the worst of its phase.
    SimTrace aside = gf_parseSimTrace(lf_trace(30, [](Line& l) {
        if (l.id == 11)
            l.lon += 20 / (1852.0 * 60 * std::cos(51.5 * M_PI / 180));
    }));
    const FidelityResult a = gf_measureFidelity(aside, sc, lf_options());
    // Three are asked for, but a single aircraft taxies, so the list is shorter than the limit.
    const auto worst = a.phases.at("taxi").worst(3);
    ASSERT_EQ(worst.size(), 1u);
    EXPECT_EQ(worst[0].first, "BAW2 (id 11)");
    EXPECT_NEAR(worst[0].second, 20, 0.5);
    EXPECT_NEAR(gf_median(a.phases.at("taxi").all.leadS), 0, 0.01);  // across the track, not along it
    const std::string report = gf_fidelityReport(r);
    EXPECT_NE(report.find("not in the scenario: GHOST1"), std::string::npos) << report;
    // 40 sunken samples of 2400 are 1.667 percent. `r` is still the result of the faulty trace
    // here, while `a` is that of the shifted one.
    EXPECT_NE(report.find("1.667%"), std::string::npos) << report;
    EXPECT_NE(gf_fidelityReport(a).find("taxi"), std::string::npos);
    EXPECT_NE(gf_fidelityReport(a).find("BAW2 (id 11) 20"), std::string::npos) << gf_fidelityReport(a);
}

TEST(TraceSvg, DrawsRunwaysAndEachPhaseInItsColour)
{
    AirportLayout l = gf_parseAirportLayout(R"({"TEST": {"elevation": 83, "reference": [51.48, -0.45],
        "runways": [{"ends": [{"ident": "09", "lat": 51.478, "lon": -0.485}, {"ident": "27", "lat": 51.478, "lon": -0.433}]}]}})",
                                            "TEST");
    // A tail with markup characters in it: unescaped, it would break the document, which the parse
    // below would report. The `l` inside the lambda is the trace line, not the layout.
    SimTrace trace = gf_parseSimTrace(lf_trace(30, [](Line& l) {
        if (l.id == 10)
            l.tail = "A&B<1>";
    }));
    TraceSvgOptions o;
    // The options keep a pointer, so the layout has to outlive the drawing.
    o.layout = &l;
    o.title = "test run";
    const std::string svg = gf_traceSvg(trace, o);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(svg.c_str())) << svg.substr(0, 300);
    EXPECT_EQ(doc.select_nodes("//line[@stroke='#404040']").size(), 2u);  // the runway in each panel
    // The airliner flies level (purple), the other one taxis (gold); both panels show them.
    EXPECT_GE(doc.select_nodes("//polyline[@stroke='#9467bd']").size(), 1u);
    EXPECT_GE(doc.select_nodes("//polyline[@stroke='#c9a100']").size(), 2u);
    EXPECT_NE(svg.find("A&amp;B&lt;1&gt;"), std::string::npos);
    // The trace also holds the user aircraft, which this count leaves out: three objects, two of
    // them AI.
    EXPECT_NE(svg.find("test run: 2 AI aircraft"), std::string::npos);
}

TEST(TraceStands, ReadsTheParkingFileAsTheProgramDoes)
{
    const std::vector<TraceStand> stands = gf_parseTraceStands(STANDS);
    ASSERT_EQ(stands.size(), 6u);  // the stand without a position left out
    EXPECT_EQ(stands[3].name, "511");
    EXPECT_NEAR(stands[3].headingDeg, 90, 1e-9);
    EXPECT_NEAR(stands[3].radiusM, 40, 1e-9);
    double d = 0;
    // The point lies 0.0001 degrees south of stand 512, about 11 m, and 0.0007 degrees north of
    // 511, about 78 m. The distance comes back in metres through the last argument.
    const TraceStand* near = gf_nearestStand(stands, 51.4697, -0.4788, d);
    ASSERT_NE(near, nullptr);
    EXPECT_EQ(near->name, "512");
    EXPECT_NEAR(d, 0.0001 * 1852 * 60, 0.01);
    EXPECT_EQ(gf_nearestStand({}, 51, 0, d), nullptr);
    // Both well-formed XML without any stand and text that is not XML are errors, not empty lists.
    EXPECT_THROW(gf_parseTraceStands("<meta/>"), std::runtime_error);
    EXPECT_THROW(gf_parseTraceStands("not xml <"), std::runtime_error);
}

TEST(Fidelity, StaticAircraftAreLeftOutOfTheLiveFiguresAndMeasuredOnTheirStands)
{
    const RtScenario sc = gf_parseRtScenario(SCENARIO);
    const std::vector<TraceStand> stands = gf_parseTraceStands(STANDS);
    // On its stand; half a metre and half a degree off (within); 1.5 m off; 2 degrees off; moving
    // 2 m north halfway through.
    const std::vector<Placed> statics = {{20, "STA1*", "501", 0, 0, 270},   {21, "STA2*", "502", 0.4, 0.3, 270.5},
                                         {22, "STA3*", "503", 0, 1.5, 270}, {23, "STA4*", "511", 0, 0, 88},
                                         {24, "STA5*", "512", 0, 0, 90}};
    // The statics carry tails that end in an asterisk and are missing from the scenario, yet they
    // must not be reported as unmatched. The callback is used within this one call, so it may
    // refer to the local variables.
    const SimTrace trace = gf_parseSimTrace(lf_trace(30, [](Line&) {}, [&](std::uint64_t frame) {
        std::string lines;
        // A copy, so that the move of id 24 applies to the line being written and leaves the list
        // as it is.
        for (Placed a : statics) {
            if (a.id == 24 && frame > 1200)
                a.north = 2;
            lines += lf_line(lf_at(stands, a, frame));
        }
        return lines;
    }));
    FidelityOptions o = lf_options();
    o.stands = stands;
    const FidelityResult r = gf_measureFidelity(trace, sc, o);
    // The live figures are those of the live aircraft alone.
    EXPECT_EQ(r.aircraft, 2u);
    EXPECT_EQ(r.matched, 2u);
    EXPECT_TRUE(r.unmatched.empty());
    EXPECT_EQ(r.ground.frames, 2400u);
    EXPECT_LT(r.ground.percentile(95), 0.5);
    // The taxiing aircraft moves about 0.14 m a frame. The 2 m jump of STA5* would break this
    // limit if a static aircraft got into the live figures.
    EXPECT_LT(r.ground.maxStepM.value, 1);

    const FidelityStatics& st = r.statics;
    ASSERT_EQ(st.aircraft.size(), 5u);
    EXPECT_EQ(st.aircraft[1].stand, "502");
    // 0.4 m north and 0.3 m east make 0.5 m.
    EXPECT_NEAR(st.aircraft[1].offsetM, 0.5, 0.01);
    EXPECT_NEAR(st.aircraft[1].headingOffDeg, 0.5, 1e-6);
    auto lt_names = [](const std::vector<const FidelityStatic*>& list) {
        std::vector<std::string> out;
        for (const FidelityStatic* a : list)
            out.push_back(a->name);
        return out;
    };
    // The limits are 1 m and 1 degree, and exceeding one is enough: STA3* fails on distance, STA4*
    // on heading, STA5* on distance after its move. The other two are the "2 within" of the
    // report.
    EXPECT_EQ(lt_names(st.off()), (std::vector<std::string>{"STA3* (id 22)", "STA4* (id 23)", "STA5* (id 24)"}));
    EXPECT_EQ(lt_names(st.moved()), std::vector<std::string>{"STA5* (id 24)"});
    EXPECT_EQ(st.worstOffset()->name, "STA5* (id 24)");
    // STA5* stood exactly on its stand for the first half, so the offset is neither the first one
    // nor an average.
    EXPECT_NEAR(st.worstOffset()->offsetM, 2, 0.01);
    EXPECT_NEAR(st.worstOffset()->movedM, 2, 0.01);
    EXPECT_EQ(st.worstHeading()->name, "STA4* (id 23)");
    EXPECT_NEAR(st.worstHeading()->headingOffDeg, 2, 1e-6);
    EXPECT_EQ(st.aircraft[0].belowGround, 0u);
    const std::string report = gf_fidelityReport(r);
    EXPECT_NE(report.find("2 live AI aircraft"), std::string::npos) << report;
    // Five aircraft in 2400 frames each make the 12000 samples.
    EXPECT_NE(report.find("static aircraft: 5, 12000 samples, 0.000% below ground; 2 within 1 m and 1 deg of their stands; "
                          "farthest 2.00 m (STA5* (id 24) on stand 512), heading 2.00 deg (STA4* (id 23) on stand 511); 1 moved"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("off their stands: STA3* (id 22) on stand 503: 1.50 m"), std::string::npos) << report;
    EXPECT_NE(report.find("that moved: STA5* (id 24) on stand 512: 2.00 m, 0.00 deg off it, moved 2.00 m"), std::string::npos)
        << report;

    // Without the stands only the moves can be told.
    const FidelityResult bare = gf_measureFidelity(trace, sc, lf_options());
    EXPECT_TRUE(bare.statics.off().empty());
    EXPECT_EQ(lt_names(bare.statics.moved()), std::vector<std::string>{"STA5* (id 24)"});
    // A null pointer stands for "nothing to compare with", so a caller has to test it before use.
    // Moves are still found because they compare an aircraft with its own earlier position.
    EXPECT_EQ(bare.statics.worstOffset(), nullptr);
    EXPECT_NE(gf_fidelityReport(bare).find("no stands given"), std::string::npos);
}

TEST(TraceSvg, MarksWhatStandsOnEachStandAtTheEndAndShowsTheWindowsCounts)
{
    const std::vector<TraceStand> stands = gf_parseTraceStands(STANDS);
    // Ten seconds: statics on 501 and 502, a live aircraft parked on 503; one that left 511
    // before the end; one taxiing over 512 at 15 kt at the end; a static and a live one on 513.
    std::string text;
    for (std::uint64_t frame = 1; frame <= 400; ++frame) {
        text += lf_line({frame, EPOCH + 100 + frame / 40.0, 1, "N738QL", 51.47, -0.46, 83, 270, true});
        // BAW5 advances 0.19 m a frame, 7.6 m a second or about 15 kt, and is exactly over stand
        // 512 in frame 400, the last one. Position alone would make the stand occupied; its speed
        // has to keep it empty. BAW7 stands 3 m from the static on 513, so that stand holds both.
        std::vector<Placed> shown = {{20, "STA1*", "501", 0, 0, 270}, {21, "STA2*", "502", 0, 0, 270},
                                     {30, "BAW3", "503", 0, 0, 270},  {33, "BAW5", "512", (static_cast<double>(frame) - 400) * 0.19, 0, 0},
                                     {22, "STA6*", "513", 0, 0, 90},  {34, "BAW7", "513", 3, 0, 90}};
        // BAW4 is in the first 200 frames, five seconds, and then gone. Its stand must be empty at
        // the end although it was parked there.
        if (frame <= 200)
            shown.push_back({31, "BAW4", "511", 0, 0, 90});
        for (const Placed& a : shown)
            text += lf_line(lf_at(stands, a, frame));
    }
    const SimTrace trace = gf_parseSimTrace(text);
    using S = StandState;
    // The states come in the order of the stands in the file: 501, 502, 503, 511, 512, 513.
    EXPECT_EQ(gf_standStates(trace, stands),
              (std::vector<StandState>{S::staticAircraft, S::staticAircraft, S::liveAircraft, S::empty, S::empty, S::both}));

    // The texts of one row arrive out of order and must be joined from left to right by their x,
    // the first number: 5, 111 and 430 give stands, parked live, parked static. The paint and
    // control lines yield no row.
    const WindowCounts window = gf_parseWindowDump("paint\t12\n"
                                                   "text\tstatus\t642\t91\t#32CD32\tlive:   4\n"
                                                   "text\tstats\t85\t399\t#32CD32\t London Heathrow, wk=0\n"
                                                   "text\tstats\t5\t399\t#32CD32\tEGLL (LHR)\n"
                                                   "text\tstats\t111\t427\t#32CD32\tparked live:   2\n"
                                                   "text\tstats\t5\t427\t#32CD32\t# stands:   6\n"
                                                   "text\tstats\t430\t427\t#32CD32\tparked static:   3\n"
                                                   "control\t32771\tcheckbox\t748\t149\t12\t12\tenabled=1\n");
    EXPECT_EQ(window.rows, (std::vector<std::string>{"Traffic live:   4", "EGLL (LHR)   London Heathrow, wk=0",
                                                     "# stands:   6   parked live:   2   parked static:   3"}));
    // Refused are a dump with nothing but a fill line, an empty one, and one whose x is not a
    // number.
    EXPECT_THROW(gf_parseWindowDump("fill\ttitle\n"), std::runtime_error);
    EXPECT_THROW(gf_parseWindowDump(""), std::runtime_error);
    EXPECT_THROW(gf_parseWindowDump("paint\t1\ntext\tstats\tx\t399\t#32CD32\tEGLL\n"), std::runtime_error);

    TraceSvgOptions o;
    o.stands = &stands;
    o.window = &window;
    const std::string svg = gf_traceSvg(trace, o);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(svg.c_str())) << svg.substr(0, 300);
    // Each stand in the airport panel and in the stands panel; one of each state in the legend.
    EXPECT_EQ(doc.select_nodes("//circle[@fill='#8c564b']").size(), 2 * 2 + 1u);
    EXPECT_EQ(doc.select_nodes("//circle[@fill='#e377c2']").size(), 2 * 1 + 1u);
    EXPECT_EQ(doc.select_nodes("//circle[@fill='#ff0000']").size(), 2 * 1 + 1u);
    // The live ones are BAW3, BAW4, BAW5 and BAW7. BAW4 counts although it left, since the figure
    // covers the whole run and not its end.
    EXPECT_NE(svg.find("7 AI aircraft (4 live, 3 static)"), std::string::npos);
    // The four states add up to the six stands: 2 + 1 + 2 + 1. The bracketed 513 looks for a
    // stand's name as the whole text of an element.
    for (const char* shown : {"The trace at the end of the run: 6 stands", "   2  static aircraft", "   1  live aircraft parked",
                              "   2  empty", "   1  static and live (a fault)", "3 static aircraft created in the run, 4 live",
                              "# stands:   6   parked live:   2   parked static:   3", ">513<"})
        EXPECT_NE(svg.find(shown), std::string::npos) << shown;
}
