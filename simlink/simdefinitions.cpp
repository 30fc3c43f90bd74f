// Registrations made after each open, the requests on the user aircraft, the take-over of new AI
// objects and the common reaction to a failed call.
#include "simlink/simlink.h"

#include "core/log.h"
#include "core/messageline.h"
#include "core/stopstate.h"

namespace {

// Tells the simulator, once per connection, which events to send, how each data block is laid out
// and which client events stand for its own, then offers the requests that use these ids. Answers
// do not come back from the request calls: they arrive later in the dispatch procedure, so a
// requester gets the last stored data. The requests use the handle under g_simConnectMutex and
// report a failure after releasing it, by raising an error flag and asking for a stop.
struct Datum {
    const char* name;
    const char* unit;  // nullptr: no unit
    SimDataType type;
};

// These five lead both the AI position and the user aircraft definition. SimConnect packs values
// in the order they are added, so a change here shifts the layout of both blocks.
constexpr Datum lc_position[] = {
    {"Plane Latitude", "degree", SIM_DATATYPE_FLOAT64},
    {"Plane Longitude", "degree", SIM_DATATYPE_FLOAT64},
    {"Plane Pitch degrees", "radians", SIM_DATATYPE_FLOAT64},
    {"Plane Bank degrees", "radians", SIM_DATATYPE_FLOAT64},
    {"Plane Heading degrees true", "radians", SIM_DATATYPE_FLOAT64},
};

void lf_add(std::uint32_t defineId, const Datum& d)
{
    // No datum ids are given, hence the values arrive untagged and can be told apart by their
    // place alone.
    SimConnect_AddToDataDefinition(g_hSimConnect, defineId, d.name, d.unit, d.type, 0, SIM_UNUSED);
}

void lf_addToEventGroup(std::uint32_t eventId)
{
    SimConnect_AddClientEventToNotificationGroup(g_hSimConnect, GROUP_AI_EVENTS, eventId, true);
}

}  // namespace

