// SimWorld: the frame thread, objects, system events, the trace and the test interface.
#include "platform/simconnect/simworldstate.h"
#include "platform/win/asciicase.h"
#include "platform/win/utf8.h"
#include "platform/win/paths.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include <fmt/format.h>

namespace {

constexpr double lc_pi = 3.141592653589793;
// Multiplying by this turns degrees into radians and dividing turns them back. Heading, pitch and
// bank are kept in radians, while latitude and longitude stay in degrees.
constexpr double lc_degree = lc_pi / 180.0;

// The rate is copied from the scenario without a check, so zero, a negative number or NaN can
// arrive here. All three fail the comparison and give 40, which keeps the divisions 1.0 / rate
// finite and positive.
double lf_rate(const SimWorldState& w)
{
    return w.frameRate > 0 ? w.frameRate : 40.0;
}

// Posts one message per matching subscription. A connection that subscribed twice to the same
// event under two client ids gets two messages, because make is called anew with each id. The
// caller must hold the world's mutex, since this walks the connections and fills their inboxes.
template <typename Make>
void lf_broadcast(SimWorldState& w, SimSystemEvent event, Make make)
{
    for (auto& [id, c] : w.connections) {
        if (c.failed)
            continue;
        auto range = c.subscriptions.equal_range(event);
        for (auto it = range.first; it != range.second; ++it)
            gf_simPost(c, make(it->second));
    }
}

}  // namespace

SimMessage gf_simMakeEvent(std::uint32_t clientEventId, std::uint32_t data)
{
    SimMessage m = gf_simMakeMessage(SIM_RECV_EVENT, sizeof(SimRecvEvent));
    auto& e = gf_simMessageAs<SimRecvEvent>(m);
    e.groupId = SIM_UNUSED;
    e.eventId = clientEventId;
    e.data = data;
    return m;
}

namespace {

// Takes the object itself rather than an id to look up, because on removal it runs after the
// object has left the world's map.
void lf_postAddRemove(SimWorldState& w, SimSystemEvent event, const SimObjectState& o)
{
    lf_broadcast(w, event, [&](std::uint32_t clientEventId) {
        SimMessage m = gf_simMakeMessage(SIM_RECV_EVENT_OBJECT_ADDREMOVE, sizeof(SimRecvEventObjectAddRemove));
        auto& e = gf_simMessageAs<SimRecvEventObjectAddRemove>(m);
        e.groupId = SIM_UNUSED;
        e.eventId = clientEventId;
        e.data = o.id;
        e.objectType = o.type;
        return m;
    });
}

// A JSON string; bytes that are not UTF-8 are taken as Latin-1.
void lf_jsonString(fmt::memory_buffer& out, std::string_view s)
{
    out.push_back('"');
    for (std::size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c < 0x20) {
            fmt::format_to(std::back_inserter(out), "\\u{:04x}", c);
        } else if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            // The lead byte gives the length of the UTF-8 sequence. Bytes that cannot begin one,
            // such as 0x80 to 0xC1 or 0xF5 and above, give 0 and go straight to the Latin-1
            // branch.
            std::size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
            if (n > 0 && i + n <= s.size() && gf_decodeUtf8(s.substr(i, n), nullptr, nullptr)) {
                out.append(s.substr(i, n));
                // The loop's own ++i steps over the last byte of the sequence.
                i += n - 1;
            } else {
                fmt::format_to(std::back_inserter(out), "\\u{:04x}", c);
            }
        }
    }
    out.push_back('"');
}

