// The stands' schedules and the stand search: learned entries, stays across midnight,
// the recording of visits, the stand under a position, free stands for arriving and born aircraft,
// the stand learned for a live aircraft and the static aircraft the schedules offer.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/testsupport.h"
#include "common/workfolder.h"
#include "core/geodesy.h"
#include "core/settings.h"
#include "records/stand.h"
#include "scenery/parkairport.h"
#include "simlink/simlink.h"
#include "trafficfixture.h"
#include "traffic/merge.h"
#include "traffic/schedules.h"
#include "traffic/standlearning.h"
#include "traffic/standsearch.h"
#include "traffic/staticparking.h"
#include "traffic/tables.h"
#include "traffic/tick.h"
#include "traffic/userstand.h"

namespace {

// Drives the stands' schedules and the stand search on a small table of stands laid out around one
// fixed point. Visits and callsigns are written into a stand's entries, and the searches then read
// those entries to pick stands for live aircraft or static aircraft to show. All of it works on
// global tables, the stands, seen callsigns, live parked list and static stack, so the tests empty
// or reset them between steps. Week slots, made of a weekday and a half-hour, tie the learning and
// the searching together.
constexpr double kMetre = 1 / 1852.0;  // nm
const Lalo kP{50, 8};

// The point at a distance (metres) and bearing (degrees) from kP.
Lalo lf_at(double metres, double bearingDeg) {
    // The destination function takes the bearing in radians and the distance in feet, hence the
    // division by 0.3048: 100 m become about 328 ft.
    return gf_destinationPoint(kP, bearingDeg * DEG2RAD, metres / 0.3048);
}

// The weekday comes first here but second in gf_makeWeekSlot. Weekdays run from 1 for Monday to 7
// for Sunday and half-hours from 0 to 47, so lf_slot(1, 46) is Monday 23:00.
WeekSlot lf_slot(uint32_t weekday, uint32_t halfHour) { return gf_makeWeekSlot(halfHour, weekday); }

// Bit n stands for the half-hour n of the day, so {46, 47} marks 23:00 to midnight. The shifted
// one must be 64 bits wide, as half-hours go beyond bit 31.
uint64_t lf_hours(std::initializer_list<int> halfHours) {
    uint64_t bits = 0;
    for (const int h : halfHours)
        bits |= uint64_t{1} << h;
    return bits;
}

// By default this makes a hard entry; real = 0 makes a soft one. The source of 1 sets it apart
// from learned entries, which carry 0. The index must be the entry's position in the stand's list
// counted from 1, since 0 means set aside.
StandOption lf_entry(const std::string& airline, const std::string& type, const std::string& callsign,
                     int32_t day, uint64_t halfHours, int32_t index, int32_t real = 1) {
    StandOption option;
    option.airline = airline;
    option.type = type;
    option.callsign = callsign;
    option.day = day;
    option.halfHours = halfHours;
    option.index = index;
    option.real = real;
    option.source = 1;
    return option;
}

class StandsTest : public TrafficTest {
protected:
    // The base class prepares the shared state first; what follows resets the globals that these
    // tests change themselves.
    void SetUp() override {
        TrafficTest::SetUp();
        g_standChangeCount = 0;
        WEEK.value = false;
        HELICOPTERS.value = true;
        g_seenCallsigns.clear();
        g_liveParkedList.clear();
    }
    void TearDown() override {
        std::lock_guard lock(g_parkAirportMutex);
        g_parkAirports.clear();
        g_parkAirportIcao.clear();
        TrafficTest::TearDown();
    }
    // A stand at the position, numbered by its place in the table.
    static Stand& stand(const std::string& name, const Lalo& at, double radiusMetres, bool cargo = false,
                        bool ramp = false, bool heli = false) {
        // The tests keep the returned reference while they add further stands, so the table must
        // not move its elements when it grows.
        Stand& s = g_stands.emplace_back(name, std::vector<StandOption>{}, at.lat, at.lon, 0.0, radiusMetres, cargo,
                                         ramp, heli);
        // Taken after the insertion, so numbers start at 1 and stand n is g_stands[n - 1].
        s.number = static_cast<int32_t>(g_stands.size());
        return s;
    }
    static AcRecord aircraft(const std::string& callsign, const std::string& type, const std::string& registration,
                             const std::string& airline) {
        AcData identity;
        identity.callsign = callsign;
        identity.type = type;
        identity.registration = registration;
        identity.airline = airline;
        AcRecord record(std::move(identity));
        // Each aircraft made here has the same hexid. Arrivals are stored under it, so a test with
        // several aircraft at one stand must set its own.
        record.hexid = 0x3C0001;
        return record;
    }
    static void setParkAirport(const std::string& code) {
        std::lock_guard lock(g_parkAirportMutex);
        g_parkAirport.code = code;
        g_parkAirport.lat = kP.lat;
        g_parkAirport.lon = kP.lon;
        g_parkAirportIcao = code;
    }
};

}  // namespace