// SimClient thread, right after an open; the results are not looked at.
void lf_defineSimData()
{
    // Read without the mutex: this thread is the one that sets and clears the handle while it
    // runs. A refused registration shows up later as an exception message in lf_onSimException.
    HANDLE h = g_hSimConnect;
    SimConnect_SubscribeToSystemEvent(h, EVENT_SIM, "Sim");
    SimConnect_SubscribeToSystemEvent(h, EVENT_OBJECT_ADDED, "ObjectAdded");
    SimConnect_SubscribeToSystemEvent(h, EVENT_OBJECT_REMOVED, "ObjectRemoved");
    SimConnect_SubscribeToSystemEvent(h, EVENT_POSITION_CHANGED, "PositionChanged");
    SimConnect_SubscribeToSystemEvent(h, EVENT_FLIGHT_LOADED, "FlightLoaded");
    SimConnect_SubscribeToSystemEvent(h, EVENT_FRAME, "Frame");

    // Variable length, so the reader takes the bound of the text from the message size.
    lf_add(DEFINE_USER_TITLE, {"TITLE", nullptr, SIM_DATATYPE_STRINGV});
    lf_add(DEFINE_USER_MODEL, {"ATC MODEL", nullptr, SIM_DATATYPE_STRING32});
    lf_add(DEFINE_USER_ON_GROUND, {"SIM ON GROUND", "Bool", SIM_DATATYPE_INT64});

    for (const Datum& d : lc_position)
        lf_add(DEFINE_AI_POSITION, d);
    lf_add(DEFINE_AI_POSITION, {"Plane Altitude", "feet", SIM_DATATYPE_FLOAT64});
    lf_add(DEFINE_AI_POSITION, {"Vertical Speed", "feet per second", SIM_DATATYPE_FLOAT64});
    lf_add(DEFINE_AI_POSITION, {"Airspeed True", "knots", SIM_DATATYPE_FLOAT64});

    // Twelve values of 8 bytes, 96 in all, are copied as one block into UserAcData. Order and
    // types here must match that record, or later fields take the wrong values.
    for (const Datum& d : lc_position)
        lf_add(DEFINE_USER_AC, d);
    lf_add(DEFINE_USER_AC, {"Plane Altitude", "feet", SIM_DATATYPE_FLOAT64});
    lf_add(DEFINE_USER_AC, {"Plane Alt Above Ground", "feet", SIM_DATATYPE_FLOAT64});
    lf_add(DEFINE_USER_AC, {"Ground Velocity", "knots", SIM_DATATYPE_FLOAT64});
    // The three clock values are what lf_onUserAcData turns into UTC seconds.
    lf_add(DEFINE_USER_AC, {"ZULU TIME", "Seconds", SIM_DATATYPE_INT64});
    lf_add(DEFINE_USER_AC, {"ZULU DAY OF YEAR", "Number", SIM_DATATYPE_INT64});
    lf_add(DEFINE_USER_AC, {"ZULU YEAR", "Number", SIM_DATATYPE_INT64});
    lf_add(DEFINE_USER_AC, {"LIGHT STATES", "Mask", SIM_DATATYPE_INT64});

    lf_add(DEFINE_STATIC_CG, {"Static CG to Ground", "feet", SIM_DATATYPE_FLOAT64});
    lf_add(DEFINE_STATIC_CG, {"Static Pitch", "radians", SIM_DATATYPE_FLOAT64});

    lf_add(DEFINE_LIGHT_ON_STATES, {"Light On States", "Mask", SIM_DATATYPE_INT64});

    lf_add(DEFINE_AC_IN_RANGE, {"Plane Alt Above Ground", "feet", SIM_DATATYPE_FLOAT64});
    lf_add(DEFINE_AC_IN_RANGE, {"Ground Altitude", "feet", SIM_DATATYPE_FLOAT64});
    lf_add(DEFINE_AC_IN_RANGE, {"SIM ON GROUND", "Bool", SIM_DATATYPE_INT64});
    // Compared with the callsigns of the pending creations to recognize our own new objects.
    lf_add(DEFINE_AC_IN_RANGE, {"ATC ID", nullptr, SIM_DATATYPE_STRING32});

    lf_add(DEFINE_AI_LEVERS, {"SPOILERS HANDLE POSITION", "percent", SIM_DATATYPE_FLOAT64});
    lf_add(DEFINE_AI_LEVERS, {"GENERAL ENG THROTTLE LEVER POSITION:1", "percent", SIM_DATATYPE_FLOAT64});
    lf_add(DEFINE_AI_LEVERS, {"GENERAL ENG THROTTLE LEVER POSITION:2", "percent", SIM_DATATYPE_FLOAT64});

    constexpr std::pair<SimEventId, const char*> mappings[] = {
        {EVENT_GEAR_SET, "GEAR_SET"},
        {EVENT_ENGINE_AUTO_START, "ENGINE_AUTO_START"},
        {EVENT_ENGINE_AUTO_SHUTDOWN, "ENGINE_AUTO_SHUTDOWN"},
        {EVENT_THROTTLE_SET, "THROTTLE_SET"},
        {EVENT_FLAPS_SET, "FLAPS_SET"},
        {EVENT_SPOILERS_SET, "SPOILERS_SET"},
        {EVENT_NAV_LIGHTS_SET, "NAV_LIGHTS_SET"},
        {EVENT_BEACON_LIGHTS_SET, "BEACON_LIGHTS_SET"},
        {EVENT_LANDING_LIGHTS_SET, "LANDING_LIGHTS_SET"},
        {EVENT_TAXI_LIGHTS_SET, "TAXI_LIGHTS_SET"},
        {EVENT_STROBES_SET, "STROBES_SET"},
        {EVENT_LOGO_LIGHTS_SET, "LOGO_LIGHTS_SET"},
        {EVENT_CABIN_LIGHTS_SET, "CABIN_LIGHTS_SET"},
        {EVENT_ALL_LIGHTS_TOGGLE, "ALL_LIGHTS_TOGGLE"},
        {EVENT_FREEZE_LATITUDE_LONGITUDE_SET, "FREEZE_LATITUDE_LONGITUDE_SET"},
        {EVENT_FREEZE_ALTITUDE_SET, "FREEZE_ALTITUDE_SET"},
        {EVENT_FREEZE_ATTITUDE_SET, "FREEZE_ATTITUDE_SET"},
    };
    // The mapping comes first, so that the ids put in the group below already stand for simulator
    // events.
    for (const auto& [id, name] : mappings)
        SimConnect_MapClientEventToSimEvent(h, id, name);

    // Every mapped event but the engine start.
    constexpr SimEventId group[] = {
        EVENT_NAV_LIGHTS_SET,    EVENT_BEACON_LIGHTS_SET, EVENT_LANDING_LIGHTS_SET,  EVENT_TAXI_LIGHTS_SET,
        EVENT_STROBES_SET,       EVENT_LOGO_LIGHTS_SET,   EVENT_CABIN_LIGHTS_SET,    EVENT_ALL_LIGHTS_TOGGLE,
        EVENT_FLAPS_SET,         EVENT_SPOILERS_SET,      EVENT_GEAR_SET,            EVENT_ENGINE_AUTO_SHUTDOWN,
        EVENT_THROTTLE_SET,      EVENT_FREEZE_LATITUDE_LONGITUDE_SET, EVENT_FREEZE_ALTITUDE_SET,
        EVENT_FREEZE_ATTITUDE_SET,
    };
    for (SimEventId id : group)
        lf_addToEventGroup(id);
    SimConnect_SetNotificationGroupPriority(h, GROUP_AI_EVENTS, 1);
}