// Builds one JSON line per object in memory and hands the whole frame to a single fwrite. The
// caller has checked that w.trace is open and holds the mutex.
void lf_writeTrace(SimWorldState& w)
{
    fmt::memory_buffer out;
    // "t" is simulated time, the start time plus the frame times added so far, while "wall" is the
    // real clock. They drift apart when frames are stepped by hand or run late.
    double utc = static_cast<double>(w.startUtc) + w.simSeconds;
    double wall = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    for (const auto& [id, o] : w.objects) {
        fmt::format_to(std::back_inserter(out), "{{\"frame\":{},\"t\":{:.3f},\"wall\":{:.3f},\"id\":{},\"user\":{},\"title\":",
                       w.frame, utc, wall, id, o.user);
        lf_jsonString(out, o.title);
        out.append(std::string_view(",\"tail\":"));
        lf_jsonString(out, o.atcId);
        // Angles go out in degrees. The throttle written is the first entry of the array, not a
        // mean over the engines.
        fmt::format_to(std::back_inserter(out),
                       ",\"lat\":{:.7f},\"lon\":{:.7f},\"alt\":{:.2f},\"heading\":{:.3f},\"pitch\":{:.3f},\"bank\":{:.3f},"
                       "\"onGround\":{},\"lights\":{},\"gear\":{},\"flaps\":{:.1f},\"throttle\":{:.1f},\"spoilers\":{:.1f},"
                       "\"engines\":{}}}\n",
                       o.latitude, o.longitude, o.altitudeFt, o.heading / lc_degree, o.pitch / lc_degree,
                       o.bank / lc_degree, o.onGround, o.lights, o.gearDown, o.flapsPercent, o.throttlePercent[0],
                       o.spoilersPercent, o.enginesRunning);
    }
    std::fwrite(out.data(), 1, out.size(), w.trace);
}

// Runs after the objects have moved, so the data sent belongs to the current frame. Requests of a
// failed connection are left as they are.
void lf_answerPeriodic(SimWorldState& w, bool secondPassed)
{
    for (auto& entry : w.connections) {
        auto& c = entry.second;  // not a structured binding: clang 14 cannot capture one in a lambda
        if (c.failed)
            continue;
        // The predicate also posts the data, which works because std::erase_if calls it exactly
        // once per element.
        std::erase_if(c.periodic, [&](const SimPeriodicRequest& r) {
            auto object = w.objects.find(r.objectId);
            auto def = c.definitions.find(r.defineId);
            // This check must come before the post: gf_simPostObjectData fetches the definition
            // with at(), which throws when the id is unknown.
            if (object == w.objects.end() || def == c.definitions.end())
                return true;  // the object or the definition is gone: the request ends
            // A request with the period SECOND is answered on frames where a new simulated second
            // began; one with another period is answered on every frame.
            if (r.period == SIM_PERIOD_SECOND ? secondPassed : true)
                gf_simPostObjectData(w, c, SIM_RECV_SIMOBJECT_DATA, r.requestId, r.defineId, object->second, 1, 1);
            return false;
        });
    }
}

// Body of the frame thread. It holds its own reference to the state and keeps the mutex locked
// except while it waits, so a frame runs as one step as seen by the methods that lock. It ends
// once stop() has set stopping.
void lf_frameLoop(std::shared_ptr<SimWorldState> state)
{
    SimWorldState& w = *state;
    std::unique_lock lock(w.mutex);
    auto next = std::chrono::steady_clock::now();
    while (!w.stopping) {
        if (!w.autoFrames) {
            // With automatic frames off the thread sleeps here. The schedule restarts from now on
            // waking, so the time spent paused is not made up with extra frames.
            w.changed.wait(lock, [&] { return w.stopping || w.autoFrames; });
            w.rateChanged = false;
            next = std::chrono::steady_clock::now();
            continue;
        }
        auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(1.0 / lf_rate(w)));
        // The target moves on by one period from the last target, not from the current time, so
        // small delays do not add up. At 40 frames per second the period is 25 ms.
        next += period;
        // True means stopping or a changed rate, and the loop starts over without running a frame.
        // False means the target time was reached and the frame is due.
        if (w.changed.wait_until(lock, next, [&] { return w.stopping || w.rateChanged; })) {
            w.rateChanged = false;
            next = std::chrono::steady_clock::now();
            continue;
        }
        gf_simRunFrame(w);
        // After a stall, go on from now rather than run the missed frames in a burst.
        auto now = std::chrono::steady_clock::now();
        // At 40 frames per second the limit is 125 ms. A delay of 100 ms is caught up by running
        // the next frames without a pause; a longer one than the limit is dropped.
        if (now - next > 5 * period)
            next = now;
    }
}