TEST_F(StandsTest, LearnedEntriesAndTheirCallsigns) {
    Stand& s = stand("A1", kP, 20);
    const AcRecord ewg = aircraft("EWG12_", "A320", "D-AIBA", "EWG");  // database: operated by DLH
    const WeekSlot monday10 = lf_slot(1, 10);
    // Without a registration text nothing is learned, which the pair reports as index 0 and false.
    EXPECT_EQ(addLearnedOption(s, ewg, true, monday10, ewg.callsign, ""), std::make_pair(0, false));
    EXPECT_EQ(addLearnedOption(s, ewg, true, monday10, ewg.callsign, "D-AIBA"), std::make_pair(1, true));
    // The same aircraft in the same slot is already in the entry, so nothing is added.
    EXPECT_EQ(addLearnedOption(s, ewg, true, monday10, ewg.callsign, "D-AIBA"), std::make_pair(0, false));
    ASSERT_EQ(s.options.size(), 1u);
    const StandOption& learned = s.options[0];
    // For EWG12_ the entry takes the operating airline from the database and drops the trailing
    // underscore of the callsign.
    EXPECT_EQ(learned.airline, "DLH");
    EXPECT_EQ(learned.type, "A320");
    EXPECT_EQ(learned.callsign, "EWG12");
    EXPECT_EQ(learned.halfHours, lf_hours({10}));
    EXPECT_EQ(learned.day, 1);
    EXPECT_EQ(learned.source, 0);
    EXPECT_EQ(learned.real, 1);

    const AcRecord baw = aircraft("BAW1", "B744", "G-BYGA", "BAW");  // unknown to the database
    // An airline the database does not know is taken from the record as it is. The false argument
    // ends up as real = 0, a soft entry.
    EXPECT_EQ(addLearnedOption(s, baw, false, lf_slot(2, 3), "", "G-BYGA"), std::make_pair(2, true));
    EXPECT_EQ(s.options[1].airline, "BAW");
    EXPECT_EQ(s.options[1].type, "B744");
    EXPECT_EQ(s.options[1].real, 0);
    // The index is the position: after an entry set aside at the end (index 0) the new entry gets
    // 3, not 2, which the renumbering of a re-park (1..n by position) gives the set-aside entry.
    s.options[1].index = 0;
    EXPECT_EQ(addLearnedOption(s, baw, false, lf_slot(2, 4), "", "G-BYGA").first, 3);
    // Half-hours end at 47, and this function passes the range error on to its caller.
    EXPECT_THROW(addLearnedOption(s, baw, false, lf_slot(2, 48), "", "G-BYGA"), std::out_of_range);

    recordOptionCallsign(s, 3, "BAW1_");
    EXPECT_EQ(s.options[2].callsign, "BAW1");  // an empty callsign is filled
    // The entry already holds EWG12, so a different callsign goes into the second field. Repeating
    // EWG12 or passing an empty text then changes nothing.
    recordOptionCallsign(s, 1, "DLH9_");
    recordOptionCallsign(s, 1, "EWG12");
    recordOptionCallsign(s, 1, "");
    EXPECT_EQ(s.options[0].callsign, "EWG12");
    EXPECT_EQ(s.options[0].callsign2, "DLH9");
}

