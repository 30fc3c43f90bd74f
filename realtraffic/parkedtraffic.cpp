/*
 * Fetches the aircraft parked around the park airport as a request handed between two threads.
 * gf_requestParkedTraffic posts a numbered box, raises ptRequest and polls ptStatus; parkedtraffic
 * copies that request, asks the server, turns each element into a PtRecord and stores list and
 * status together. The number ties an answer to its request, so an answer that comes after the
 * time-out is dropped. The waiting side then turns the slots into ages, filters, sorts and removes
 * duplicates. ptMutex guards the posted request and the record list.
 */
#include "realtraffic/parkedtraffic.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>

#include <fmt/core.h>
#include <gsl/gsl>
#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/geodesy.h"
#include "core/log.h"
#include "core/mainwindow.h"
#include "core/settings.h"
#include "core/timetexts.h"
#include "liveries/dbase.h"
#include "realtraffic/livetraffic.h"
#include "realtraffic/rtconfig.h"
#include "realtraffic/rtjson.h"
#include "realtraffic/rtrequest.h"
#include "realtraffic/trafficreader.h"
#include "records/accategory.h"
#include "scenery/parkairport.h"
#include "simlink/userstand.h"

using nlohmann::json;

std::atomic<long> g_rtParkedTimeoutMs{10000};

const std::map<std::string, std::string> g_parkedTypeAliases{
    {"A380", "A388"}, {"B767", "B763"}, {"B747", "B744"}, {"B757", "B752"}};

// The element is read from *ptItem, not from a parameter, so the caller must fill that before each
// call; the key only supplies the hexid. Exceptions are caught here, so a bad element costs itself
// and not the rest of the answer.
void TrafficReader::processParkedTrafficLine(const std::string& key, std::vector<PtRecord>& into)
{
    try {
        PtRecord rec;
        rec.hexid = gf_rtHexid(key);
        if (rec.hexid <= 10000)
            return;
        const json& a = *ptItem;
        if (!a.is_array())
            throw std::invalid_argument("a parked aircraft is no array");

        const json& t = a.at(5);
        if (!t.is_number())
            throw std::invalid_argument(fmt::format("time stamp is a JSON {}", t.type_name()));
        std::int64_t whole = 0;
        if (t.is_number_float()) {
            const double rounded = std::round(t.get<double>());
            // Written as a negated "less than" so that NaN fails too. 9.2e18 lies just under the
            // int64_t limit of about 9.223e18, beyond which the cast would be undefined.
            if (!(std::abs(rounded) < 9.2e18))
                throw gsl::narrowing_error();
            whole = static_cast<std::int64_t>(rounded);
        } else if (t.is_number_unsigned()) {
            // An unsigned value above the int64_t range throws here instead of wrapping to a
            // negative time.
            whole = gsl::narrow<std::int64_t>(t.get<std::uint64_t>());
        } else {
            whole = t.get<std::int64_t>();
        }
        const std::uint32_t half = gf_halfHourSlotOf(whole);
        rec.slot = half == INVALID_SLOT ? -1 : static_cast<std::int32_t>(half);

        const std::string reg = gf_rtCleanText(gf_rtText(a.at(4)));
        // A rejected registration stays empty, which sends the database lookup below to its
        // callsign branch.
        if (reg.size() <= 12 && reg != "null")
            rec.ac.registration = reg;

        const std::string type = gf_rtCleanText(gf_rtText(a.at(3)));
        // "0" and "ZZZZ" leave the type empty for now; a database hit below can still fill it in.
        if (type != "0" && type != "ZZZZ") {
            auto alias = g_parkedTypeAliases.find(type);
            rec.ac.type = alias != g_parkedTypeAliases.end() ? alias->second : type;
        }

        rec.lat = a.at(0).is_number_float() ? a.at(0).get<double>() : 0.0;
        rec.lon = a.at(1).is_number_float() ? a.at(1).get<double>() : 0.0;
        // A position within 0.0001 degrees of 0/0 counts as missing, which also catches an element
        // where neither coordinate is a JSON float. The exception type matters: runtime_error is
        // dropped without a log line, while the others thrown here are logged.
        if (rec.lat < -90 || rec.lat > 90 || rec.lon < -180 || rec.lon > 180 ||
            (std::abs(rec.lat) <= 0.0001 && std::abs(rec.lon) <= 0.0001))
            throw std::runtime_error(fmt::format("lalo:{:.6f},{:.6f}", rec.lat, rec.lon));

        std::string cs = gf_rtCleanText(gf_rtText(a.at(6)));
        if (cs == "null" || cs.find('@') != std::string::npos || cs.find("00000") != std::string::npos || cs.size() > 8)
            cs.clear();
        // The length was tested before the dot goes, so ".ABCDEFGH" with its 9 characters has
        // already been cleared rather than shortened to 8.
        if (!cs.empty() && cs.front() == '.')
            cs.erase(0, 1);
        rec.ac.callsign = cs;

        if (!rec.ac.registration.empty()) {
            // The first key with a database record wins. A missing callsign is replaced by the
            // registration only on such a hit.
            for (const std::string& k : gf_regcodeKeys(rec.ac.registration)) {
                auto it = g_dbaseRecords.find(k);
                if (it == g_dbaseRecords.end())
                    continue;
                setAirlineType(rec.ac, it->second);
                // Must follow setAirlineType: a non-empty opr overrides the airline copied there.
                if (!it->second.opr.empty())
                    rec.ac.airline = it->second.opr;
                if (rec.ac.callsign.empty())
                    rec.ac.callsign = rec.ac.registration;
                break;
            }
        } else if (!rec.ac.callsign.empty()) {
            // Without a registration the callsign is tried as one, and it is taken over as the
            // registration only if the database knows it.
            if (std::optional<DbaseRecord> db = gf_findDbaseRecord(rec.ac.callsign)) {
                setAirlineType(rec.ac, *db);
                rec.ac.registration = rec.ac.callsign;
                if (!db->opr.empty())
                    rec.ac.airline = db->opr;
            }
        }

        // Tested after the lookup because the database can supply a type that the answer lacks.
        if (rec.ac.type.empty() || !gf_isKnownType(rec.ac.type) || !gf_categoryEnabled(gf_typeCategory(rec.ac.type)))
            return;

        const json& stand = a.at(2);
        if (!stand.is_string())
            return;
        rec.stand = gf_rtCleanText(stand.get_ref<const std::string&>());
        // The user's own stand is kept free. It is compared both with the name posted with the
        // request and with the one gf_userStandName returns now.
        if (rec.stand == m_ptUserStand || rec.stand == gf_userStandName())
            return;
        into.push_back(std::move(rec));
    } catch (const std::runtime_error&) {
        // the position: dropped silently
    } catch (const std::exception& e) {
        gf_logAlert(fmt::format("{}: {}", "processParkedTrafficLine", gf_rtLogText(e.what())));
    }
}