// Builds the user's aircraft from the scenario. w.installed must be filled before this runs,
// because the resting height and pitch come from there.
SimObjectState lf_makeUser(const SimWorldState& w)
{
    const SimScenario& s = w.scenario;
    SimObjectState u;
    u.id = s.userObjectId;
    u.user = true;
    u.type = SIM_OBJECT_TYPE_AIRCRAFT;
    u.title = s.userTitle;
    u.atcModel = s.userAtcModel;
    u.atcId = s.userAtcId;
    u.latitude = s.userLatitude;
    u.longitude = s.userLongitude;
    // The keys of the map are lower case, so the scenario may spell the title in other letter
    // case. A title that is not installed gets the default height and no pitch of its own.
    if (auto it = w.installed.find(gf_asciiLowered(s.userTitle)); it != w.installed.end()) {
        u.staticCgFt = it->second.staticCgFt;
        u.staticPitch = it->second.staticPitchDeg * lc_degree;
    } else {
        u.staticCgFt = SimInstalledTitle{}.staticCgFt;
    }
    // Without a given altitude the aircraft is placed at its resting height: ground at 100 ft and
    // a centre of gravity 4 ft up give 104 ft.
    u.altitudeFt = s.userAltitudeFt.value_or(s.groundElevationFt + u.staticCgFt);
    u.heading = s.userHeadingDeg * lc_degree;
    u.onGround = s.userOnGround;
    u.groundSpeedKt = s.userGroundSpeedKt;
    // True airspeed is set equal to ground speed, as in still air.
    u.airspeedTrueKt = s.userGroundSpeedKt;
    u.aiControlled = false;
    u.gearDown = s.userOnGround;
    u.enginesRunning = true;
    u.lights = s.userOnGround ? SIM_LIGHT_NAV | SIM_LIGHT_BEACON : SIM_LIGHT_NAV | SIM_LIGHT_BEACON | SIM_LIGHT_STROBE;
    // Comes last because the derived values are worked out from the fields set above.
    gf_simUpdateDerived(w, u);
    return u;
}

}  // namespace

// Makes a zero-filled message with its common header set. size is the length in bytes, including
// the header, and callers fill in the rest through gf_simMessageAs.
SimMessage gf_simMakeMessage(SimRecvId kind, std::size_t size)
{
    // Storage is counted in units of eight bytes, rounded up: 20 bytes take 3 units. The header
    // below still records the exact 20. The zero fill matters too, since loadFlight relies on it
    // to end its file name.
    SimMessage m((size + 7) / 8, 0);
    auto& r = gf_simMessageAs<SimRecv>(m);
    r.size = static_cast<std::uint32_t>(size);
    r.version = 5;
    r.id = kind;
    return m;
}

// Every message shown here goes to a client through this function, which keeps postedMessages in
// step with the inboxes. waitDelivered compares that counter with the delivered one, so a message
// pushed past this function would upset it.
void gf_simPost(SimConnection& connection, SimMessage message)
{
    if (connection.failed)
        return;
    connection.inbox.push_back(std::move(message));
    ++connection.world->postedMessages;
}

// Uses up one failure planned by failNextCalls. With a count of 2, the first call leaves 1, the
// second reaches 0 and erases the entry, and the third returns false.
bool gf_simCallFails(SimWorldState& world, std::string_view operation)
{
    auto it = world.failingCalls.find(operation);
    if (it == world.failingCalls.end())
        return false;
    if (--it->second <= 0)
        world.failingCalls.erase(it);
    return true;
}

void gf_simPostException(SimConnection& connection, SimExceptionId exception, std::uint32_t sendId,
                         std::uint32_t index)
{
    SimMessage m = gf_simMakeMessage(SIM_RECV_EXCEPTION, sizeof(SimRecvException));
    auto& e = gf_simMessageAs<SimRecvException>(m);
    e.exception = exception;
    e.sendId = sendId;
    e.index = index;
    gf_simPost(connection, std::move(m));
}

void gf_simRecord(SimWorldState& world, std::string line)
{
    // The oldest line makes room for the new one, so a long run keeps the latest
    // SIM_TRANSCRIPT_LIMIT lines.
    if (world.transcript.size() >= SIM_TRANSCRIPT_LIMIT)
        world.transcript.pop_front();
    world.transcript.push_back(std::move(line));
}