TEST_F(StandsTest, StayAcrossMidnightIsMarkedInTheEntriesOfBothDays) {
    // The list starts with the slot's own half-hour and wraps from 0 to 47. It carries no weekday,
    // so the caller has to tell the two days apart.
    EXPECT_EQ(lf_slotsBack(lf_slot(1, 1), 4), (std::vector<int32_t>{1, 0, 47, 46}));
    Stand& s = stand("A1", kP, 20);
    s.options = {lf_entry("DLH", "A320", "", 7, 0, 1), lf_entry("DLH", "A320", "", 1, 0, 2)};
    // The last two arguments are entry indexes, the arrival day's first. Of the half-hours 1, 0,
    // 47 and 46, the two before midnight go to Sunday's entry and 0 goes to Monday's.
    markStay(s, lf_slot(1, 1), "DLH1_", 4, 1, 2);
    EXPECT_EQ(s.options[0].halfHours, lf_hours({46, 47}));
    EXPECT_EQ(s.options[1].halfHours, lf_hours({0}));  // the slot's own half-hour is not marked
    EXPECT_EQ(s.options[0].callsign, "DLH1");
    EXPECT_EQ(s.options[1].callsign, "DLH1");

    // 48 does not fit into the bitset; the exception is caught inside, logged and turned into
    // false.
    std::vector<int32_t> halfHours{5, 48};
    EXPECT_FALSE(updateOptions(s, halfHours, 2));
    EXPECT_TRUE(log.contains("===> updateOptions exception:invalid bitset position"));
    // Filled again, because the failed call may have changed the list.
    halfHours = {5};
    EXPECT_FALSE(updateOptions(s, halfHours, 9));
    EXPECT_EQ(halfHours, std::vector<int32_t>{5});  // no entry: the list stays
}

