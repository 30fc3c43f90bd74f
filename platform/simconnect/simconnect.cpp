// The SimConnect operations: each finds its connection in the running (or stopped) SimWorld and
// acts on the world under the world's mutex.
#include "platform/simconnect/simworldstate.h"
#include "platform/win/asciicase.h"
#include "platform/win/paths.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include <fmt/format.h>
#include <pugixml.hpp>

namespace {

// Lock order: the registry mutex, then a world's mutex.
std::mutex g_simRegistryMutex;
// The world that SimConnect_Open connects to, null when no simulator runs. Guarded by the registry
// mutex.
std::shared_ptr<SimWorldState> g_simRunningWorld;
// Connection id to its world. The shared ownership keeps a stopped world alive until its
// connections are closed, so their handles still resolve.
std::unordered_map<std::uint64_t, std::shared_ptr<SimWorldState>> g_simHandles;
// Starts at 1 because id 0 would become a null handle, which every operation rejects. Ids only
// count up, so a closed handle does not come to mean a newer connection.
std::uint64_t g_simNextConnectionId = 1;

// A handle is the connection id stored in a pointer type. It is not an address and must not be
// dereferenced.
HANDLE lf_handleOf(std::uint64_t id) { return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(id)); }
std::uint64_t lf_idOf(HANDLE handle) { return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(handle)); }

// A connection with its world locked; empty when the handle is not usable.
struct Access {
    // The member order matters: members are destroyed in reverse, so the lock is released before
    // the last reference to the world, and with it the mutex, can go away.
    std::shared_ptr<SimWorldState> world;
    std::unique_lock<std::mutex> lock;
    // Points into the world's connections and is valid only while the lock is held.
    SimConnection* c = nullptr;
    explicit operator bool() const { return c != nullptr; }
};

// Two lookups are needed: the registry gives the world, and the world gives the connection. With
// evenFailed a connection marked as failed is accepted too, which SimConnect_CallDispatch uses to
// hand out its remaining messages.
Access lf_access(HANDLE handle, bool evenFailed = false)
{
    Access a;
    if (!handle)
        return a;
    std::uint64_t id = lf_idOf(handle);
    {
        // The registry mutex is released before the world's mutex is taken, so a busy world does
        // not block operations on other handles. The shared pointer copied here keeps the world
        // alive in between.
        std::lock_guard lock(g_simRegistryMutex);
        auto it = g_simHandles.find(id);
        if (it == g_simHandles.end())
            return a;
        a.world = it->second;
    }
    a.lock = std::unique_lock(a.world->mutex);
    // The connection may have been closed between the two locks, so it is looked up again under
    // the world's mutex. When it is gone, c stays null and the result tests false.
    auto it = a.world->connections.find(id);
    if (it != a.world->connections.end() && (evenFailed || !it->second.failed))
        a.c = &it->second;
    return a;
}

// The access for one call of an operation; empty too when the test interface makes it fail.
Access lf_call(HANDLE handle, std::string_view operation)
{
    // Operations that must also check their pointer arguments call lf_access instead and ask
    // gf_simCallFails themselves, after those checks.
    Access a = lf_access(handle);
    if (a && gf_simCallFails(*a.world, operation))
        return Access{};
    return a;
}

// Turns a null argument into an empty text, because building a string or string_view from a null
// pointer is undefined.
const char* lf_text(const char* s) { return s ? s : ""; }

const char* lf_typeName(SimDataType type)
{
    switch (type) {
    case SIM_DATATYPE_INT32: return "INT32";
    case SIM_DATATYPE_INT64: return "INT64";
    case SIM_DATATYPE_FLOAT32: return "FLOAT32";
    case SIM_DATATYPE_FLOAT64: return "FLOAT64";
    case SIM_DATATYPE_STRING32: return "STRING32";
    case SIM_DATATYPE_STRINGV: return "STRINGV";
    default: return "INVALID";
    }
}