// Runs one request and always ends in lt_store unless something outside std::exception escapes.
// ptStatus then holds 0 for an answer, 1 for a failure on this side, or the server's own status;
// -1 means still waiting.
void TrafficReader::parkedtraffic()
{
    PtRequest req;
    {
        // Working on a copy keeps the mutex free during the transfer, so the waiting side can
        // still withdraw the request.
        std::lock_guard lock(ptMutex);
        req = ptPosted;
    }
    std::vector<PtRecord> found;
    // Starts as a failure, so paths that only log, such as a transfer error or invalid JSON,
    // report 1.
    int result = 1;
    auto lt_store = [&] {
        std::lock_guard lock(ptMutex);
        // If request 7 timed out, the posted number is already 8, and the answer to 7 must touch
        // neither the records nor the status.
        if (req.number != ptPosted.number)
            return;  // the caller gave up on this request; a newer one may be pending
        ptRecords = std::move(found);
        ptStatus = result;
    };
    if (GUID.empty()) {
        // Storing the failure at once spares the caller the wait until its time-out.
        lt_store();
        return;
    }
    try {
        m_ptUserStand = req.userStand;
        m_body = fmt::format("GUID={}&top={:.2F}&bottom={:.2F}&left={:.2F}&right={:.2F}&querytype=parkedtraffic&toffset={}",
                             gf_rtFormValue(GUID), req.box.top, req.box.bottom, req.box.left, req.box.right, toffset.load());
        RtTransfer t = gf_rtPost(ptcurl_.get(), "ptcurl_", "/v4/traffic", m_body, response, &stopRequest);
        if (!t.ok()) {
            gf_logAlert(fmt::format("{} curl parkedtraffic code: {}", gf_utcTimeText(gf_systemSeconds()), t.error));
        } else if (response.empty()) {
            gf_logAlert("parkedtraffic: empty content");
        } else {
            json j = json::parse(response, nullptr, false);
            if (j.is_discarded()) {
                gf_logAlert("parkedtraffic: invalid JSON");
            } else {
                const int s = gf_rtStatusOf(j);
                if (s == 200) {
                    rrl = gf_rtClampWait(gf_rtIntOr(j, "rrl", 2000));
                    auto it = j.find("data");
                    if (it != j.end() && it->is_object()) {
                        for (auto& [k, v] : it->items()) {
                            // Empty elements are skipped here, as processParkedTrafficLine would
                            // treat them as malformed.
                            if (v.is_null() || ((v.is_object() || v.is_array()) && v.empty()))
                                continue;
                            *ptItem = std::move(v);
                            processParkedTrafficLine(k, found);
                        }
                    } else if (it != j.end() && it->is_array()) {
                        for (size_t i = 0; i < it->size(); ++i) {
                            json& v = (*it)[i];
                            if (v.is_null() || ((v.is_object() || v.is_array()) && v.empty()))
                                continue;
                            *ptItem = std::move(v);
                            processParkedTrafficLine(std::to_string(i), found);
                        }
                    }
                    // An answer without usable aircraft is still a success, with an empty list.
                    result = 0;
                } else if (s == 406) {
                    gf_logAlert(fmt::format("parkedtraffic msg: {}", gf_rtLogText(lf_jsonString(j, "message", ""))));
                    // 406 also counts as answered: its message is logged and the caller gets true
                    // with no records.
                    result = 0;
                } else {
                    result = s;
                }
            }
        }
    } catch (const std::exception& e) {
        gf_logAlert(fmt::format("{}: {}", "parkedtraffic", gf_rtLogText(e.what())));
        // A partly filled list must not be stored along with the failure status.
        found.clear();
        result = 1;
    }
    lt_store();
}