TEST_F(StandsTest, VisitsAreRecordedAndStaysExtendedFromTheArrival) {
    struct Case {
        const char* name;
        const char* type;
        bool freighter;
        WeekSlot arrival, leaving;
        // A gap between arrival and leaving is filled only if it is short enough for the aircraft:
        // 3 half-hours for an A320, 7 for a B744, 11 for a freighter. The A320 that leaves after 7
        // gets two separate entries, for 20 and for 27. Past midnight the stay is split by day.
        std::vector<std::pair<int32_t, uint64_t>> entries;  // day and half-hours of the learned entries
    } cases[] = {
        {"leaves 3 half-hours later", "A320", false, lf_slot(1, 20), lf_slot(1, 23),
         {{1, lf_hours({20, 21, 22, 23})}}},
        {"a medium aircraft 7 half-hours later", "A320", false, lf_slot(1, 20), lf_slot(1, 27),
         {{1, lf_hours({20})}, {1, lf_hours({27})}}},
        {"a heavy 7 half-hours later", "B744", false, lf_slot(1, 20), lf_slot(1, 27),
         {{1, lf_hours({20, 21, 22, 23, 24, 25, 26, 27})}}},
        {"a freighter 11 half-hours later", "A320", true, lf_slot(1, 20), lf_slot(1, 31),
         {{1, lf_hours({20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31})}}},
        {"across midnight", "A320", false, lf_slot(1, 46), lf_slot(2, 1),
         {{1, lf_hours({46, 47})}, {2, lf_hours({0, 1})}}},
        {"leaves in its arrival's half-hour", "A320", false, lf_slot(3, 8), lf_slot(3, 8), {{3, lf_hours({8})}}},
    };
    for (const Case& c : cases) {
        g_stands.clear();
        Stand& s = stand("A1", kP, 30);
        // With no registration given, the callsign takes its place in the entry's reg field.
        AcRecord ac = aircraft("DLH1", c.type, "", "DLH");  // learned under its callsign
        ac.cargo = c.freighter;
        EXPECT_TRUE(lt_addStandOption(1, ac, true, false, c.arrival, false)) << c.name;
        // The arrival is remembered under the hexid until the leaving call, which uses it to
        // extend the stay and then removes it.
        EXPECT_EQ(s.realArrivals.at(ac.hexid).slot, c.arrival) << c.name;
        EXPECT_TRUE(lt_addStandOption(1, ac, true, false, c.leaving, true)) << c.name;
        std::vector<std::pair<int32_t, uint64_t>> entries;
        for (const StandOption& option : s.options) {
            EXPECT_EQ(option.reg, "DLH1") << c.name;
            entries.emplace_back(option.day, option.halfHours);
        }
        EXPECT_EQ(entries, c.entries) << c.name;
        EXPECT_TRUE(s.realArrivals.empty()) << c.name;
    }

    // The airport's own schedule places the aircraft here at 10 to 14: nothing else is learned.
    g_stands.clear();
    // The visits above have raised the counter, and the check below needs the count of this part
    // alone.
    g_standChangeCount = 0;
    Stand& s = stand("A1", kP, 30);
    StandOption file = lf_entry("DLH", "A320", "DLH1", 1, lf_hours({10, 11, 12, 13, 14}), 1);
    file.reg = "D-AIZA";
    s.options = {file};
    const AcRecord ac = aircraft("DLH1", "A320", "D-AIZA", "DLH");
    // Half-hour 20 lies outside the 10 to 14 of the airport's schedule, so the visit is refused.
    // At 12 it agrees with the schedule and is learned as an entry of its own, holding only that
    // half-hour.
    EXPECT_FALSE(lt_addStandOption(1, ac, true, false, lf_slot(1, 20), false));
    EXPECT_EQ(s.options.size(), 1u);
    EXPECT_TRUE(lt_addStandOption(1, ac, true, false, lf_slot(1, 12), false));
    EXPECT_TRUE(lt_addStandOption(1, ac, true, false, lf_slot(1, 12), false));  // the same again counts too
    ASSERT_EQ(s.options.size(), 2u);
    EXPECT_EQ(s.options[1].halfHours, lf_hours({12}));
    // Both accepted calls count as changes, although the second added no entry.
    EXPECT_EQ(g_standChangeCount, 2);
    EXPECT_FALSE(lt_addStandOption(2, ac, true, false, lf_slot(1, 12), false));  // no such stand
    // An aircraft with neither callsign nor registration cannot be identified in an entry, so it
    // is not learned.
    EXPECT_FALSE(lt_addStandOption(1, aircraft("", "A320", "", "DLH"), true, false, lf_slot(1, 12), false));
    EXPECT_FALSE(lt_addStandOption(1, ac, true, false, lf_slot(1, 48), false));
    EXPECT_TRUE(log.contains("===> lt_addStandOption: hh_now: 48, invalid bitset position"));
}

TEST_F(StandsTest, StandNameAtTheNearestStandWithin55Metres) {
    // A stand name is given only while the user is on the ground.
    g_userOnGround = true;
    EXPECT_EQ(gf_standNameAt(kP), "");  // no stands
    // The farther stand comes first in the table, so taking the first one within reach would give
    // the wrong name.
    stand("FAR", lf_at(50, 0), 20);
    stand("NEAR", lf_at(30, 90), 20);
    EXPECT_EQ(gf_standNameAt(kP), "NEAR");
    g_userOnGround = false;
    EXPECT_EQ(gf_standNameAt(kP), "");
    g_userOnGround = true;
    // Seen from 106 m south of kP, NEAR is about 110 m away and FAR 156 m, both out of reach.
    EXPECT_EQ(gf_standNameAt(lf_at(106, 180)), "");  // FAR lies 56 m beyond it

    // A new stand table is not answered from the names of the old one.
    EXPECT_EQ(gf_standNameAt(kP), "NEAR");
    gf_resetTrafficManager();
    stand("NEW", kP, 20);
    EXPECT_EQ(gf_standNameAt(kP), "NEW");
}