// Packs the object's values as the connection's definition lays them out and posts them behind a
// fixed header. defineId must exist in this connection, as at() throws otherwise. entry and outOf
// number the replies to one request; periodic answers pass 1 and 1.
void gf_simPostObjectData(SimWorldState& world, SimConnection& connection, SimRecvId kind, std::uint32_t requestId,
                          std::uint32_t defineId, const SimObjectState& object, std::uint32_t entry,
                          std::uint32_t outOf)
{
    const SimDefinition& def = connection.definitions.at(defineId);
    // Kept between calls on the same thread so that its memory can be reused. The message is sized
    // from it right after packing.
    thread_local std::vector<std::byte> packed;
    gf_simPackData(world, object, def, packed);
    SimMessage m = gf_simMakeMessage(kind, sizeof(SimRecvSimObjectData) + packed.size());
    auto& d = gf_simMessageAs<SimRecvSimObjectData>(m);
    d.requestId = requestId;
    d.objectId = object.id;
    d.defineId = defineId;
    d.flags = 0;
    d.entryNumber = entry;
    d.outOf = outOf;
    // Counts the items of the definition, not the bytes that follow.
    d.defineCount = static_cast<std::uint32_t>(def.data.size());
    std::memcpy(reinterpret_cast<std::byte*>(m.data()) + sizeof(SimRecvSimObjectData), packed.data(), packed.size());
    gf_simPost(connection, std::move(m));
}

// Stores the object and announces it to subscribers of ObjectAdded. The derived values are
// computed first, so the stored object is complete. An object already stored under the same id is
// replaced.
void gf_simAddObject(SimWorldState& world, SimObjectState object)
{
    gf_simUpdateDerived(world, object);
    object.createdFrame = world.frame;
    auto [it, inserted] = world.objects.insert_or_assign(object.id, std::move(object));
    // The parameter has been moved from by now, so the event is made from the stored object.
    lf_postAddRemove(world, SimSystemEvent::ObjectAdded, it->second);
}

// An unknown id is ignored, and so is the user's own object, which therefore stays in the world.
void gf_simRemoveObject(SimWorldState& world, std::uint32_t objectId)
{
    auto it = world.objects.find(objectId);
    if (it == world.objects.end() || it->second.user)
        return;
    // Moved out before the erase, because the event still needs the id and type.
    SimObjectState gone = std::move(it->second);
    world.objects.erase(it);
    lf_postAddRemove(world, SimSystemEvent::ObjectRemoved, gone);
}

// Great-circle distance by the haversine formula on a sphere of mean Earth radius; one degree of
// latitude comes to about 111,195 m. The squared sine also handles the date line: longitudes 179
// and -179 count as 2 degrees apart.
double gf_simDistanceMetres(double lat1, double lon1, double lat2, double lon2)
{
    double p1 = lat1 * lc_degree, p2 = lat2 * lc_degree;
    double sdp = std::sin((p2 - p1) / 2), sdl = std::sin((lon2 - lon1) * lc_degree / 2);
    double h = sdp * sdp + std::cos(p1) * std::cos(p2) * sdl * sdl;
    return 2 * 6371008.8 * std::atan2(std::sqrt(h), std::sqrt(1 - h));
}

