// Dispatch of the messages received from the simulator, on the "SimClient" thread.
#include "simlink/simlink.h"

#include "core/log.h"
#include "core/mainwindow.h"
#include "core/messageline.h"
#include "core/stopstate.h"
#include "core/timetexts.h"
#include "core/usererror.h"
#include "liveries/dbase.h"
#include "records/accategory.h"
#include "records/acmessages.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

// Turns messages from the simulator into stored state, into messages about single aircraft or into
// a request to stop. lf_simDispatch picks a handler by message id, and the object-data handlers
// choose further by request id. New aircraft pass through two lists: their ids wait in
// g_justAddedIds until a range answer brings the ATC ID, which is then looked up in
// g_pendingCreations to tell our own from others. Both lists stay on the SimClient thread and need
// no lock, while the user aircraft's data and half span are stored under g_simConnectMutex. A
// thrown user error ends the connection.
UserAcData g_userAcData{};
std::atomic<std::uint32_t> g_userObjectId{2};
Lalo g_lastUserPosition{};
SharedText g_lastUserStandName;
std::atomic<bool> g_userDataReceived{false};
std::atomic<bool> g_userStandCheckDue{false};
std::atomic<bool> g_userOnGround{false};
std::atomic<bool> g_userOnGroundKnown{false};
std::atomic<bool> g_simSecondTick{false};
std::atomic<std::int64_t> g_simUtcSeconds{0};
std::atomic<float> g_simFrameRate{0.0f};
std::string g_userAcTitle;
std::optional<double> g_userHalfSpan;
std::vector<std::uint32_t> g_justAddedIds;
std::vector<PendingCreation> g_pendingCreations;
UserAcData g_userAcSnapshot{};

namespace {
std::mutex g_userAcSnapshotMutex;
UserAcData g_userAcSnapshotShared{};
}  // namespace

void lf_onSimOpen(const SimRecvOpen& open);  // simconnection.cpp

std::uint64_t g_simFrameCount = 0;  // frame messages of this run; SimClient thread only