// Ignores ASCII case, so "Sim" and "SIM" both find "sim"; names in the table must therefore be
// lower case. The output is left unset when the result is false.
bool lf_systemEvent(std::string_view name, SimSystemEvent& event)
{
    static constexpr std::pair<const char*, SimSystemEvent> lc_events[] = {
        {"sim", SimSystemEvent::Sim},
        {"objectadded", SimSystemEvent::ObjectAdded},
        {"objectremoved", SimSystemEvent::ObjectRemoved},
        {"positionchanged", SimSystemEvent::PositionChanged},
        {"flightloaded", SimSystemEvent::FlightLoaded},
        {"frame", SimSystemEvent::Frame},
    };
    const std::string lower = gf_asciiLowered(name);
    for (const auto& [n, e] : lc_events)
        if (lower == n) {
            event = e;
            return true;
        }
    return false;
}

// The object an operation names: 0 is the user aircraft.
SimObjectState* lf_object(SimWorldState& w, std::uint32_t objectId)
{
    if (objectId == SIM_OBJECT_ID_USER)
        objectId = w.scenario.userObjectId;
    // The pointer leads into the world's object map, so use it only under the world's mutex and
    // not after the object is erased.
    auto it = w.objects.find(objectId);
    return it == w.objects.end() ? nullptr : &it->second;
}

// Checks an AI operation's object: unknown ids and the user aircraft raise exceptions.
SimObjectState* lf_aiObject(Access& a, std::uint32_t objectId, std::uint32_t sendId)
{
    // Naming the user aircraft by SIM_OBJECT_ID_USER counts as an unknown id, while naming it by
    // its real object id passes the lookup and is refused below with a different exception.
    SimObjectState* o = objectId == SIM_OBJECT_ID_USER ? nullptr : lf_object(*a.world, objectId);
    if (!o) {
        // The last argument is the position of the offending parameter, counted from 1 after the
        // handle; the object id comes first in all AI operations that use this check.
        gf_simPostException(*a.c, SIM_EXCEPTION_UNRECOGNIZED_ID, sendId, 1);
        return nullptr;
    }
    if (o->user) {
        gf_simPostException(*a.c, SIM_EXCEPTION_OPERATION_INVALID_FOR_OBJECT_TYPE, sendId, 1);
        return nullptr;
    }
    return o;
}

// Changes the object only after the whole plan has been checked, so a failed load leaves its
// previous plan in place. Departure and destination are required, while a missing FPType just
// gives empty flight rules.
bool lf_loadFlightPlan(const char* path, SimObjectState& o)
{
    pugi::xml_document doc;
    if (!doc.load_file(gf_hostPath(std::string_view(path)).c_str()))
        return false;
    // pugixml returns empty nodes and empty texts for missing elements, so this chain needs no
    // check at each step; the test below catches them all.
    pugi::xml_node plan = doc.child("SimBase.Document").child("FlightPlan.FlightPlan");
    std::string departure = plan.child_value("DepartureID");
    std::string destination = plan.child_value("DestinationID");
    if (!plan || departure.empty() || destination.empty())
        return false;
    o.flightRules = plan.child_value("FPType");
    o.departure = std::move(departure);
    o.destination = std::move(destination);
    return true;
}

}  // namespace

void gf_simSetRunningWorld(const std::shared_ptr<SimWorldState>& world)
{
    std::lock_guard lock(g_simRegistryMutex);
    // Setting the same world again is allowed. Any other value, even null, throws while a world is
    // registered, so the old one must be cleared first.
    if (g_simRunningWorld && g_simRunningWorld != world)
        throw std::logic_error("SimWorld: another simulator is running");
    g_simRunningWorld = world;
}

void gf_simClearRunningWorld(const SimWorldState* world)
{
    std::lock_guard lock(g_simRegistryMutex);
    // Clears only its own registration, so a world that ends late cannot unregister another one.
    // Open handles stay in g_simHandles and keep working on the stopped world.
    if (g_simRunningWorld.get() == world)
        g_simRunningWorld.reset();
}