// Advances the world by one frame; the caller must hold the mutex. The order matters: the clock,
// creations, removals and movement come first, so that periodic answers, the frame event and the
// trace show the finished frame.
void gf_simRunFrame(SimWorldState& w)
{
    ++w.frame;
    w.simSeconds += 1.0 / lf_rate(w);

    // Creations that are due appear now.
    std::vector<SimPendingObject> due;
    // Due creations are moved to a separate list, in their waiting order, before ids are given out
    // and messages posted.
    std::erase_if(w.pending, [&](SimPendingObject& p) {
        if (p.appearFrame > w.frame)
            return false;
        due.push_back(std::move(p));
        return true;
    });
    for (SimPendingObject& p : due) {
        // The id is given out when the object appears, not when it was asked for.
        p.object.id = w.nextObjectId++;
        // If the requesting connection is gone, the object still appears and just the reply is
        // left out. The reply is posted before gf_simAddObject, so a client learns its object's id
        // before it sees the ObjectAdded event.
        if (auto c = w.connections.find(p.connectionId); c != w.connections.end()) {
            SimMessage m = gf_simMakeMessage(SIM_RECV_ASSIGNED_OBJECT_ID, sizeof(SimRecvAssignedObjectId));
            auto& a = gf_simMessageAs<SimRecvAssignedObjectId>(m);
            a.requestId = p.requestId;
            a.objectId = p.object.id;
            gf_simPost(c->second, std::move(m));
        }
        gf_simAddObject(w, std::move(p.object));
    }
    for (std::uint32_t id : w.pendingRemovals)
        gf_simRemoveObject(w, id);
    w.pendingRemovals.clear();
    // Objects created in this frame are included, so they get their first move at once.
    for (auto& [id, object] : w.objects)
        gf_simAiMoves(w, object, 1.0 / lf_rate(w));

    // Forty steps of 0.025 s may add up to slightly less than 1, which would truncate to 0 and
    // delay the second by a frame. The small addition prevents that.
    auto second = static_cast<std::uint64_t>(w.simSeconds + 1e-6);  // frame times add up inexactly
    // A frame that spans several seconds counts as one passing: at 0.5 frames per second, two
    // seconds go by but a SECOND request gets one answer.
    bool secondPassed = second > w.lastSecond;
    w.lastSecond = second;
    lf_answerPeriodic(w, secondPassed);

    // This is the configured rate, not a measured one.
    float rate = static_cast<float>(lf_rate(w));
    lf_broadcast(w, SimSystemEvent::Frame, [&](std::uint32_t clientEventId) {
        SimMessage m = gf_simMakeMessage(SIM_RECV_EVENT_FRAME, sizeof(SimRecvEventFrame));
        auto& f = gf_simMessageAs<SimRecvEventFrame>(m);
        f.groupId = SIM_UNUSED;
        f.eventId = clientEventId;
        f.data = 0;
        f.frameRate = rate;
        f.simSpeed = 1.0f;
        return m;
    });

    if (w.trace) {
        // A setting of zero or less becomes 1, which avoids a division by zero in the remainder. A
        // setting of 40 writes frames 40, 80 and so on.
        int every = std::max(1, w.scenario.traceEveryFrames);
        if (w.frame % static_cast<std::uint64_t>(every) == 0)
            lf_writeTrace(w);
        // Flushing once per simulated second lets a reader follow the trace without the cost of a
        // flush per frame.
        if (secondPassed)
            std::fflush(w.trace);
    }
    w.frameRan.notify_all();
}

// ---- SimWorld ----

SimWorld::SimWorld(SimScenario scenario) : m_state(std::make_shared<SimWorldState>())
{
    m_state->scenario = std::move(scenario);
    m_state->frameRate = m_state->scenario.frameRate;
    m_state->autoFrames = m_state->scenario.autoFrames;
}

SimWorld::~SimWorld()
{
    stop();
}

// Collects the titles by lower-case name. try_emplace keeps the first entry for a name, so the
// order of the sources is their priority: the installation, then the extra folders in order, then
// the titles listed in the scenario.
std::unordered_map<std::string, SimInstalledTitle> gf_simInstalledTitles(const SimScenario& scenario)
{
    std::unordered_map<std::string, SimInstalledTitle> installed;
    auto lt_add = [&](std::vector<SimInstalledTitle> titles) {
        for (SimInstalledTitle& t : titles) {
            std::string key = gf_asciiLowered(t.title);
            installed.try_emplace(std::move(key), std::move(t));
        }
    };
    if (!scenario.installPath.empty())
        lt_add(gf_simScanSimObjects(gf_hostPath(scenario.installPath + "\\SimObjects")));
    for (const std::string& folder : scenario.simObjectsPaths)
        lt_add(gf_simScanSimObjects(gf_hostPath(folder)));
    lt_add(scenario.titles);
    return installed;
}