// Expects slot to hold the age already, not the half hour of the day. It takes no lock itself;
// gf_requestParkedTraffic calls it with ptMutex held.
void lf_dropOldPtRecords()
{
    const int maxFit = MAX_FIT.value;
    auto& r = g_trafficReader.ptRecords;
    r.erase(std::remove_if(r.begin(), r.end(), [maxFit](const PtRecord& p) { return p.slot > maxFit; }), r.end());
}

bool gf_requestParkedTraffic()
{
    TrafficReader& tr = g_trafficReader;
    std::optional<Airport> park = gf_parkAirportCopy();
    if (!park) {
        gf_logLine("ParkedTraffic: no park airport");
        return false;
    }
    const RtBox box = gf_rtBoxAround(Lalo{park->lat, park->lon}, 3.0);
    {
        std::lock_guard lock(tr.ptMutex);
        tr.ptPosted.number += 1;
        tr.ptPosted.box = box;
        tr.ptPosted.userStand = g_userStand;
        // Set before ptRequest is raised; done later, it could overwrite a result that has already
        // arrived.
        tr.ptStatus = -1;
    }
    tr.ptRequest = true;

    gf_sleepFor(std::chrono::milliseconds(100));
    const SteadyTime t0 = gf_steadyNow();
    while (tr.ptStatus == -1) {
        gf_sleepFor(std::chrono::milliseconds(100));
        const long timeoutMs = g_rtParkedTimeoutMs;
        if (gf_steadyNow() - t0 > std::chrono::milliseconds(timeoutMs)) {
            // 10000 is logged as "10 seconds", 1500 as "1500 ms".
            if (timeoutMs % 1000 == 0)
                gf_logLine(fmt::format("ParkedTraffic receiving timed out after {} seconds", timeoutMs / 1000));
            else
                gf_logLine(fmt::format("ParkedTraffic receiving timed out after {} ms", timeoutMs));
            std::lock_guard lock(tr.ptMutex);
            tr.ptRequest = false;
            tr.ptPosted.number += 1;  // a late answer is discarded
            return false;
        }
    }
    const int status = tr.ptStatus;
    if (status == 1)
        return false;
    if (status == 400)
        throw std::runtime_error("RT API parameter fault");
    if (status == 401) {
        gf_logAlert(fmt::format("RT Parkedtraffic: re-authentication to RT API is needed {}", g_shortTitle));
        return false;
    }
    if (status == 403)
        throw std::runtime_error("No data for this license type");
    if (status > 0) {
        gf_logAlert(fmt::format("RT Parkedtraffic error status: {}", status));
        return false;
    }

    std::lock_guard lock(tr.ptMutex);
    const int now = static_cast<int>(gf_halfHourSlotNow());
    for (PtRecord& r : tr.ptRecords) {
        // Slots count half hours within a day, so a negative difference means the record is from
        // before midnight: now 2 and slot 46 give -44, plus 48 makes an age of 4 half hours.
        int age = now - r.slot;
        if (age < 0)
            age += 48;
        r.slot = age;
    }
    if (!RT_PARKTRAFFIC_ONLY.value)
        lf_dropOldPtRecords();
    // The order decides which duplicate survives below: the youngest. A stable sort keeps the
    // order of the answer among equal ages.
    std::stable_sort(tr.ptRecords.begin(), tr.ptRecords.end(),
                     [](const PtRecord& a, const PtRecord& b) { return a.slot < b.slot; });
    std::vector<PtRecord> kept;
    kept.reserve(tr.ptRecords.size());
    for (PtRecord& r : tr.ptRecords) {
        // With ages 1 and 3 on the same stand, the record of age 1 is kept. Missing callsigns do
        // not match each other, but stand names are compared even when empty.
        bool dup = std::any_of(kept.begin(), kept.end(), [&](const PtRecord& k) {
            return k.stand == r.stand || (!r.ac.callsign.empty() && k.ac.callsign == r.ac.callsign);
        });
        if (!dup)
            kept.push_back(std::move(r));
    }
    tr.ptRecords = std::move(kept);
    return true;
}
