// The quality factor of a stand table and the fake traffic by kind of stand and ICAO letter.
#include "common/workfolder.h"
#include "core/timetexts.h"
#include "liveries/dbase.h"
#include "scenery/apffile.h"
#include "scenery/qualityfactor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include <gsl/gsl>

namespace {

constexpr double M = 1.0 / 1852;  // one metre in nm

// The radius is in metres and all kind flags are off. A test that needs a radius in nautical miles
// or a special kind of stand changes the field afterwards.
Stand lf_stand(double radiusMetres, std::vector<StandOption> options = {})
{
    return Stand("S", std::move(options), 51, 0, 0, radiusMetres, false, false, false);
}

// The index defaults to 1 because an entry with index 0 counts as set aside and adds nothing to
// the score.
StandOption lf_entry(int real, int day, uint64_t hours, int index = 1)
{
    StandOption o;
    o.real = real;
    o.day = day;
    o.halfHours = hours;
    o.index = index;
    return o;
}

// Both ends are included: lf_range(10, 12) sets bits 10, 11 and 12, which is 7168. The shifted 1
// has 64 bits because half-hours go up to 47, beyond a 32-bit int.
uint64_t lf_range(int from, int to)
{
    uint64_t set = 0;
    for (int h = from; h <= to; ++h)
        set |= uint64_t{1} << h;
    return set;
}

}  // namespace

// The result packs a real and a soft factor into one number. With real entries it reads as the
// plain factor, a purely soft table needs gf_packQualityFactor to state it, and -1 means there was
// no entry to judge.
TEST(QualityFactor, ScoresOfTheSchedules)
{
    struct Case {
        const char* what;
        std::vector<Stand> stands;
        int64_t packed;
    };
    StandOption fake = lf_entry(0, 1, 1);
    fake.fake = true;
    // 210 entries are 30 for each weekday, each covering all 48 half-hours, so that the upper
    // limit of 100 applies.
    std::vector<StandOption> full;
    for (int i = 0; i < 210; ++i)
        full.push_back(lf_entry(1, 1 + i % 7, lf_range(0, 47), i + 1));
    // The radius is set directly because 8 is meant in nautical miles, while the constructor takes
    // metres.
    Stand large = lf_stand(0, {lf_entry(1, 3, 1)});
    large.radius = 8;
    // In the case of two entries, 10 to 12 and 11 to 13 make six slots but four different
    // half-hours, since 11 and 12 are shared. An entry set aside gives 0 and not -1: the table has
    // an entry, it just earns nothing.
    const Case cases[] = {
        {"no table", {}, -1},
        {"no entry", {lf_stand(20), lf_stand(30)}, -1},
        {"only a fake entry", {lf_stand(20, {fake})}, -1},
        {"one real entry", {lf_stand(20, {lf_entry(1, 1, 1u << 9)})}, 63},
        {"beside a stand without entries", {lf_stand(20, {lf_entry(1, 1, 1u << 9)}), lf_stand(20)}, 32},
        {"only soft entries", {lf_stand(20, {lf_entry(0, 1, 1u << 9)})}, gf_packQualityFactor(0, 63)},
        // n 2, days 1, halves 4, slots 6: 10202 x 0.00625 = 63.8
        {"two entries of one day", {lf_stand(20, {lf_entry(1, 2, lf_range(10, 12)), lf_entry(1, 2, lf_range(11, 13), 2)})}, 64},
        {"entries set aside count for nothing", {lf_stand(20, {lf_entry(1, 1, 1, 0)})}, 0},
        // five half-hours: 10092.5 (no day) x 0.00625 = 63.1, one day more 63.7
        {"a day outside 1..7 counts for no day", {lf_stand(20, {lf_entry(1, 9, lf_range(0, 4))})}, 63},
        {"a day of the week counts", {lf_stand(20, {lf_entry(1, 7, lf_range(0, 4))})}, 64},
        {"the top is 100", {lf_stand(20, full)}, 100},
        // 10134.5 x 1.5 / (1.5 + 0.3) x 0.00625 = 52.8
        {"a stand above 7 nm weighs 1.5", {large, lf_stand(20)}, 53},
        {"the fake entry is left out", {lf_stand(20, {lf_entry(1, 1, 1u << 9), fake})}, 63},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(gf_qualityFactor(c.stands), c.packed);
    }
}