// Resets the world from its scenario and starts the frame thread; does nothing if already running.
// The scan and the trace file come before the reset, so a failure there throws with the world's
// state unchanged.
void SimWorld::start()
{
    SimWorldState& w = *m_state;
    {
        std::lock_guard lock(w.mutex);
        if (w.running)
            return;
    }
    // The installation is read before the world accepts connections, as the simulator does.
    std::unordered_map<std::string, SimInstalledTitle> installed = gf_simInstalledTitles(w.scenario);

    std::FILE* trace = nullptr;
    if (!w.scenario.tracePath.empty()) {
        // Opened for appending, so a restart adds to an existing trace.
        trace = std::fopen(w.scenario.tracePath.c_str(), "a");
        if (!trace)
            throw std::runtime_error(fmt::format("SimWorld: cannot open the trace file '{}'", w.scenario.tracePath));
    }

    {
        std::lock_guard lock(w.mutex);
        w.installed = std::move(installed);
        w.frame = 0;
        w.simSeconds = 0;
        w.lastSecond = 0;
        // Zero in the scenario stands for the current time.
        w.startUtc = w.scenario.utcSeconds != 0 ? w.scenario.utcSeconds : static_cast<std::int64_t>(std::time(nullptr));
        // setFrameRate and setAutoFrames change just the working copies, so starting again returns
        // to the scenario's values.
        w.frameRate = w.scenario.frameRate;
        w.autoFrames = w.scenario.autoFrames;
        w.failNextCreation = false;
        w.objects.clear();
        w.pending.clear();
        w.pendingRemovals.clear();
        // Must follow the assignment of w.installed, which lf_makeUser searches.
        w.objects.emplace(w.scenario.userObjectId, lf_makeUser(w));
        // Ids for new objects start at 10 or just above the user's: user id 1 gives 10, user id 25
        // gives 26.
        w.nextObjectId = std::max<std::uint32_t>(10, w.scenario.userObjectId + 1);
        w.trace = trace;
        // Still true after an earlier stop(); the new frame thread would end at once if it stayed
        // so.
        w.stopping = false;
        w.rateChanged = false;
    }
    try {
        gf_simSetRunningWorld(m_state);
    } catch (...) {
        // The frame thread has not been started and running is still false, so the trace file is
        // what has to be released before passing the exception on.
        if (trace)
            std::fclose(trace);
        std::lock_guard lock(w.mutex);
        w.trace = nullptr;
        throw;
    }
    std::lock_guard lock(w.mutex);
    w.running = true;
    // Started with the mutex held. The thread locks it first, so it waits until this method
    // returns.
    w.frameThread = std::thread(lf_frameLoop, m_state);
}

// Ends the run: clients are told, the frame thread is joined, then the trace is closed. A second
// call returns early, so the destructor can call this after an explicit stop.
void SimWorld::stop()
{
    SimWorldState& w = *m_state;
    std::thread thread;
    {
        std::lock_guard lock(w.mutex);
        if (!w.running)
            return;
        w.running = false;
        w.stopping = true;
        for (auto& [id, c] : w.connections) {
            // The quit message must be posted before failed is set, because gf_simPost drops
            // messages for a failed connection.
            gf_simPost(c, gf_simMakeMessage(SIM_RECV_QUIT, sizeof(SimRecvQuit)));
            c.failed = true;
        }
        w.delivered.notify_all();
        // The handle is taken out under the lock but joined after it is released. The frame thread
        // needs the mutex to see stopping, so joining while holding it would deadlock.
        thread = std::move(w.frameThread);
        w.changed.notify_all();
        w.frameRan.notify_all();
    }
    gf_simClearRunningWorld(&w);
    if (thread.joinable())
        thread.join();
    std::lock_guard lock(w.mutex);
    // Closed after the join, so the frame thread can no longer be writing to it.
    if (w.trace) {
        std::fclose(w.trace);
        w.trace = nullptr;
    }
}

// Breaks the connections without a quit message, and unlike stop() it also empties their inboxes.
void SimWorld::dropConnections()
{
    std::lock_guard lock(m_state->mutex);
    for (auto& [id, c] : m_state->connections) {
        c.failed = true;
        // Discarded messages count as delivered; otherwise waitDelivered would wait for them until
        // its timeout.
        m_state->deliveredMessages += c.inbox.size();
        c.inbox.clear();
    }
    m_state->delivered.notify_all();
}

bool SimWorld::running() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->running;
}

const SimScenario& SimWorld::scenario() const
{
    return m_state->scenario;
}

std::vector<std::string> SimWorld::installedTitles() const
{
    std::lock_guard lock(m_state->mutex);
    std::vector<std::string> titles;
    for (const auto& [key, t] : m_state->installed)
        titles.push_back(t.title);
    // The map has no useful order, so sorting gives callers a stable list.
    std::sort(titles.begin(), titles.end());
    return titles;
}

// The new state is kept in the scenario itself, so it survives a restart. The event goes out even
// if the state did not change.
void SimWorld::setFlightRunning(bool running)
{
    std::lock_guard lock(m_state->mutex);
    m_state->scenario.flightRunning = running;
    lf_broadcast(*m_state, SimSystemEvent::Sim, [&](std::uint32_t id) { return gf_simMakeEvent(id, running ? 1 : 0); });
}

