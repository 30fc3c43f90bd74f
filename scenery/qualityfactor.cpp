/*
 * Rates how well the stands' schedules are filled, and puts one made-up entry on stands that have
 * a fitting aircraft. For the rating, each stand's entries are summed separately as soft and real,
 * scored, weighted by the stand's radius and averaged over all stands into two values of 0 to 100.
 * For the made-up traffic, the stand's kind or the first letter of the airport code selects a list
 * of airline and type pairs, from which one that fits is drawn. The fake flag links the two: the
 * rating skips flagged entries, so it is the same before and after they are added.
 */
#include "scenery/qualityfactor.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "core/helpers.h"
#include "core/timetexts.h"
#include "liveries/dbase.h"
#include "scenery/apffile.h"

namespace {

using Pair = std::pair<const char*, const char*>;  // airline, type

// Used without a size test, as is OTHER_PAIR, so a helipad always has a candidate.
constexpr Pair HELIPAD_PAIR{"PVT", "EC35"};
constexpr std::array CARGO_PAIRS{Pair{"FDX", "C208"}, Pair{"FDX", "B752"}, Pair{"FDX", "B763"}, Pair{"UPS", "A306"},
                                 Pair{"DHK", "B763"}};
// Types only; lf_candidates gives each of them the airline "PVT".
constexpr std::array RAMP_TYPES{"C172", "C206", "P28A", "PC12", "C550", "TBM9", "LJ25", "GLF6", "FA6X", "FA8X",
                                "GLF4", "GLF5", "LJ60", "DHC7", "DH8A", "DH8C", "E550", "CL30", "GA6C"};
constexpr std::array C_PAIRS{Pair{"ACA", "B789"}, Pair{"ACA", "B38M"}, Pair{"ROU", "A321"}, Pair{"JZA", "CRJ9"}};
constexpr std::array E_PAIRS{Pair{"KLM", "B77W"}, Pair{"SAS", "A320"}, Pair{"EZY", "A320"}, Pair{"RYR", "B738"},
                             Pair{"DLH", "A320"}, Pair{"KLM", "B738"}, Pair{"BAW", "A21N"}};
// FFT A320 twice: it doubles its chance.
constexpr std::array K_PAIRS{Pair{"UAL", "B77W"}, Pair{"DAL", "B739"}, Pair{"JBU", "BCS3"}, Pair{"FFT", "A320"},
                             Pair{"UAL", "B78X"}, Pair{"UAL", "B738"}, Pair{"AAL", "B738"}, Pair{"SKW", "E75L"},
                             Pair{"SWA", "B737"}, Pair{"FFT", "A320"}};
constexpr std::array R_PAIRS{Pair{"ANA", "A20N"}, Pair{"JAL", "A35K"}, Pair{"JAL", "B738"}};
constexpr std::array Z_PAIRS{Pair{"CSA", "A320"}, Pair{"CES", "A333"}, Pair{"CES", "A321"}};
constexpr Pair OTHER_PAIR{"ZZZ", "B738"};

// Appends the pairs whose type fits the stand and keeps duplicates, as a repeated pair is meant to
// be drawn more often. With all of K_PAIRS fitting, FFT A320 has 2 chances in 10. It may append
// nothing.
template <std::size_t N>
void lf_addFitting(const std::array<Pair, N>& pairs, const Stand& stand, std::vector<Pair>& candidates)
{
    for (const Pair& pair : pairs)
        if (fitsSize(stand, gf_halfWingspanNm(pair.second)))
            candidates.push_back(pair);
}

// The stand's kind goes before the letter: a cargo stand at a K airport gets cargo pairs, not
// K_PAIRS. The result can be empty only where sizes are tested, when no type of the list fits.
std::vector<Pair> lf_candidates(char letter, const Stand& stand)
{
    std::vector<Pair> candidates;
    if (stand.heli) {
        candidates.push_back(HELIPAD_PAIR);
    } else if (stand.cargo) {
        lf_addFitting(CARGO_PAIRS, stand, candidates);
    } else if (stand.ramp) {
        for (const char* type : RAMP_TYPES)
            if (fitsSize(stand, gf_halfWingspanNm(type)))
                candidates.push_back(Pair{"PVT", type});
    } else if (letter == 'C') {
        lf_addFitting(C_PAIRS, stand, candidates);
    } else if (letter == 'E') {
        lf_addFitting(E_PAIRS, stand, candidates);
    } else if (letter == 'K') {
        lf_addFitting(K_PAIRS, stand, candidates);
    } else if (letter == 'R') {
        lf_addFitting(R_PAIRS, stand, candidates);
    } else if (letter == 'Z') {
        lf_addFitting(Z_PAIRS, stand, candidates);
    } else {
        candidates.push_back(OTHER_PAIR);
    }
    return candidates;
}

// Sums of one kind, soft or real, at one stand. halves is the union of the half-hours seen on any
// day, while slots counts them once per entry, so two entries sharing the same half-hour add one
// bit but two slots.
struct KindSums {
    int32_t n = 0;
    uint32_t days = 0;   // bit d: weekday d seen
    uint64_t halves = 0;
    int64_t slots = 0;