// Needs a running world. On failure after the null check the caller's handle is null. On success
// the open message already waits in the inbox, so the first dispatch delivers it unless the world
// posted something before it.
HRESULT SimConnect_Open(HANDLE* handle, const char* name, void* /*window*/, std::uint32_t /*userEventWin32*/,
                        HANDLE /*eventHandle*/, std::uint32_t /*configIndex*/)
{
    if (!handle)
        return E_FAIL;
    *handle = nullptr;
    // Both mutexes are held to the end, taken in the documented order, so the running world cannot
    // be cleared or replaced while the connection is being set up.
    std::lock_guard registry(g_simRegistryMutex);
    if (!g_simRunningWorld)
        return E_FAIL;
    SimWorldState& w = *g_simRunningWorld;
    std::lock_guard lock(w.mutex);
    if (!w.running || gf_simCallFails(w, "Open"))
        return E_FAIL;
    std::uint64_t id = g_simNextConnectionId++;
    SimConnection& c = w.connections[id];
    // A plain pointer back to the world; the owning reference for this connection is the one put
    // into g_simHandles below.
    c.world = &w;
    c.id = id;
    c.name = lf_text(name);
    gf_simRecord(w, fmt::format("Open|{}", c.name));

    SimMessage m = gf_simMakeMessage(SIM_RECV_OPEN, sizeof(SimRecvOpen));
    auto& open = gf_simMessageAs<SimRecvOpen>(m);
    const std::string& simName = w.scenario.simulatorName;
    // Copies at most one byte less than the array holds, so a long simulator name is cut and the
    // last byte is not overwritten.
    std::memcpy(open.applicationName, simName.data(), std::min(simName.size(), sizeof(open.applicationName) - 1));
    open.applicationVersionMajor = w.scenario.version[0];
    open.applicationVersionMinor = w.scenario.version[1];
    open.applicationBuildMajor = w.scenario.version[2];
    open.applicationBuildMinor = w.scenario.version[3];
    open.simConnectVersionMajor = w.scenario.version[0];
    open.simConnectVersionMinor = 0;
    open.simConnectBuildMajor = 0;
    open.simConnectBuildMinor = 0;
    gf_simPost(c, std::move(m));

    g_simHandles.emplace(id, g_simRunningWorld);
    *handle = lf_handleOf(id);
    return S_OK;
}

// Removes the connection in two steps, first from the registry and then from its world. A second
// close of the same handle finds no entry and returns E_FAIL.
HRESULT SimConnect_Close(HANDLE handle)
{
    if (!handle)
        return E_FAIL;
    std::uint64_t id = lf_idOf(handle);
    std::shared_ptr<SimWorldState> world;
    {
        std::lock_guard lock(g_simRegistryMutex);
        auto it = g_simHandles.find(id);
        if (it == g_simHandles.end())
            return E_FAIL;
        world = std::move(it->second);
        // The handle is gone from here on, even when the test interface makes this call report a
        // failure.
        g_simHandles.erase(it);
    }
    std::lock_guard lock(world->mutex);
    auto c = world->connections.find(id);
    if (c == world->connections.end())
        return E_FAIL;
    gf_simRecord(*world, "Close");
    bool fails = gf_simCallFails(*world, "Close");
    // Messages still in the inbox are counted as delivered, because nobody can fetch them any
    // more. This must precede the erase, which destroys the inbox.
    world->deliveredMessages += c->second.inbox.size();
    world->connections.erase(c);
    world->delivered.notify_all();
    return fails ? E_FAIL : S_OK;
}

// Takes the whole inbox under the lock and calls the procedure for each message after releasing
// it. The procedure may therefore call other operations on the same handle, which would otherwise
// deadlock on the world's mutex.
HRESULT SimConnect_CallDispatch(HANDLE handle, SimDispatchProc proc, void* context)
{
    if (!proc)
        return E_FAIL;
    std::deque<SimMessage> messages;
    std::shared_ptr<SimWorldState> world;
    {
        Access a = lf_access(handle, true);
        if (!a)
            return E_FAIL;
        if (gf_simCallFails(*a.world, "CallDispatch"))
            return E_FAIL;
        // Messages posted while the procedure runs go into the emptied inbox and wait for the next
        // call.
        messages.swap(a.c->inbox);
        // A failed connection first delivers what it had received; only a call that finds its
        // inbox empty returns E_FAIL.
        if (messages.empty() && a.c->failed)
            return E_FAIL;
        // Keeps the world alive after the access ends, as the procedure may close this very
        // handle.
        world = a.world;
    }
    // Counted when the procedure returned; what an escaping exception leaves undelivered is lost.
    auto lt_delivered = [&] {
        std::lock_guard lock(world->mutex);
        world->deliveredMessages += messages.size();
        world->delivered.notify_all();
    };
    try {
        for (SimMessage& m : messages) {
            // Each message buffer begins with the common SimRecv header, which carries the size
            // passed on.
            auto* r = reinterpret_cast<SimRecv*>(m.data());
            proc(r, r->size, context);
        }
    } catch (...) {
        lt_delivered();
        throw;
    }
    lt_delivered();
    return S_OK;
}