TEST_F(StandsTest, FreeStandFitsTheAircraftOrIsEnlargedWhenItIsVeryNear) {
    struct Case {
        const char* name;
        // The case table is in metres, while records and stands hold their sizes in nautical
        // miles; kMetre converts between them.
        double metres, radius, halfSpan;
        AcCategory category;
        bool heli, held;
        bool found;
        // A half span of 18 m does not fit a radius of 15 m. At 12 m distance the stand grows to
        // 17 m, one metre less than the half span; at 25 m it stays as it is and is not offered.
        double radiusAfter;  // metres
    } cases[] = {
        {"fits, 40 m away", 40, 20, 17.9, AcCategory::Large, false, false, true, 20},
        {"beyond the search radius", 60, 20, 17.9, AcCategory::Large, false, false, false, 20},
        {"held by a live aircraft", 10, 20, 17.9, AcCategory::Large, false, true, false, 20},
        {"too small, 12 m away: enlarged", 12, 15, 18, AcCategory::Large, false, false, true, 17},
        {"too small, 25 m away", 25, 15, 18, AcCategory::Large, false, false, false, 15},
        {"a helicopter on an apron stand", 10, 20, 5, AcCategory::Rotorcraft, false, false, false, 20},
        {"a helicopter on a helipad", 10, 20, 5, AcCategory::Rotorcraft, true, false, true, 20},
        {"an aeroplane on a helipad", 10, 20, 17.9, AcCategory::Large, true, false, false, 20},
    };
    for (const Case& c : cases) {
        g_stands.clear();
        g_standChangeCount = 0;
        Stand& s = stand("A1", lf_at(c.metres, 45), c.radius, false, false, c.heli);
        s.liveReserved = c.held;
        AcRecord ac = aircraft("DLH1", "A320", "", "DLH");
        // Half span and category are overwritten after construction, so one A320 record can stand
        // for the other kinds of aircraft.
        ac.halfSpan = c.halfSpan * kMetre;
        ac.category = c.category;
        const auto found = findFreeStand(kP, ac, 55 * kMetre, false);
        EXPECT_EQ(found != g_stands.end(), c.found) << c.name;
        EXPECT_NEAR(s.radius / kMetre, c.radiusAfter, 1e-9) << c.name;
        const bool enlarged = c.radiusAfter != c.radius;
        EXPECT_EQ(s.radiusChanged, enlarged) << c.name;
        // Enlarging is a lasting change to the stand table and is counted like a learned entry;
        // merely finding a stand changes nothing.
        EXPECT_EQ(g_standChangeCount, enlarged ? 1 : 0) << c.name;
    }

    // The nearest stand decides: a helicopter gets none when an apron stand is nearer than the helipad.
    g_stands.clear();
    stand("H1", lf_at(30, 0), 20, false, false, true);
    stand("A1", lf_at(10, 90), 20);
    AcRecord heli = aircraft("CHX1", "EC35", "", "CHX");
    heli.halfSpan = 5 * kMetre;
    EXPECT_EQ(findFreeStand(kP, heli, 55 * kMetre, false), g_stands.end());

    // The airline search: a stand within 85 m whose schedule names the aircraft.
    g_stands.clear();
    Stand& named = stand("B7", lf_at(70, 0), 20);
    // The entry has no half-hours at all: the airline search matches by the names in the schedule,
    // whatever the time.
    named.options = {lf_entry("", "", "DLH1", 2, 0, 1)};
    const AcRecord dlh = aircraft("DLH1", "A320", "", "DLH");
    EXPECT_EQ(findFreeStand(kP, dlh, 55 * kMetre, false), g_stands.end());
    // At 70 m the stand is outside the 55 m passed in. The last argument turns on the wider
    // search, which reaches it.
    EXPECT_EQ(findFreeStand(kP, dlh, 55 * kMetre, true), g_stands.begin());
    named.options[0].real = 0;  // soft entries name nobody
    EXPECT_EQ(findFreeStand(kP, dlh, 55 * kMetre, true), g_stands.end());
}