void SimWorld::loadFlight(std::string_view flightFile)
{
    std::lock_guard lock(m_state->mutex);
    lf_broadcast(*m_state, SimSystemEvent::FlightLoaded, [&](std::uint32_t id) {
        // An empty name sends a plain event with data 0 in place of the message that carries a
        // file name.
        if (flightFile.empty())
            return gf_simMakeEvent(id, 0);
        SimMessage m = gf_simMakeMessage(SIM_RECV_EVENT_FILENAME, sizeof(SimRecvEventFilename));
        auto& f = gf_simMessageAs<SimRecvEventFilename>(m);
        f.groupId = SIM_UNUSED;
        f.eventId = id;
        // A long name is cut to leave one byte free, and the zero-filled message supplies the
        // terminator there.
        std::memcpy(f.fileName, flightFile.data(), std::min(flightFile.size(), sizeof(f.fileName) - 1));
        return m;
    });
}

// Moves the aircraft without telling clients; teleportUser is the one that sends an event. Without
// an altitude the present one is kept.
void SimWorld::moveUser(double latitude, double longitude, std::optional<double> altitudeFt)
{
    std::lock_guard lock(m_state->mutex);
    SimObjectState& u = m_state->user();
    u.latitude = latitude;
    u.longitude = longitude;
    if (altitudeFt)
        u.altitudeFt = *altitudeFt;
    gf_simUpdateDerived(*m_state, u);
}

void SimWorld::teleportUser(double latitude, double longitude, std::optional<double> altitudeFt)
{
    // moveUser locks the mutex itself, so the lock below has to wait until it has returned.
    moveUser(latitude, longitude, altitudeFt);
    std::lock_guard lock(m_state->mutex);
    lf_broadcast(*m_state, SimSystemEvent::PositionChanged, [&](std::uint32_t id) { return gf_simMakeEvent(id, 0); });
}

void SimWorld::setUserOnGround(bool onGround)
{
    std::lock_guard lock(m_state->mutex);
    m_state->user().onGround = onGround;
}

void SimWorld::setUserTitle(std::string title, std::string atcModel)
{
    std::lock_guard lock(m_state->mutex);
    m_state->user().title = std::move(title);
    m_state->user().atcModel = std::move(atcModel);
}

void SimWorld::failNextCalls(std::string_view operation, int count)
{
    std::lock_guard lock(m_state->mutex);
    // Counts add up: calls with 1 and 2 for the same operation make the next three fail.
    m_state->failingCalls[std::string(operation)] += count;
}

// Waits until the delivered count has caught up with the posted count, over all connections
// together. Returns false if the timeout ends first.
bool SimWorld::waitDelivered(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_state->mutex);
    return m_state->delivered.wait_for(lock, timeout,
                                       [&] { return m_state->deliveredMessages >= m_state->postedMessages; });
}

void SimWorld::failNextCreation()
{
    std::lock_guard lock(m_state->mutex);
    m_state->failNextCreation = true;
}

// Adds an object at once, without waiting for a frame, and returns its id.
std::uint32_t SimWorld::addForeignObject(const SimForeignObject& foreign)
{
    std::lock_guard lock(m_state->mutex);
    SimWorldState& w = *m_state;
    SimObjectState o;
    o.id = foreign.id.value_or(w.nextObjectId);
    if (w.objects.contains(o.id))
        throw std::logic_error(fmt::format("SimWorld: object id {} is in use", o.id));
    // The counter moves on after the check has passed and just when its number was used, so a
    // refused call changes nothing.
    if (!foreign.id)
        ++w.nextObjectId;
    o.type = foreign.type;
    o.title = foreign.title;
    o.atcId = foreign.atcId;
    o.latitude = foreign.latitude;
    o.longitude = foreign.longitude;
    o.altitudeFt = foreign.altitudeFt;
    o.staticCgFt = SimInstalledTitle{}.staticCgFt;
    o.aiControlled = false;
    std::uint32_t id = o.id;
    gf_simAddObject(w, std::move(o));
    return id;
}

// Takes effect at once, not at the next frame, and posts ObjectRemoved. gf_simRemoveObject ignores
// the user's object and unknown ids.
void SimWorld::removeForeignObject(std::uint32_t objectId)
{
    std::lock_guard lock(m_state->mutex);
    gf_simRemoveObject(*m_state, objectId);
}

std::vector<SimObjectState> SimWorld::objects() const
{
    std::lock_guard lock(m_state->mutex);
    std::vector<SimObjectState> out;
    out.reserve(m_state->objects.size());
    for (const auto& [id, o] : m_state->objects)
        out.push_back(o);
    return out;
}