// Gives the id of the latest counted operation, which a later exception message carries as well.
// The query itself does not advance the counter: after an operation with id 8 it returns 8 however
// often it is called.
HRESULT SimConnect_GetLastSentPacketID(HANDLE handle, std::uint32_t* sendId)
{
    Access a = lf_access(handle);
    if (!a || !sendId)
        return E_FAIL;
    if (gf_simCallFails(*a.world, "GetLastSentPacketID"))
        return E_FAIL;
    *sendId = a.c->lastSendId;
    return S_OK;
}

HRESULT SimConnect_SubscribeToSystemEvent(HANDLE handle, std::uint32_t eventId, const char* systemEventName)
{
    Access a = lf_call(handle, "SubscribeToSystemEvent");
    if (!a)
        return E_FAIL;
    // The id is advanced before the arguments are checked, so an exception carries the id of the
    // call that caused it: with lastSendId at 7, this call and its exception both get 8.
    std::uint32_t sendId = ++a.c->lastSendId;
    gf_simRecord(*a.world, fmt::format("SubscribeToSystemEvent|{}|{}", eventId, lf_text(systemEventName)));
    SimSystemEvent event;
    // An unknown name is not a failed call: the result is S_OK and the error arrives later through
    // the dispatch as an exception message. The other operations report bad ids and names the same
    // way.
    if (!lf_systemEvent(lf_text(systemEventName), event)) {
        gf_simPostException(*a.c, SIM_EXCEPTION_NAME_UNRECOGNIZED, sendId, 2);
        return S_OK;
    }
    a.c->subscriptions.emplace(event, eventId);
    // A new subscriber to this event learns the current state at once, 1 while the flight runs and
    // 0 otherwise, instead of waiting for the next change.
    if (event == SimSystemEvent::Sim)
        gf_simPost(*a.c, gf_simMakeEvent(eventId, a.world->scenario.flightRunning ? 1 : 0));
    return S_OK;
}

// Appends one datum to a definition; the order of the calls is the order of the data in the
// definition.
HRESULT SimConnect_AddToDataDefinition(HANDLE handle, std::uint32_t defineId, const char* datumName,
                                       const char* unitsName, SimDataType datumType, float /*epsilon*/,
                                       std::uint32_t /*datumId*/)
{
    Access a = lf_call(handle, "AddToDataDefinition");
    if (!a)
        return E_FAIL;
    std::uint32_t sendId = ++a.c->lastSendId;
    gf_simRecord(*a.world, fmt::format("AddToDataDefinition|{}|{}|{}|{}", defineId, lf_text(datumName),
                                       lf_text(unitsName), lf_typeName(datumType)));
    SimDatum datum;
    SimExceptionId ex = gf_simMakeDatum(lf_text(datumName), lf_text(unitsName), datumType, datum);
    if (ex != SIM_EXCEPTION_NONE) {
        // Names parameter 4, the type, when the type is invalid, and parameter 2, the datum name,
        // for other errors. The definition is looked up only afterwards, so a rejected first datum
        // does not create an empty one.
        gf_simPostException(*a.c, ex, sendId, ex == SIM_EXCEPTION_INVALID_DATA_TYPE ? 4 : 2);
        return S_OK;
    }
    SimDefinition& def = a.c->definitions[defineId];
    // One such datum makes the whole definition unusable for SimConnect_SetDataOnSimObject.
    if (datum.type == SIM_DATATYPE_STRINGV)
        def.hasStringV = true;
    // The running sum is the unit size that SimConnect_SetDataOnSimObject demands: data of 8, 8
    // and 4 bytes give 20.
    def.fixedSize += datum.size;
    def.data.push_back(datum);
    return S_OK;
}