// The request is for one answer, which the SimClient thread stores later. The copy returned here
// comes from an earlier answer and is all zero before the first, so a caller wanting fresh data
// has to ask again.
UserAcData gf_requestUserAcData()
{
    bool failed = false;
    UserAcData copy;
    {
        std::lock_guard lock(g_simConnectMutex);
        // Once the error flag is set nothing more is sent, so later calls add no further failures,
        // but the copy is still returned.
        if (!g_simConnectError.load() && g_hSimConnect)
            failed = FAILED(SimConnect_RequestDataOnSimObject(g_hSimConnect, REQUEST_USER_DATA, DEFINE_USER_AC,
                                                              SIM_OBJECT_ID_USER, SIM_PERIOD_ONCE));
        copy = g_userAcData;
    }
    if (failed) {
        gf_logAlert("SimConnect request user ac position fails");
        gf_simConnectRequestError();
    }
    return copy;
}

void gf_requestUserAcTitleModel()
{
    bool titleFailed = false;
    bool modelFailed = false;
    {
        std::lock_guard lock(g_simConnectMutex);
        if (!g_hSimConnect)
            return;
        // The title goes first because the model handler may deduce the type from g_userAcTitle.
        titleFailed = FAILED(SimConnect_RequestDataOnSimObject(g_hSimConnect, REQUEST_USER_TITLE, DEFINE_USER_TITLE,
                                                               SIM_OBJECT_ID_USER, SIM_PERIOD_ONCE));
        modelFailed = FAILED(SimConnect_RequestDataOnSimObject(g_hSimConnect, REQUEST_USER_MODEL, DEFINE_USER_MODEL,
                                                               SIM_OBJECT_ID_USER, SIM_PERIOD_ONCE));
    }
    // Reported outside the mutex: the message line and the log come after it in the lock order.
    if (titleFailed) {
        gf_logAlert("SimConnect request user ac title fails");
        gf_simConnectRequestError();
    }
    if (modelFailed) {
        gf_logAlert("SimConnect reques user ac model fails");
        gf_simConnectRequestError();
    }
}

void gf_takeOverAiObject(std::uint32_t objectId)
{
    std::lock_guard lock(g_simConnectMutex);
    if (!g_hSimConnect)
        return;
    // Without the release and the freezes the simulator would go on moving the object between our
    // position writes. The three events leave with a later frame flush; the value 1 switches a
    // freeze on.
    SimConnect_AIReleaseControl(g_hSimConnect, objectId, REQUEST_RELEASE_AI);
    // Appended here directly: the queue functions take the mutex themselves.
    g_simEvents.push_back(ClientEvent{objectId, EVENT_FREEZE_LATITUDE_LONGITUDE_SET, 1});
    g_simEvents.push_back(ClientEvent{objectId, EVENT_FREEZE_ALTITUDE_SET, 1});
    g_simEvents.push_back(ClientEvent{objectId, EVENT_FREEZE_ATTITUDE_SET, 1});
}

void gf_simConnectRequestError()
{
    gf_showMessage("SimConnect request error", true);
    g_simConnectError = true;
    // lf_simClientThread looks for this exit reason after its loop and then dispatches a little
    // longer, to catch a simulator that is closing.
    gf_requestStop(ExitReason::SimConnectError, 9, "SimConnect request error");
}