TEST_F(StandsTest, LiveAircraftIsLearnedForAStandOfItsKind) {
    setParkAirport("KJFK");  // gates before ramps, always
    const WeekSlot slot = lf_slot(3, 10);
    auto lt_standFor = [&](const AcRecord& ac) {
        // The false argument switches off the second try with the next half-hour.
        const Stand* s = lf_chooseStandForLive(slot, ac, false);
        return s ? s->name : std::string("none");
    };
    // The four stands are equally far from the airport's position, so the kind of stand has to
    // decide.
    stand("GATE", lf_at(100, 0), 20);
    stand("RAMP", lf_at(100, 90), 20, false, true);
    stand("CARGO", lf_at(100, 180), 20, true);
    stand("HELI", lf_at(100, 270), 10, false, false, true);
    AcRecord freighter = aircraft("BOX1", "A320", "", "BOX");
    freighter.cargo = true;
    EXPECT_EQ(lt_standFor(aircraft("DLH1", "A320", "", "DLH")), "GATE");
    EXPECT_EQ(lt_standFor(aircraft("PVT1", "A320", "", "PVT")), "RAMP");
    // An aircraft without an airline goes to the ramp, as does the one with the airline PVT.
    EXPECT_EQ(lt_standFor(aircraft("N172", "C172", "", "")), "RAMP");
    EXPECT_EQ(lt_standFor(aircraft("CHX1", "EC35", "", "CHX")), "HELI");
    EXPECT_EQ(lt_standFor(freighter), "CARGO");

    // Of equally fitting stands the one whose schedule names the aircraft comes first; a stand with
    // an aircraft due now is never chosen.
    Stand& gate2 = stand("GATE2", lf_at(200, 0), 20);
    // The entry is for weekday 5 and the search for weekday 3, so it names the airline without
    // occupying the stand now.
    gate2.options = {lf_entry("DLH", "A320", "", 5, lf_hours({10}), 1)};
    // Repeated, because a choice at random between the two gates could hit GATE2 in a single try.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(lt_standFor(aircraft("DLH1", "A320", "", "DLH")), "GATE2");
    gate2.options[0].day = 3;  // due now
    EXPECT_EQ(lt_standFor(aircraft("DLH1", "A320", "", "DLH")), "GATE");

    // All stands of a small airport booked now: the next half-hour is tried once.
    for (Stand& s : g_stands)
        s.options = {lf_entry("XXX", "B744", "", 3, lf_hours({10}), 1)};
    // Half-hour 10 is booked on each stand, but 11 is free. The next half-hour is tried because
    // the last argument is true; without it the result is none.
    const Stand* next = lf_chooseStandForLive(slot, aircraft("DLH1", "A320", "", "DLH"), true);
    ASSERT_NE(next, nullptr);
    // Either gate will do, so only the first four letters are compared.
    EXPECT_EQ(next->name.substr(0, 4), "GATE");
    EXPECT_EQ(lt_standFor(aircraft("DLH1", "A320", "", "DLH")), "none");
    for (Stand& s : g_stands)
        s.options[0].halfHours = lf_hours({10, 11});
    // With 10 and 11 both booked the search gives up and does not go on to 12.
    EXPECT_EQ(lf_chooseStandForLive(slot, aircraft("DLH1", "A320", "", "DLH"), true), nullptr);
}