HRESULT SimConnect_MapClientEventToSimEvent(HANDLE handle, std::uint32_t eventId, const char* eventName)
{
    Access a = lf_call(handle, "MapClientEventToSimEvent");
    if (!a)
        return E_FAIL;
    std::uint32_t sendId = ++a.c->lastSendId;
    gf_simRecord(*a.world, fmt::format("MapClientEventToSimEvent|{}|{}", eventId, lf_text(eventName)));
    SimEventKind kind;
    if (!gf_simEventKind(lf_text(eventName), kind)) {
        gf_simPostException(*a.c, SIM_EXCEPTION_NAME_UNRECOGNIZED, sendId, 2);
        return S_OK;
    }
    // Mapping an event id again replaces its former event. The name is kept beside the kind for
    // the transcript of later transmissions.
    a.c->clientEvents[eventId] = SimClientEvent{kind, lf_text(eventName)};
    return S_OK;
}

HRESULT SimConnect_AddClientEventToNotificationGroup(HANDLE handle, std::uint32_t groupId, std::uint32_t eventId,
                                                     bool maskable)
{
    Access a = lf_call(handle, "AddClientEventToNotificationGroup");
    if (!a)
        return E_FAIL;
    ++a.c->lastSendId;
    gf_simRecord(*a.world, fmt::format("AddClientEventToNotificationGroup|{}|{}|{}", groupId, eventId, maskable ? 1 : 0));
    // The group is created by its first event. The event id is not checked against the mapped
    // events, and adding it twice stores it twice.
    a.c->groups[groupId].push_back(eventId);
    return S_OK;
}

HRESULT SimConnect_SetNotificationGroupPriority(HANDLE handle, std::uint32_t groupId, std::uint32_t priority)
{
    Access a = lf_call(handle, "SetNotificationGroupPriority");
    if (!a)
        return E_FAIL;
    ++a.c->lastSendId;
    gf_simRecord(*a.world, fmt::format("SetNotificationGroupPriority|{}|{}", groupId, priority));
    // The latest priority wins, and the group need not have any events yet.
    a.c->groupPriorities[groupId] = priority;
    return S_OK;
}

HRESULT SimConnect_RequestDataOnSimObject(HANDLE handle, std::uint32_t requestId, std::uint32_t defineId,
                                          std::uint32_t objectId, SimPeriod period, std::uint32_t /*flags*/,
                                          std::uint32_t /*origin*/, std::uint32_t /*interval*/, std::uint32_t /*limit*/)
{
    Access a = lf_call(handle, "RequestDataOnSimObject");
    if (!a)
        return E_FAIL;
    std::uint32_t sendId = ++a.c->lastSendId;
    gf_simRecord(*a.world,
                 fmt::format("RequestDataOnSimObject|{}|{}|{}|{}", requestId, defineId, objectId,
                             static_cast<std::uint32_t>(period)));
    // Both ids are checked before the stored requests are touched, so a rejected call leaves an
    // earlier request running. Even a cancelling call must name a valid definition and object.
    if (!a.c->definitions.contains(defineId)) {
        gf_simPostException(*a.c, SIM_EXCEPTION_UNRECOGNIZED_ID, sendId, 2);
        return S_OK;
    }
    SimObjectState* o = lf_object(*a.world, objectId);
    if (!o) {
        gf_simPostException(*a.c, SIM_EXCEPTION_UNRECOGNIZED_ID, sendId, 3);
        return S_OK;
    }
    // A request id has at most one periodic request. The old one is dropped first, so a repeated
    // id replaces it, SIM_PERIOD_NEVER just cancels it, and SIM_PERIOD_ONCE ends it with one last
    // answer.
    std::erase_if(a.c->periodic, [&](const SimPeriodicRequest& r) { return r.requestId == requestId; });
    if (period == SIM_PERIOD_NEVER)
        return S_OK;
    // These two periods get their first data immediately, as item 1 of 1; other repeating periods
    // are only stored here.
    if (period == SIM_PERIOD_ONCE || period == SIM_PERIOD_SECOND)
        gf_simPostObjectData(*a.world, *a.c, SIM_RECV_SIMOBJECT_DATA, requestId, defineId, *o, 1, 1);
    // Stores the object's own id rather than the argument, so a request for the user aircraft
    // holds its real id.
    if (period != SIM_PERIOD_ONCE)
        a.c->periodic.push_back(SimPeriodicRequest{requestId, defineId, o->id, period});
    return S_OK;
}