std::optional<SimObjectState> SimWorld::object(std::uint32_t objectId) const
{
    std::lock_guard lock(m_state->mutex);
    auto it = m_state->objects.find(objectId);
    if (it == m_state->objects.end())
        return std::nullopt;
    return it->second;
}

// Returns a copy of the first match; the comparison is exact, including letter case.
std::optional<SimObjectState> SimWorld::objectByAtcId(std::string_view atcId) const
{
    std::lock_guard lock(m_state->mutex);
    for (const auto& [id, o] : m_state->objects)
        if (o.atcId == atcId)
            return o;
    return std::nullopt;
}

// Counts whatever is not the user's object, so objects from addForeignObject are included.
std::size_t SimWorld::aiObjectCount() const
{
    std::lock_guard lock(m_state->mutex);
    return static_cast<std::size_t>(std::count_if(m_state->objects.begin(), m_state->objects.end(),
                                                  [](const auto& entry) { return !entry.second.user; }));
}

void SimWorld::setFrameRate(double framesPerSecond)
{
    std::lock_guard lock(m_state->mutex);
    // Written as a negation so that NaN is refused as well.
    if (!(framesPerSecond > 0))
        throw std::invalid_argument("SimWorld: the frame rate must be positive");
    m_state->frameRate = framesPerSecond;
    // Ends the frame thread's current wait, so a new rate applies now and not after a period of
    // the old one.
    m_state->rateChanged = true;
    m_state->changed.notify_all();
}

void SimWorld::setAutoFrames(bool on)
{
    std::lock_guard lock(m_state->mutex);
    m_state->autoFrames = on;
    // Needed when switching off too: without it the thread would finish its timed wait and run one
    // more frame.
    m_state->rateChanged = true;
    m_state->changed.notify_all();
}

// Runs the frames on the calling thread without pauses. The mutex is held throughout, so the frame
// thread cannot slip a frame in between.
void SimWorld::stepFrames(int count)
{
    std::lock_guard lock(m_state->mutex);
    for (int i = 0; i < count; ++i)
        gf_simRunFrame(*m_state);
}

std::uint64_t SimWorld::frameCount() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->frame;
}

// The target is counted from the current frame, so at frame 100 a count of 3 waits for 103. With
// automatic frames off, another thread has to step them.
bool SimWorld::waitFrames(std::uint64_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_state->mutex);
    std::uint64_t target = m_state->frame + count;
    return m_state->frameRan.wait_for(lock, timeout, [&] { return m_state->frame >= target; });
}

std::vector<std::string> SimWorld::transcript() const
{
    std::lock_guard lock(m_state->mutex);
    return {m_state->transcript.begin(), m_state->transcript.end()};
}

void SimWorld::clearTranscript()
{
    std::lock_guard lock(m_state->mutex);
    m_state->transcript.clear();
}

std::size_t SimWorld::connectionCount() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->connections.size();
}

// ---- the world of a program run ----

namespace {
// Guards the pointer below, so two threads cannot both create the world.
std::mutex g_envWorldMutex;
std::unique_ptr<SimWorld> g_envWorld;
}  // namespace

// The first call creates the world from the environment; later calls return the same one without
// reading the variables again.
SimWorld& gf_startSimWorldFromEnvironment()
{
    std::lock_guard lock(g_envWorldMutex);
    if (!g_envWorld) {
        SimScenario scenario;
        if (const char* file = std::getenv("QLBY_SIM_SCENARIO"); file && *file)
            scenario = gf_readSimScenario(file);
        // Applied after the scenario is read, so it overrides a trace path given there.
        if (const char* trace = std::getenv("QLBY_SIM_TRACE"); trace && *trace)
            scenario.tracePath = trace;
        auto world = std::make_unique<SimWorld>(std::move(scenario));
        world->start();
        // Stored after start() has succeeded. If it throws, the pointer stays empty and the next
        // call tries again.
        g_envWorld = std::move(world);
    }
    return *g_envWorld;
}

// Destroying the world stops it. References returned earlier are then invalid, and the next start
// builds a new world.
void gf_stopSimWorldFromEnvironment()
{
    std::lock_guard lock(g_envWorldMutex);
    g_envWorld.reset();
}