TEST_F(StandsTest, StaticChoicesLookBackAcrossMidnight) {
    // Monday half-hour 46 is 3 half-hours before Tuesday half-hour 1.
    Stand& a1 = stand("A1", lf_at(0, 0), 30);
    // Neighbours are given by stand number, so this is A2.
    a1.neighbours = {2};
    StandOption due = lf_entry("BAW", "A320", "BAW1", 1, lf_hours({45, 46, 47}), 1);
    due.callsign2 = "BAW2";
    due.reg = "G-EUPA";
    StandOption soft = lf_entry("EZY", "A320", "EZY9", 1, lf_hours({46}), 2, 0);
    StandOption tuesday = lf_entry("BAW", "A320", "BAW2", 2, lf_hours({0, 1, 2}), 3);
    a1.options = {due, soft, tuesday};
    Stand& a2 = stand("A2", lf_at(40, 90), 30);  // a neighbour: excluded once A1 is chosen
    a2.options = {lf_entry("DLH", "A320", "DLH5", 1, lf_hours({46}), 1)};
    Stand& a3 = stand("A3", lf_at(300, 90), 30);  // its aircraft flies live
    a3.options = {lf_entry("EZY", "A320", "EZY5", 1, lf_hours({46}), 1)};
    // The seen callsign carries a trailing underscore and still matches the entry's EZY5.
    g_seenCallsigns = {"EZY5_"};
    Stand& a4 = stand("A4", lf_at(600, 90), 30);  // a jumbo next to a parked static aircraft
    a4.neighbours = {5};
    a4.options = {lf_entry("DLH", "B744", "DLH7", 1, lf_hours({46}), 1)};
    stand("A5", lf_at(630, 90), 30);
    // Placed on stand 5, the neighbour of A4, and given that stand's position, 30 m from A4, so
    // that the B744 finds too little room.
    StaticAc& next = addStatic(1, "AUA1*", SpawnState::active, 5);
    next.standLat = g_stands[4].latitude;
    next.standLon = g_stands[4].longitude;

    // The second argument selects the pass, 1 for hard entries and 0 for soft ones; the third is
    // how many half-hours to look back, here from Tuesday 1 to Monday 46.
    lf_searchStands(lf_slot(2, 1), 1, 3, g_staticStack);
    ASSERT_EQ(g_staticStack.size(), 1u);
    const StaticChoice& choice = g_staticStack[0];
    EXPECT_EQ(choice.standNumber, 1);
    EXPECT_EQ(choice.halfHoursParked, 3);
    EXPECT_EQ(choice.kind, 1);
    EXPECT_EQ(choice.ptHexid, 0u);
    EXPECT_EQ(choice.callsign, "BAW1");
    EXPECT_EQ(choice.callsign2, "BAW2");
    EXPECT_EQ(choice.registration, "G-EUPA");
    EXPECT_TRUE(choice.stays);  // Tuesday's entry holds half-hour 2
    EXPECT_TRUE(a1.staticChosen);
    EXPECT_TRUE(a2.excluded);
    EXPECT_FALSE(a2.staticChosen);
    EXPECT_EQ(a3.options[0].index, 0);  // set aside
    EXPECT_FALSE(a4.staticChosen);

    // The soft pass takes the soft entry only; a chosen stand is not chosen again.
    for (Stand& s : g_stands)
        s.staticChosen = s.excluded = false;
    a1.options[0].index = 0;
    g_staticStack.clear();
    lf_searchStands(lf_slot(2, 1), 0, 3, g_staticStack);
    ASSERT_EQ(g_staticStack.size(), 1u);
    EXPECT_EQ(g_staticStack[0].callsign, "EZY9");
    EXPECT_TRUE(g_staticStack[0].stays);  // no second callsign
    // A1 is still marked as chosen from the pass before, so the stack does not grow.
    lf_searchStands(lf_slot(2, 1), 2, 3, g_staticStack);
    EXPECT_EQ(g_staticStack.size(), 1u);
    g_staticStack.clear();
}

TEST_F(StandsTest, EntryOfAnAircraftShownElsewhereIsNotOffered) {
    const StandOption entry = [] {
        StandOption e = lf_entry("BAW", "A320", "BAW1", 1, 0, 1);
        e.callsign2 = "BAW2";
        e.reg = "G-EUPA";
        return e;
    }();
    EXPECT_FALSE(lf_optionAircraftElsewhere(entry));
    // The second callsign is enough for a match: the aircraft may already fly its outbound leg.
    g_seenCallsigns = {"BAW2"};
    EXPECT_TRUE(lf_optionAircraftElsewhere(entry));
    g_seenCallsigns.clear();
    g_liveParkedList = {LiveParked{"BAW1", 0, 3, 10}};
    EXPECT_TRUE(lf_optionAircraftElsewhere(entry));
    g_liveParkedList.clear();
    // Static callsigns end in an asterisk, which is ignored in the comparison with the entry's
    // BAW2.
    StaticAc& fromParkedTraffic = addStatic(1, "BAW2*", SpawnState::active);
    fromParkedTraffic.kind = 0;
    EXPECT_TRUE(lf_optionAircraftElsewhere(entry));
    fromParkedTraffic.callsign = "AUA7*";
    EXPECT_FALSE(lf_optionAircraftElsewhere(entry));
    // The callsign AUA7 does not match, so the registration alone identifies the aircraft here.
    fromParkedTraffic.registration = "G-EUPA";
    EXPECT_TRUE(lf_optionAircraftElsewhere(entry));
    g_staticAcs.clear();

    // Empty texts name no aircraft: a static aircraft without coupled callsign or registration
    // does not stand for every entry without second callsign or registration.
    addStatic(1, "DLH3*", SpawnState::active).coupledCallsign1.clear();
    StandOption bare = lf_entry("DLH", "A320", "DLH4", 1, 0, 1);
    EXPECT_FALSE(lf_optionAircraftElsewhere(bare));
    // A choice with all its texts empty must not match the entry, whose second callsign and
    // registration are empty too.
    g_staticStack.push_back(StaticChoice{});
    EXPECT_FALSE(lf_optionAircraftElsewhere(bare));
    g_staticStack.back().callsign = "DLH4";
    EXPECT_TRUE(lf_optionAircraftElsewhere(bare));
    g_staticStack.clear();
}