HRESULT SimConnect_RequestDataOnSimObjectType(HANDLE handle, std::uint32_t requestId, std::uint32_t defineId,
                                              std::uint32_t radiusMetres, SimObjectType type)
{
    Access a = lf_call(handle, "RequestDataOnSimObjectType");
    if (!a)
        return E_FAIL;
    std::uint32_t sendId = ++a.c->lastSendId;
    gf_simRecord(*a.world, fmt::format("RequestDataOnSimObjectType|{}|{}|{}|{}", requestId, defineId, radiusMetres,
                                       static_cast<std::uint32_t>(type)));
    if (!a.c->definitions.contains(defineId)) {
        gf_simPostException(*a.c, SIM_EXCEPTION_UNRECOGNIZED_ID, sendId, 2);
        return S_OK;
    }
    SimWorldState& w = *a.world;
    const SimObjectState& user = w.user();
    // The search radius is capped at 200000 metres, so a request for 500000 is answered as one for
    // 200000.
    double radius = std::min<double>(radiusMetres, 200000.0);
    // The matches are collected before anything is posted, since each message carries the total as
    // well as its own number. The pointers stay valid because the world remains locked.
    std::vector<const SimObjectState*> found;
    for (const auto& [id, o] : w.objects) {
        // The user type goes by the user flag and not by the object's own type, so the user
        // aircraft is also found under its ordinary type.
        bool typeMatches = type == SIM_OBJECT_TYPE_ALL || (type == SIM_OBJECT_TYPE_USER ? o.user : o.type == type);
        if (typeMatches && gf_simDistanceMetres(user.latitude, user.longitude, o.latitude, o.longitude) <= radius)
            found.push_back(&o);
    }
    auto outOf = static_cast<std::uint32_t>(found.size());
    // Three matches are posted as 1 of 3, 2 of 3 and 3 of 3. Without a match no message is posted
    // at all, so the caller gets no empty answer.
    for (std::uint32_t i = 0; i < outOf; ++i)
        gf_simPostObjectData(w, *a.c, SIM_RECV_SIMOBJECT_DATA_BYTYPE, requestId, defineId, *found[i], i + 1, outOf);
    return S_OK;
}

HRESULT SimConnect_SetDataOnSimObject(HANDLE handle, std::uint32_t defineId, std::uint32_t objectId,
                                      std::uint32_t flags, std::uint32_t arrayCount, std::uint32_t unitSize,
                                      const void* data)
{
    Access a = lf_access(handle);
    if (!a || !data)
        return E_FAIL;
    if (gf_simCallFails(*a.world, "SetDataOnSimObject"))
        return E_FAIL;
    std::uint32_t sendId = ++a.c->lastSendId;
    SimWorldState& w = *a.world;
    // Written only when the scenario asks for it, unlike the records of the other operations.
    if (w.scenario.transcriptSetData)
        gf_simRecord(w, fmt::format("SetDataOnSimObject|{}|{}|{}|{}|{}", defineId, objectId, flags, arrayCount, unitSize));
    auto def = a.c->definitions.find(defineId);
    if (def == a.c->definitions.end()) {
        gf_simPostException(*a.c, SIM_EXCEPTION_UNRECOGNIZED_ID, sendId, 1);
        return S_OK;
    }
    if (def->second.hasStringV) {
        gf_simPostException(*a.c, SIM_EXCEPTION_INVALID_DATA_TYPE, sendId, 1);
        return S_OK;
    }
    // The size must equal the definition's sum exactly, because the unpacking reads the caller's
    // buffer by that definition.
    if (unitSize != def->second.fixedSize) {
        gf_simPostException(*a.c, SIM_EXCEPTION_INVALID_DATA_SIZE, sendId, 5);
        return S_OK;
    }
    SimObjectState* o = lf_object(w, objectId);
    if (!o) {
        gf_simPostException(*a.c, SIM_EXCEPTION_UNRECOGNIZED_ID, sendId, 2);
        return S_OK;
    }
    gf_simUnpackData(w, *o, def->second, static_cast<const std::byte*>(data));
    // Counts accepted writes only; the rejected calls above have already returned.
    ++o->positionWrites;
    return S_OK;
}

