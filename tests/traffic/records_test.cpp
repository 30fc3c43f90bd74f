// Aircraft records: identity texts, callsign rules, category values.
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/geodesy.h"
#include "core/settings.h"
#include "trafficfixture.h"
#include "traffic/acrecord.h"
#include "traffic/states.h"

// Builds aircraft records by hand or from identity data and checks what they derive from it:
// fixed-width log texts, the airline prefix of a callsign, and the category and performance values
// of a type. It then moves a record into a new one, which keeps identity and livery but starts its
// placement afresh. The last test covers the enum names and the category switches, which live in
// global settings.
TEST_F(TrafficTest, LogTextsPadCallsignRegistrationRouteAndAirlineType) {
    AcRecord ac;
    ac.callsign = "DLH4AB";
    ac.registration = "D-AIZA";
    ac.airline = "DLH";
    ac.type = "A320";
    ac.origin = "EDDL";
    EXPECT_EQ(ac.aimoText(), "DLH A320");
    // An empty destination still takes three blanks after the arrow, and with both airports empty
    // the text is eight blanks, so the columns of a log line stay aligned.
    EXPECT_EQ(ac.routeText(), "EDDL->   ");
    EXPECT_EQ(ac.acText(), "DLH4AB   D-AIZA   EDDL->    DLH A320");
    EXPECT_EQ(ac.csRegAimoText(), "DLH4AB   D-AIZA DLH A320");
    ac.origin.clear();
    EXPECT_EQ(ac.routeText(), "        ");
    ac.registration.clear();
    EXPECT_EQ(ac.unmatchedText(), "DLH A320 ");
}

TEST_F(TrafficTest, ValidCallsignsAndAirlinePrefixes) {
    struct Case {
        const char* callsign;
        bool valid;
        const char* prefix;  // nullptr: none
    };
    // A prefix needs three letters followed directly by a digit: DLH4AB gives DLH, while DL1234,
    // DLH and DLHX12 give none although they are valid callsigns. Lower case is accepted and comes
    // back in upper case. Empty, nine-character and all-@ callsigns are invalid.
    const Case cases[] = {
        {"DLH4AB", true, "DLH"},   {"dlh12", true, "DLH"},       {"@@@@@@@@", false, nullptr},
        {"ABCDEFGHI", false, nullptr}, {"", false, nullptr},    {"DL1234", true, nullptr},
        {"DLH", true, nullptr},    {"N123AB", true, nullptr},    {"DLHX12", true, nullptr},
    };
    for (const Case& c : cases) {
        AcRecord ac;
        ac.callsign = c.callsign;
        EXPECT_EQ(ac.hasValidCallsign(), c.valid) << c.callsign;
        const auto prefix = gf_callsignAirlinePrefix(c.callsign);
        EXPECT_EQ(prefix.has_value(), c.prefix != nullptr) << c.callsign;
        if (c.prefix && prefix) {
            EXPECT_EQ(*prefix, c.prefix);
        }
        // The preset airline shows that a callsign without prefix leaves the field as it was.
        ac.airline = "OLD";
        EXPECT_EQ(ac.airlineFromCallsign(), c.prefix != nullptr);
        EXPECT_EQ(ac.airline, c.prefix ? c.prefix : "OLD");
    }
}

TEST_F(TrafficTest, RecordTakesCategoryAndPerformanceOfItsType) {
    AcData heavy;
    heavy.type = "B744";
    const AcRecord b744(heavy);
    EXPECT_EQ(b744.category, AcCategory::Heavy);
    EXPECT_DOUBLE_EQ(b744.halfSpan, 32.2 / 1852);
    EXPECT_EQ(b744.flareTicks, 450);
    EXPECT_EQ(b744.rotationTicks, 250);
    EXPECT_NEAR(b744.turnStep, 0.05 * DEG2RAD, 1e-15);
    // The pitches vary by at most 2.5 % and 5 % around the table's values.
    EXPECT_NEAR(b744.rotationPitch, -5 * DEG2RAD, 5 * DEG2RAD * 0.025 + 1e-12);
    // The tolerance is 0.625 degrees, so the climb pitch may lie between -13.125 and -11.875
    // degrees.
    EXPECT_NEAR(b744.climbPitch, -12.5 * DEG2RAD, 12.5 * DEG2RAD * 0.05 + 1e-12);

    AcData unknown;
    // A type without an entry gets the values of the Light category instead of failing.
    unknown.type = "ZZZ9";
    const AcRecord light(unknown);
    EXPECT_EQ(light.category, AcCategory::Light);
    EXPECT_EQ(light.flareTicks, 250);
    EXPECT_EQ(light.climbTicks, 200);
}

TEST_F(TrafficTest, CarriedOverRecordKeepsIdentityAndLiveryButNotPlacement) {
    AcData identity;
    identity.callsign = "BAW1";
    identity.type = "B744";
    AcRecord source(identity);
    source.hexid = 0x400001;
    source.liveryTitle = title("British 744");
    source.cargo = true;
    source.objectid = 77;
    source.standId = 4;
    source.spawnState = SpawnState::active;
    source.throttleIndex = 2;
    // The source is moved from, so only the new record may be read afterwards.
    const AcRecord moved = AcRecord::carriedOver(std::move(source));
    EXPECT_EQ(moved.callsign, "BAW1");
    EXPECT_EQ(moved.hexid, 0x400001u);
    EXPECT_EQ(moved.liveryTitle, "British 744");
    EXPECT_TRUE(moved.cargo);
    EXPECT_EQ(moved.category, AcCategory::Heavy);
    EXPECT_EQ(moved.objectid, 0u);
    EXPECT_EQ(moved.standId, 0);
    EXPECT_EQ(moved.spawnState, SpawnState::buffer);
    // The source's throttle index of 2 is dropped along with the placement.
    EXPECT_EQ(moved.throttleIndex, 5);
    EXPECT_EQ(moved.flapsIndex, 4);
}

TEST_F(TrafficTest, NamesAndEnabledCategories) {
    EXPECT_EQ(gf_spawnStateName(SpawnState::removingfromsim), "removingfromsim");
    EXPECT_EQ(gf_motionStateName(MotionState::birth), "birth");
    EXPECT_EQ(gf_categoryName(AcCategory::HighPerf), "HighPerf");
    EXPECT_THROW(gf_categoryName(static_cast<AcCategory>(6)), std::out_of_range);
    EXPECT_THROW(gf_spawnStateName(static_cast<SpawnState>(5)), std::out_of_range);
    EXPECT_THROW(gf_categoryValues(static_cast<AcCategory>(-1)), std::out_of_range);

    HIGH_PERF_AIRCRAFT.value = false;
    EXPECT_FALSE(gf_categoryEnabled(AcCategory::HighPerf));
    HIGH_PERF_AIRCRAFT.value = true;
    EXPECT_TRUE(gf_categoryEnabled(AcCategory::HighPerf));
    LIGHT_AIRCRAFT.value = false;
    EXPECT_FALSE(gf_categoryEnabled(AcCategory::Light));
    EXPECT_TRUE(gf_categoryEnabled(AcCategory::Heavy));
    // Unlike the name and value lookups, which throw on a bad category, this query answers false.
    EXPECT_FALSE(gf_categoryEnabled(static_cast<AcCategory>(9)));
}