TEST_F(StandsTest, UserStandIsReservedInTheParkAirportList) {
    qlbytest::WorkFolder work;
    // The fixture was set up before the work folder existed, so the base set-up runs once more
    // with the folder in place.
    TrafficTest::SetUp();
    const std::filesystem::path list = work.path() / "airports" / "my_park_airports.txt";
    std::filesystem::create_directories(list.parent_path());
    setParkAirport("EDDL");
    {
        // The lock is limited to this block, so it is released before gf_updateUserStand runs.
        std::lock_guard lock(g_parkAirportMutex);
        g_parkAirports = {ParkAirport{"EDDL", "A1", 51.28, 6.77, 0}, ParkAirport{"EHAM", "", 52.31, 4.76, 0}};
    }
    {
        std::lock_guard lock(g_simConnectMutex);
        g_userAcData.latitude = kP.lat;
        g_userAcData.longitude = kP.lon;
    }
    g_userOnGround = true;
    g_userOnGroundKnown = true;
    UserAcData user{};
    // A ground speed of 1 still counts as standing; the 3 used further down counts as moving.
    user.groundSpeed = 1;
    gf_setUserAcSnapshot(user);
    stand("A1", lf_at(200, 0), 20);
    stand("B 2", lf_at(5, 0), 20);
    // The list holds two lines for EDDL, one with a stand and one without. Both give way to the
    // single new line, while XXXX,1,2 is kept as text.
    qlbytest::writeFile(list, "LFPG\r\nEDDL,A1\r\nEDDL\r\nXXXX,1,2\r\n");
    gf_updateUserStand();
    // The entry takes the place of the lines of its code; the other lines stay, sorted.
    EXPECT_EQ(qlbytest::readFile(list), "EDDL,B 2\r\nLFPG\r\nXXXX,1,2\r\n");

    // A stand name that would break the line is never written.
    g_stands.back().name = "B2,EGLL";
    // The user has not moved, so without clearing the cache the old name would be answered and the
    // new one never examined.
    gf_clearStandNameCache();
    gf_updateUserStand();
    EXPECT_EQ(qlbytest::readFile(list), "EDDL,B 2\r\nLFPG\r\nXXXX,1,2\r\n");
    EXPECT_NE(work.log().find("===> gf_updateUserStand: the stand name holds a comma or a control character, not reserved"),
              std::string::npos);
    // A line break in the name would start a second line in the file, which would then read as an
    // entry for another airport.
    g_stands.back().name = "B3\r\nEGLL";
    gf_clearStandNameCache();
    gf_updateUserStand();
    // The list in memory keeps the last good stand as well, not just the file.
    EXPECT_EQ(g_parkAirports.front().reservedStand, "B 2");

    // Moving, or at another park airport: nothing changes.
    g_stands.back().name = "C3";
    gf_clearStandNameCache();
    user.groundSpeed = 3;
    gf_setUserAcSnapshot(user);
    gf_updateUserStand();
    setParkAirport("EHAM");
    // The aircraft stands again, so it is not its speed that keeps the list unchanged in this
    // second call.
    user.groundSpeed = 0;
    gf_setUserAcSnapshot(user);
    gf_updateUserStand();
    EXPECT_EQ(qlbytest::readFile(list), "EDDL,B 2\r\nLFPG\r\nXXXX,1,2\r\n");
}