namespace {

// A jump of the user aircraft or a loaded flight is not followed in place: it asks for a stop with
// its own exit reason.
void lf_newFlight()
{
    gf_requestStop(ExitReason::NewFlight, 30);
}

// Copies the data block of an object-data message into a record; missing bytes stay zero.
template <typename T>
T lf_dataAs(const SimRecvSimObjectData& message)
{
    // The smaller size bounds the copy: a 96-byte record and an 80-byte message leave the last 16
    // bytes zero, and a longer message is cut. T must be trivially copyable.
    T value{};
    std::memcpy(&value, message.data(), std::min(sizeof(T), message.dataSize()));
    return value;
}

std::string lf_dataText(const SimRecvSimObjectData& message)
{
    const char* text = reinterpret_cast<const char*>(message.data());
    return std::string(text, strnlen(text, message.dataSize()));
}

bool lf_validUtf8(std::string_view s)
{
    for (std::size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        // The top bits of the lead byte give the length: 0xC3 >> 5 is 6, hence two bytes. 0 marks
        // a byte that cannot begin a character, such as a continuation byte.
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > s.size())
            return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

// The first `count` characters: code points of a UTF-8 text, else bytes.
std::string lf_firstCharacters(std::string text, std::size_t count)
{
    if (!lf_validUtf8(text)) {
        if (text.size() > count)
            text.resize(count);
        return text;
    }
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            continue;
        // Cuts where the first surplus character begins, so no sequence is split. For "aéb" and a
        // count of 2, byte 2 is skipped as a continuation, and b at byte 3 gives resize(3).
        if (chars++ == count) {
            text.resize(i);
            break;
        }
    }
    return text;
}

// Days from 1970-01-01 to the first day of a year, proleptic Gregorian.
std::int64_t lf_daysToYear(std::int64_t year)
{
    std::int64_t y = year - 1;
    // 365 days for each year plus the leap days between: 2024 gives 365 * 54 + (490 - 477) =
    // 19723, and 1970 gives 0.
    return 365 * (year - 1970) + (y / 4 - y / 100 + y / 400) - (1969 / 4 - 1969 / 100 + 1969 / 400);
}

void lf_onSimException(const SimRecvException& e)
{
    switch (e.exception) {
    case SIM_EXCEPTION_UNRECOGNIZED_ID:
        // g_userAcData can be read here without the mutex, since this thread is its writer. Before
        // a position is known or during a stop the message is dropped.
        if (gf_positionKnown(g_userAcData.latitude, g_userAcData.longitude) && !g_stopRequested.load() &&
            !g_closeRequested.load())
            gf_logAlert("SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID");
        break;
    case SIM_EXCEPTION_VERSION_MISMATCH:
        throw UserErrorException(95, fmt::format("SimConnect Version Mismatch, dwIndex: {}", e.index));
    case SIM_EXCEPTION_TOO_MANY_OBJECTS:
        gf_showMessage("SimConnect: too many objects (max 1000)", true);
        break;
    case SIM_EXCEPTION_INVALID_DATA_SIZE:
        gf_logLine("SIMCONNECT_EXCEPTION_INVALID_DATA_SIZE");
        break;
    case SIM_EXCEPTION_CREATE_OBJECT_FAILED: {
        // The failure is tied to its request by the send id, which is compared with the packet id
        // noted for the creation. Without a match there is nothing pending to give up.
        auto it = std::find_if(g_pendingCreations.begin(), g_pendingCreations.end(),
                               [&](const PendingCreation& p) { return p.packetId == e.sendId; });
        if (it == g_pendingCreations.end())
            break;
        // Copied first, because the last entry then overwrites this slot; the list has no order to
        // keep.
        std::uint32_t hexid = it->hexid;
        *it = std::move(g_pendingCreations.back());
        g_pendingCreations.pop_back();
        if (hexid != 0)
            gf_postAcMessage(AcMessage{0, hexid, 0, ACMSG_CREATION_FAILED, 0, 0});
        break;
    }
    case SIM_EXCEPTION_LOAD_FLIGHTPLAN_FAILED:
        gf_logAlert("SimConnect exception: load flight plan failed");
        break;
    case SIM_EXCEPTION_OPERATION_INVALID_FOR_OBJECT_TYPE:
        gf_logLine("SIMCONNECT_EXCEPTION_OPERATION_INVALID_FOR_OBJECT_TYPE");
        break;
    default:
        gf_logAlert(fmt::format("SIMCONNECT_EXCEPTION #{}", e.exception));
        break;
    }
}

void lf_onUserAcTitle(const SimRecvSimObjectData& message)
{
    std::string title = lf_firstCharacters(lf_dataText(message), 48);
    if (title.empty()) {
        gf_logLine("! Title of your aircraft is empty?");
        return;
    }
    if (title == g_userAcTitle)
        return;
    g_mainWindow.g_windowUserAcTitle = title;
    gf_invalidateBand(g_statusBandRect);
    g_userAcTitle = title;
    gf_logIndented("SimConnect: User aircraft title: " + title);
}

void lf_setHalfSpan(double span)
{
    std::lock_guard lock(g_simConnectMutex);
    g_userHalfSpan = span;
}

void lf_userAcModel(std::string model)
{
    if (model.empty())
        throw UserErrorException(71, "atc_model= in [General] section of your aircraft.cfg is empty or missing");
    gf_logIndented(fmt::format("model raw: {}", model));
    std::string text = "SimConnect: User aircraft model: " + model;
    if (model.find("camerapod") != std::string::npos || model.find("Crew Vessel") != std::string::npos) {
        g_mainWindow.g_windowUserSpanKnown = true;
        gf_invalidateBand(g_statusBandRect);
        lf_setHalfSpan(gf_halfWingspanNm("E190"));
        gf_logIndented(text);
        return;
    }
    // Type designators have at most 4 characters: a text such as "A320-214" is not looked up and
    // takes the maximum.
    double span = model.size() <= 4 ? gf_halfWingspanNm(model) : g_maxHalfWingspan;
    lf_setHalfSpan(span);
    bool known = true;
    // The maximum also serves as the mark for an unknown span; the title gets a chance before the
    // user is told.
    if (span == g_maxHalfWingspan) {
        known = false;
        for (const char* variant : {"A319", "A320", "A321"}) {
            // 13 is the 9 characters of "Aerosoft " plus the 4 of the variant. This works only
            // when the title answer has come before the model.
            if (g_userAcTitle.size() >= 13 && g_userAcTitle.compare(0, 13, std::string("Aerosoft ") + variant) == 0) {
                model = variant;
                text = "SimConnect: User aircraft model deduced from title: " + model;
                span = gf_halfWingspanNm(model);
                if (span == 0)
                    span = g_maxHalfWingspan;
                else
                    known = true;
                lf_setHalfSpan(span);
                break;
            }
        }
    }
    if (known) {
        g_mainWindow.g_windowUserSpanKnown = true;
        gf_invalidateBand(g_statusBandRect);
        text += fmt::format(", half wing span: {:.1F} meter", span * 1852);
    } else {
        g_mainWindow.g_windowUserSpanKnown = false;
        gf_invalidateBand(g_statusBandRect);
        gf_showMessage("User aircraft wing span unknown, max is taken instead, please report in my Forum!", true);
    }
    text += fmt::format(", category: {}", gf_categoryName(gf_typeCategory(model)));
    gf_logIndented(text);
}

void lf_onUserAcModel(const SimRecvSimObjectData& message)
{
    try {
        lf_userAcModel(lf_dataText(message));
    } catch (const UserErrorException&) {
        // Errors that already carry a text for the user pass unchanged; other standard exceptions
        // become the hint below.
        throw;
    } catch (const std::exception&) {
        throw UserErrorException(73, "It looks like you have not selected an aircraft as user vehicle");
    }
}

void lf_onUserAcData(const SimRecvSimObjectData& message)
{
    UserAcData data = lf_dataAs<UserAcData>(message);
    if (data.altitude < 0)
        data.altitude = 0;
    {
        std::lock_guard lock(g_simConnectMutex);
        g_userAcData = data;
    }
    Lalo position{data.latitude, data.longitude};
    // Both positions must be known: the stored one starts at 0/0, and the first real answer would
    // otherwise count as a jump.
    if (gf_positionKnown(g_lastUserPosition.lat, g_lastUserPosition.lon) &&
        gf_positionKnown(position.lat, position.lon) && gf_distanceNm(g_lastUserPosition, position) > 10) {
        gf_logLine("Teleport");
        lf_newFlight();
    }
    // Stored after a jump as well, so the next answer is measured from the new place and one jump
    // is reported once.
    g_lastUserPosition = position;
    g_userDataReceived = true;

    // The day of the year starts at 1, hence the minus 1. Year 2024, day 60 and time 3600 give
    // (19723 + 59) * 86400 + 3600 = 1709168400.
    if (g_rtProfessional.load())
        g_simUtcSeconds = (lf_daysToYear(data.zuluYear) + data.zuluDayOfYear - 1) * 86400 + data.zuluTime;
    g_userObjectId = message.objectId;
}

void lf_onSimObjectData(const SimRecvSimObjectData& message)
{
    switch (message.requestId) {
    case REQUEST_STATIC_CG: {
        auto cg = lf_dataAs<StaticCgData>(message);
        gf_postAcMessage(AcMessage{message.objectId, 0, 0, ACMSG_STATIC_CG, cg.staticCgFt, cg.staticPitch});
        break;
    }
    case REQUEST_USER_TITLE: lf_onUserAcTitle(message); break;
    case REQUEST_USER_MODEL: lf_onUserAcModel(message); break;
    case REQUEST_USER_ON_GROUND: {
        auto onGround = lf_dataAs<std::int64_t>(message);
        // An answer before the position is known does not count as knowledge, yet the second tick
        // below is raised for it too.
        if (gf_positionKnown(g_userAcData.latitude, g_userAcData.longitude)) {
            g_userOnGround = onGround != 0;
            g_userOnGroundKnown = true;
        }
        g_simSecondTick = true;
        break;
    }
    case REQUEST_USER_DATA: lf_onUserAcData(message); break;
    default: break;
    }
}

void lf_onSimObjectDataByType(const SimRecvSimObjectData& message)
{
    if (message.requestId != REQUEST_AC_IN_RANGE || message.objectId <= g_userObjectId.load())
        return;
    auto data = lf_dataAs<AcInRangeData>(message);
    std::string atcId(data.atcId, strnlen(data.atcId, sizeof(data.atcId)));
    std::uint32_t onGround = data.onGround != 0 ? 1 : 0;

    auto added = std::find(g_justAddedIds.begin(), g_justAddedIds.end(), message.objectId);
    if (added == g_justAddedIds.end()) {
        // The empty test must come before back(), which is undefined on an empty string. An ATC ID
        // such as "AB12*" gets no ground data.
        if (data.altAboveGround <= 2500 && !atcId.empty() && atcId.back() != '*')
            gf_postAcMessage(AcMessage{message.objectId, onGround, 0, ACMSG_GROUND_DATA, data.groundAltitude,
                                       data.altAboveGround});
        return;
    }
    // Each added id has one try at a match; whatever the result, later answers for the object take
    // the ground data branch above.
    g_justAddedIds.erase(added);
    std::uint32_t hexid = 0;
    if (!atcId.empty()) {
        auto pending = std::find_if(g_pendingCreations.begin(), g_pendingCreations.end(),
                                    [&](const PendingCreation& p) { return p.callsign == atcId; });
        if (pending != g_pendingCreations.end()) {
            hexid = pending->hexid;
            *pending = std::move(g_pendingCreations.back());
            g_pendingCreations.pop_back();
        }
    }
    if (hexid == 0) {
        gf_logLine(fmt::format(
            "just spawned, but not by {}, oid: {}, callsign '{}', altaboveGnd:{:.0f} ft, onground:{}, gnd_alt:{:.0f} ft",
            "QLBY_P3D", message.objectId, atcId, data.altAboveGround, data.onGround, data.groundAltitude));
        return;
    }
    // Done before the message is posted, so the freezes are queued ahead of whatever follows from
    // it.
    gf_takeOverAiObject(message.objectId);
    // The number itself tells the kind: 10000 is still static, 10001 is live.
    if (hexid <= 10000)
        gf_postAcMessage(AcMessage{message.objectId, hexid, 0, ACMSG_STATIC_CREATED, 0, 0});
    else
        gf_postAcMessage(AcMessage{message.objectId, hexid, 0, ACMSG_LIVE_CREATED, 0, data.altAboveGround});
}

template <typename T>
const T* lf_as(const SimRecv* message, std::uint32_t size)
{
    // A message shorter than its record gives null and its handler is skipped, so no field beyond
    // the received bytes is read.
    return size >= sizeof(T) ? static_cast<const T*>(message) : nullptr;
}

}  // namespace