HRESULT SimConnect_TransmitClientEvent(HANDLE handle, std::uint32_t objectId, std::uint32_t eventId,
                                       std::uint32_t data, std::uint32_t groupId, std::uint32_t flags)
{
    Access a = lf_call(handle, "TransmitClientEvent");
    if (!a)
        return E_FAIL;
    std::uint32_t sendId = ++a.c->lastSendId;
    auto event = a.c->clientEvents.find(eventId);
    // The transcript shows the mapped name, or the bare number when the event id was never mapped,
    // so rejected calls can be read there too.
    std::string name = event == a.c->clientEvents.end() ? std::to_string(eventId) : event->second.name;
    gf_simRecord(*a.world, fmt::format("TransmitClientEvent|{}|{}|{}|{}|{}", objectId, name, data, groupId, flags));
    if (event == a.c->clientEvents.end()) {
        gf_simPostException(*a.c, SIM_EXCEPTION_UNRECOGNIZED_ID, sendId, 2);
        return S_OK;
    }
    SimObjectState* o = lf_object(*a.world, objectId);
    if (!o) {
        gf_simPostException(*a.c, SIM_EXCEPTION_UNRECOGNIZED_ID, sendId, 1);
        return S_OK;
    }
    gf_simApplyEvent(*o, event->second.kind, data);
    return S_OK;
}

// Only queues the aircraft: it joins the pending objects with the frame in which it is due, and
// S_OK does not mean that it exists. Refusals arrive as exception messages.
HRESULT SimConnect_AICreateNonATCAircraft(HANDLE handle, const char* containerTitle, const char* tailNumber,
                                          SimInitPosition initPos, std::uint32_t requestId)
{
    Access a = lf_access(handle);
    if (!a || !containerTitle || !tailNumber)
        return E_FAIL;
    if (gf_simCallFails(*a.world, "AICreateNonATCAircraft"))
        return E_FAIL;
    std::uint32_t sendId = ++a.c->lastSendId;
    SimWorldState& w = *a.world;
    gf_simRecord(w, fmt::format("AICreateNonATCAircraft|{}|{}|{}", containerTitle, tailNumber, requestId));
    // The flag works once: this attempt uses it up, and the next creation is judged normally.
    if (w.failNextCreation) {
        w.failNextCreation = false;
        gf_simPostException(*a.c, SIM_EXCEPTION_CREATE_OBJECT_FAILED, sendId, 1);
        return S_OK;
    }
    // Pending aircraft count against the limit as well, and the one subtracted is the user
    // aircraft: 3 pending and 11 objects give 13.
    std::size_t count = w.pending.size() + w.objects.size() - 1;
    if (count >= SIM_MAX_AI_OBJECTS) {
        gf_simPostException(*a.c, SIM_EXCEPTION_TOO_MANY_OBJECTS, sendId, 1);
        return S_OK;
    }
    // Installed titles are keyed in lower case, so the caller's spelling may differ in case; the
    // object takes the installed spelling.
    auto installed = w.installed.find(gf_asciiLowered(containerTitle));
    if (installed == w.installed.end()) {
        gf_simPostException(*a.c, SIM_EXCEPTION_CREATE_OBJECT_FAILED, sendId, 1);
        return S_OK;
    }
    // Angles arrive in degrees and are stored in radians, so a heading of 90 becomes about 1.571.
    constexpr double degree = 3.141592653589793 / 180.0;
    SimObjectState o;
    o.type = SIM_OBJECT_TYPE_AIRCRAFT;
    o.createdByClient = true;
    o.title = installed->second.title;
    o.atcId = tailNumber;
    o.latitude = initPos.latitude;
    o.longitude = initPos.longitude;
    o.altitudeFt = initPos.altitude;
    o.pitch = initPos.pitch * degree;
    o.bank = initPos.bank * degree;
    o.heading = initPos.heading * degree;
    o.airspeedTrueKt = initPos.airspeed;
    o.groundSpeedKt = initPos.airspeed;
    o.staticCgFt = installed->second.staticCgFt;
    o.staticPitch = installed->second.staticPitchDeg * degree;
    // On the ground the caller's altitude, pitch and bank are replaced by the resting attitude: a
    // ground elevation of 364 ft and a static height of 5.5 ft give 369.5 ft.
    if (initPos.onGround) {
        o.altitudeFt = w.scenario.groundElevationFt + o.staticCgFt;
        o.pitch = o.staticPitch;
        o.bank = 0;
    }
    // An aircraft created on the ground has its gear down and engines off; one created in the air
    // has the opposite.
    o.gearDown = initPos.onGround != 0;
    o.enginesRunning = initPos.onGround == 0;
    SimPendingObject p;
    p.object = std::move(o);
    // At least one frame passes before the aircraft is due, even when the scenario says 0: at
    // frame 100 it is then due in frame 101.
    p.appearFrame = w.frame + static_cast<std::uint64_t>(std::max(1, w.scenario.appearFrames));
    // Holding the connection's id instead of a pointer leaves nothing dangling if the connection
    // closes while the aircraft is pending.
    p.connectionId = a.c->id;
    p.requestId = requestId;
    w.pending.push_back(std::move(p));
    return S_OK;
}