// The choice among fitting types can vary, so each case lists the allowed pairs of airline and
// type and the entry has to be one of them.
TEST(FakeTraffic, ByKindOfStandAndIcaoLetter)
{
    qlbytest::WorkFolder work;
    gf_clearDbase();
    // With 30 m as the half span of the remaining types, just the four types named below can pass
    // the size test on the small stands.
    g_categoryHalfWingspans.fill(30 * M);  // types not named below fit no small stand
    for (const char* type : {"A320", "B738", "B752", "C172"})
        g_halfWingspans[type] = type[0] == 'C' ? 5.5 * M : 18 * M;

    struct Case {
        const char* icao;
        Stand stand;
        std::set<std::string> pairs;  // "airline type"; empty: nothing fits
    };
    Stand heli = lf_stand(0);
    heli.heli = true;
    Stand cargo = lf_stand(20);
    cargo.cargo = true;
    Stand ramp = lf_stand(6);
    ramp.ramp = true;
    // CYYZ shows a letter whose list has no type that fits a 20 m stand. SBGR and the empty code
    // fall back to ZZZ B738, which is given even on a 60 m stand.
    const Case cases[] = {
        {"EGLL", lf_stand(20), {"SAS A320", "EZY A320", "RYR B738", "DLH A320", "KLM B738"}},
        {"EGLL", lf_stand(60), {}},
        {"KJFK", lf_stand(20), {"FFT A320", "UAL B738", "AAL B738"}},
        {"CYYZ", lf_stand(20), {}},
        {"ZBAA", lf_stand(20), {"CSA A320"}},
        {"RJTT", lf_stand(20), {"JAL B738"}},
        {"SBGR", lf_stand(60), {"ZZZ B738"}},
        {"", lf_stand(60), {"ZZZ B738"}},
        {"EGLL", heli, {"PVT EC35"}},
        {"EGLL", cargo, {"FDX B752"}},
        {"EGLL", ramp, {"PVT C172"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.icao) + " " + (c.pairs.empty() ? "nothing" : *c.pairs.begin()));
        // Index 4 on the entry already there makes the new one's index 5, so the numbering follows
        // the existing entries.
        StandOption existing = lf_entry(1, 1, 1, 4);
        // The 60 m stand comes first so that it takes FAKE1 where the fallback applies and leaves
        // that number free where nothing fits.
        std::vector<Stand> stands{lf_stand(60), c.stand};
        stands[1].options.push_back(existing);
        // The time is read before and after the call because a half-hour can end in between; an
        // entry that matches either reading is right.
        const WeekSlot before = gf_weekSlotNow();
        lf_addFakeTraffic(c.icao, stands);
        const WeekSlot after = gf_weekSlotNow();
        // These are the first letters in the table that have a list of their own. An empty code is
        // turned into '-', which is not among them.
        const bool listed = std::string_view("CEKRZ").find(c.icao[0] ? c.icao[0] : '-') != std::string_view::npos;
        EXPECT_EQ(stands[0].options.empty(), listed) << "a 60 m stand fits no type of the lists, ZZZ B738 has no fit test";
        if (c.pairs.empty()) {
            EXPECT_EQ(stands[1].options.size(), 1u);
            continue;
        }
        ASSERT_EQ(stands[1].options.size(), 2u);
        const StandOption& f = stands[1].options[1];
        EXPECT_TRUE(c.pairs.count(f.airline + " " + f.type)) << f.airline << " " << f.type;
        const int number = stands[0].options.empty() ? 1 : 2;
        EXPECT_EQ(f.callsign, "FAKE" + std::to_string(number)) << "a stand without a fit uses up no number";
        EXPECT_EQ(f.reg, "REGFAKE" + std::to_string(number));
        EXPECT_EQ(f.callsign2, "");
        EXPECT_EQ(f.index, 5);
        EXPECT_EQ(f.source, 1);
        EXPECT_EQ(f.real, 0);
        EXPECT_TRUE(f.fake);
        const bool now = (f.day == static_cast<int>(gf_slotWeekday(before)) && f.halfHours == uint64_t{1} << gf_slotHalfHour(before)) ||
                         (f.day == static_cast<int>(gf_slotWeekday(after)) && f.halfHours == uint64_t{1} << gf_slotHalfHour(after));
        EXPECT_TRUE(now) << "the current weekday and half-hour";
    }
    gf_clearDbase();
}

TEST(FakeTraffic, TheSizeTestOfAStand)
{
    struct Case {
        double halfSpan, radius;  // metres
        bool fits;
    };
    // The lower limit is the half span less 1.8 m: 18 - 1.8 = 16.2, between 16.15 and 16.25. The
    // upper one adds half a step: 18 + 10.5 = 28.5, and 10 + 7 = 17. At the change of step, 17.8
    // still adds 7 (24.8) and 17.9 adds 10.5 (28.4).
    const Case cases[] = {
        {18, 16.25, true},  {18, 16.15, false},  // at most 1.8 m larger than the stand
        {18, 28.4, true},   {18, 28.6, false},   // under half a step of 21 m too large
        {10, 16.9, true},   {10, 17.1, false},   // a step of 14 m up to a half span of 17.8 m
        {17.8, 24.7, true}, {17.9, 28.3, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fitsSize(lf_stand(c.radius), c.halfSpan * M), c.fits) << c.halfSpan << " in " << c.radius;
    // A radius that is not a number has no integer step. The checked conversion throws instead of
    // giving an arbitrary answer.
    Stand broken = lf_stand(20);
    broken.radius = std::nan("");
    EXPECT_THROW(fitsSize(broken, 18 * M), gsl::narrowing_error);
}