bool gf_positionKnown(double latitude, double longitude)
{
    return std::abs(latitude) > 0.0001 || std::abs(longitude) > 0.0001;
}

void gf_setUserAcSnapshot(const UserAcData& data)
{
    // The controller reads this copy without a lock; the second one, under the mutex, is for the
    // other threads.
    g_userAcSnapshot = data;
    std::lock_guard lock(g_userAcSnapshotMutex);
    g_userAcSnapshotShared = data;
}

UserAcData gf_userAcSnapshotCopy()
{
    std::lock_guard lock(g_userAcSnapshotMutex);
    return g_userAcSnapshotShared;
}

std::optional<double> gf_userHalfSpanCopy()
{
    std::lock_guard lock(g_simConnectMutex);
    return g_userHalfSpan;
}

void lf_simDispatch(SimRecv* message, std::uint32_t size, void* /*context*/)
{
    if (!message)
        return;
    switch (message->id) {
    case SIM_RECV_EXCEPTION:
        if (auto e = lf_as<SimRecvException>(message, size))
            lf_onSimException(*e);
        break;
    case SIM_RECV_OPEN:
        if (auto o = lf_as<SimRecvOpen>(message, size))
            lf_onSimOpen(*o);
        break;
    case SIM_RECV_QUIT:
        // The thread is not ended here: its loop runs on until SimConnect_CallDispatch fails or a
        // stop is requested.
        g_flightRunning = false;
        break;
    case SIM_RECV_EVENT: {
        auto e = lf_as<SimRecvEvent>(message, size);
        if (!e)
            break;
        if (e->eventId == EVENT_SIM) {
            bool running = e->data == 1;
            g_flightRunning = running;
            g_mainWindow.g_windowFlightRunning = running;
            gf_invalidateBand(g_statusBandRect);
        } else if (e->eventId == EVENT_POSITION_CHANGED) {
            gf_logAlert("User ac position changed");
            lf_newFlight();
        } else if (e->eventId == EVENT_FLIGHT_LOADED) {
            gf_logLine("SimConnect: flight loaded event");
            g_userStandCheckDue = true;
            lf_newFlight();
        }
        break;
    }
    case SIM_RECV_EVENT_OBJECT_ADDREMOVE: {
        auto e = lf_as<SimRecvEventObjectAddRemove>(message, size);
        if (!e || e->objectType != SIM_OBJECT_TYPE_AIRCRAFT)
            break;
        if (e->eventId == EVENT_OBJECT_ADDED) {
            // The event brings no ATC ID, so the id waits here for a range answer that does.
            if (e->data > g_userObjectId.load())
                g_justAddedIds.push_back(e->data);
        } else if (e->eventId == EVENT_OBJECT_REMOVED) {
            gf_postAcMessage(AcMessage{e->data, 0, 0, ACMSG_OBJECT_REMOVED, 0, 0});
        }
        break;
    }
    case SIM_RECV_EVENT_FILENAME:
        gf_logAlert("SimConnect: New file event");
        g_userStandCheckDue = true;
        lf_newFlight();
        break;
    case SIM_RECV_EVENT_FRAME: {
        auto f = lf_as<SimRecvEventFrame>(message, size);
        // Ahead of the size test, so that the queues are flushed on a short frame message as well.
        lf_flushSimQueues();
        // Updated at frames 30, 60 and so on, about once a second at 30 frames per second.
        if (f && ++g_simFrameCount % 30 == 0)
            g_simFrameRate = f->frameRate;
        break;
    }
    case SIM_RECV_SIMOBJECT_DATA:
        if (auto d = lf_as<SimRecvSimObjectData>(message, size))
            lf_onSimObjectData(*d);
        break;
    case SIM_RECV_SIMOBJECT_DATA_BYTYPE:
        if (auto d = lf_as<SimRecvSimObjectData>(message, size))
            lf_onSimObjectDataByType(*d);
        break;
    // The assigned id is not used; our objects are found by callsign through g_justAddedIds.
    case SIM_RECV_ASSIGNED_OBJECT_ID:
    case 16:
        break;
    default:
        gf_logLine(fmt::format("! Unknown Dispatch dwID {}", message->id));
        break;
    }
}

std::string gf_userStandName()
{
    return g_lastUserStandName.get();
}