    double score(double weight) const
    {
        // A single entry on one day with 2 half-hours gives 20 + 10000 + 100 + 25 + 4 = 10149. The
        // most possible is 4000 + 10000 + 700 + 600 + 1200 = 16500, as n stops counting at 200 and
        // slots at 600. The fixed 10000 makes having any entry the largest part.
        return (std::min(20.0 * n, 4000.0) + 10000.0 + 100.0 * std::popcount(days) + 12.5 * std::popcount(halves) +
                2.0 * static_cast<double>(std::min<int64_t>(slots, 600))) *
               weight;
    }
};

int32_t lf_factor(double sum, double weights)
{
    // The scores already carry their weights, so this division yields a weighted mean. A mean of
    // 10149 gives 63; 16500 gives 103, which the clamp cuts to 100. weights must be above 0.
    return static_cast<int32_t>(std::clamp(std::round(sum / weights * 0.00625), 0.0, 100.0));
}

}  // namespace

int64_t gf_qualityFactor(const std::vector<Stand>& stands)
{
    const auto lt_hasEntry = [](const Stand& s) {
        return std::any_of(s.options.begin(), s.options.end(), [](const StandOption& o) { return !o.fake; });
    };
    // Returns -1 before any summing, so that "no entries" stays distinct from a poor factor of 0.
    if (!std::any_of(stands.begin(), stands.end(), lt_hasEntry))
        return -1;
    double weights = 0, realSum = 0, softSum = 0;
    for (const Stand& stand : stands) {
        // Radius 7 weighs 0.3, 8 to 10 weigh 1.5, and 11 weighs 1.0. The weight is added even for
        // a stand without entries, so empty stands pull both factors down.
        const double w = stand.radius <= 7 ? 0.3 : stand.radius <= 10 ? 1.5 : 1.0;
        weights += w;
        KindSums kinds[2];  // soft, real
        for (const StandOption& o : stand.options) {
            if (o.index == 0 || o.fake)
                continue;
            // Any value of real other than 1 counts as soft.
            KindSums& k = kinds[o.real == 1 ? 1 : 0];
            ++k.n;
            // A day outside 1 to 7 sets no weekday bit, but the entry still counts in n and the
            // half-hours.
            if (o.day >= 1 && o.day <= 7)
                k.days |= 1u << o.day;
            // A day has 48 half-hours, so higher bits are masked off and can't raise the score.
            const uint64_t hours = o.halfHours & ((uint64_t{1} << 48) - 1);
            k.halves |= hours;
            k.slots += std::popcount(hours);
        }
        if (kinds[1].n > 0)
            realSum += kinds[1].score(w);
        if (kinds[0].n > 0)
            softSum += kinds[0].score(w);
    }
    if (!(weights > 0))
        return 0;
    return gf_packQualityFactor(lf_factor(realSum, weights), lf_factor(softSum, weights));
}

void lf_addFakeTraffic(std::string_view icao, std::vector<Stand>& stands)
{
    // Read once before the loop, so all fake entries of a call share the same weekday and
    // half-hour.
    const WeekSlot now = gf_weekSlotNow();
    const uint32_t halfHour = gf_slotHalfHour(now);
    const int32_t weekday = static_cast<int32_t>(gf_slotWeekday(now));
    const char letter = icao.empty() ? '\0' : icao.front();
    int32_t number = 1;
    for (Stand& stand : stands) {
        const std::vector<Pair> candidates = lf_candidates(letter, stand);
        // A skipped stand uses up no number, so the names run on without gaps: FAKE1, FAKE2,
        // FAKE3.
        if (candidates.empty())
            continue;
        const Pair& pair = candidates.size() == 1 ? candidates.front() : candidates[g_rng() % candidates.size()];
        StandOption fake;
        fake.airline = pair.first;
        fake.type = pair.second;
        fake.reg = fmt::format("REGFAKE{}", number);
        fake.callsign = fmt::format("FAKE{}", number);
        // Half-hour 29 sets bit 29. A value of 48 or more sets none, which also keeps the shift in
        // range.
        fake.halfHours = halfHour < 48 ? uint64_t{1} << halfHour : 0;
        // Continues from the last entry and starts at 1, since gf_qualityFactor skips entries with
        // index 0.
        fake.index = stand.options.empty() ? 1 : stand.options.back().index + 1;
        fake.day = weekday;
        fake.source = 1;
        fake.real = 0;
        fake.fake = true;
        stand.options.push_back(std::move(fake));
        ++number;
    }
}