HRESULT SimConnect_AIReleaseControl(HANDLE handle, std::uint32_t objectId, std::uint32_t requestId)
{
    Access a = lf_call(handle, "AIReleaseControl");
    if (!a)
        return E_FAIL;
    std::uint32_t sendId = ++a.c->lastSendId;
    gf_simRecord(*a.world, fmt::format("AIReleaseControl|{}|{}", objectId, requestId));
    // On a bad id lf_aiObject has already posted the exception, so nothing more is needed here.
    if (SimObjectState* o = lf_aiObject(a, objectId, sendId))
        o->aiControlled = false;
    return S_OK;
}

HRESULT SimConnect_AIRemoveObject(HANDLE handle, std::uint32_t objectId, std::uint32_t requestId)
{
    Access a = lf_call(handle, "AIRemoveObject");
    if (!a)
        return E_FAIL;
    std::uint32_t sendId = ++a.c->lastSendId;
    gf_simRecord(*a.world, fmt::format("AIRemoveObject|{}|{}", objectId, requestId));
    if (lf_aiObject(a, objectId, sendId)) {
        auto& removals = a.world->pendingRemovals;
        // The object stays in the world for now and is only queued for removal. A repeated request
        // is accepted but not queued twice.
        if (std::find(removals.begin(), removals.end(), objectId) == removals.end())
            removals.push_back(objectId);
    }
    return S_OK;
}

HRESULT SimConnect_AISetAircraftFlightPlan(HANDLE handle, std::uint32_t objectId, const char* flightPlanPath,
                                           std::uint32_t requestId)
{
    Access a = lf_access(handle);
    if (!a || !flightPlanPath)
        return E_FAIL;
    if (gf_simCallFails(*a.world, "AISetAircraftFlightPlan"))
        return E_FAIL;
    std::uint32_t sendId = ++a.c->lastSendId;
    gf_simRecord(*a.world, fmt::format("AISetAircraftFlightPlan|{}|{}|{}", objectId, flightPlanPath, requestId));
    SimObjectState* o = lf_aiObject(a, objectId, sendId);
    // Without an object the load is skipped, so an invalid id raises one exception and not a
    // second one about the plan.
    if (o && !lf_loadFlightPlan(flightPlanPath, *o))
        gf_simPostException(*a.c, SIM_EXCEPTION_LOAD_FLIGHTPLAN_FAILED, sendId, 2);
    return S_OK;
}
