#pragma once
// The SimConnect client operations the program calls, with declarations of our own. Behind them
// runs SimWorld (platform/simconnect/simworld.h), the simulator model inside this process.
//
// Every operation returns an HRESULT, negative on failure. A call on a handle that is null, closed
// or whose simulator has gone away fails; it never crashes. Messages from the simulator wait in
// the connection until SimConnect_CallDispatch hands them to the dispatch procedure on the calling
// thread. Errors found after a call was accepted arrive as exception messages carrying the send id
// of the failed packet (SimConnect_GetLastSentPacketID right after the call gives that id).
#include <cstddef>
#include <cstdint>

using HANDLE = void*;
using HRESULT = long;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(-2147467259L);  // 0x80004005
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// Message kinds (SimRecv::id).
enum SimRecvId : std::uint32_t {
    SIM_RECV_NULL = 0,
    SIM_RECV_EXCEPTION = 1,
    SIM_RECV_OPEN = 2,
    SIM_RECV_QUIT = 3,
    SIM_RECV_EVENT = 4,
    SIM_RECV_EVENT_OBJECT_ADDREMOVE = 5,
    SIM_RECV_EVENT_FILENAME = 6,
    SIM_RECV_EVENT_FRAME = 7,
    SIM_RECV_SIMOBJECT_DATA = 8,
    SIM_RECV_SIMOBJECT_DATA_BYTYPE = 9,
    SIM_RECV_ASSIGNED_OBJECT_ID = 12,
};

// Exception numbers (SimRecvException::exception).
enum SimExceptionId : std::uint32_t {
    SIM_EXCEPTION_NONE = 0,
    SIM_EXCEPTION_UNRECOGNIZED_ID = 3,
    SIM_EXCEPTION_VERSION_MISMATCH = 5,
    SIM_EXCEPTION_NAME_UNRECOGNIZED = 7,
    SIM_EXCEPTION_TOO_MANY_OBJECTS = 11,
    SIM_EXCEPTION_INVALID_DATA_TYPE = 18,
    SIM_EXCEPTION_INVALID_DATA_SIZE = 19,
    SIM_EXCEPTION_CREATE_OBJECT_FAILED = 22,
    SIM_EXCEPTION_LOAD_FLIGHTPLAN_FAILED = 23,
    SIM_EXCEPTION_OPERATION_INVALID_FOR_OBJECT_TYPE = 24,
};

// Types of a data definition's variables.
enum SimDataType : std::uint32_t {
    SIM_DATATYPE_INVALID = 0,
    SIM_DATATYPE_INT32 = 1,
    SIM_DATATYPE_INT64 = 2,
    SIM_DATATYPE_FLOAT32 = 3,
    SIM_DATATYPE_FLOAT64 = 4,
    SIM_DATATYPE_STRING32 = 6,  // 32 bytes, zero-terminated and zero-padded
    SIM_DATATYPE_STRINGV = 11,  // zero-terminated, padded to a multiple of 8 bytes
};

enum SimPeriod : std::uint32_t {
    SIM_PERIOD_NEVER = 0,
    SIM_PERIOD_ONCE = 1,
    SIM_PERIOD_VISUAL_FRAME = 2,
    SIM_PERIOD_SIM_FRAME = 3,
    SIM_PERIOD_SECOND = 4,
};

enum SimObjectType : std::uint32_t {
    SIM_OBJECT_TYPE_USER = 0,
    SIM_OBJECT_TYPE_ALL = 1,
    SIM_OBJECT_TYPE_AIRCRAFT = 2,
    SIM_OBJECT_TYPE_HELICOPTER = 3,
    SIM_OBJECT_TYPE_BOAT = 4,
    SIM_OBJECT_TYPE_GROUND = 5,
};

inline constexpr std::uint32_t SIM_OBJECT_ID_USER = 0;
inline constexpr std::uint32_t SIM_UNUSED = 0xFFFFFFFFu;

// Received messages. Every message starts with SimRecv; its size is the whole message in bytes.
struct SimRecv {
    std::uint32_t size;
    std::uint32_t version;
    std::uint32_t id;  // SimRecvId
};

struct SimRecvException : SimRecv {
    std::uint32_t exception;  // SimExceptionId
    std::uint32_t sendId;     // packet id of the failed call, SIM_UNUSED when unknown
    std::uint32_t index;      // index of the failed parameter, SIM_UNUSED when unknown
};

struct SimRecvOpen : SimRecv {
    char applicationName[256];
    std::uint32_t applicationVersionMajor;
    std::uint32_t applicationVersionMinor;
    std::uint32_t applicationBuildMajor;
    std::uint32_t applicationBuildMinor;
    std::uint32_t simConnectVersionMajor;
    std::uint32_t simConnectVersionMinor;
    std::uint32_t simConnectBuildMajor;
    std::uint32_t simConnectBuildMinor;
};

struct SimRecvQuit : SimRecv {};

struct SimRecvEvent : SimRecv {
    std::uint32_t groupId;  // SIM_UNUSED for system events
    std::uint32_t eventId;  // the client's event id
    std::uint32_t data;
};

struct SimRecvEventObjectAddRemove : SimRecvEvent {
    std::uint32_t objectType;  // SimObjectType; data holds the object id
};

struct SimRecvEventFilename : SimRecvEvent {
    char fileName[260];
    std::uint32_t flags;
};

struct SimRecvEventFrame : SimRecvEvent {
    float frameRate;
    float simSpeed;
};

// Object data: the variables of the definition follow the header, packed in definition order.
struct SimRecvSimObjectData : SimRecv {
    std::uint32_t requestId;
    std::uint32_t objectId;
    std::uint32_t defineId;
    std::uint32_t flags;
    std::uint32_t entryNumber;  // 1-based, for answers by type
    std::uint32_t outOf;        // number of answers to this request
    std::uint32_t defineCount;  // number of variables

    const std::byte* data() const { return reinterpret_cast<const std::byte*>(this) + sizeof(SimRecvSimObjectData); }
    std::size_t dataSize() const { return size - sizeof(SimRecvSimObjectData); }
};

struct SimRecvSimObjectDataByType : SimRecvSimObjectData {};

struct SimRecvAssignedObjectId : SimRecv {
    std::uint32_t requestId;
    std::uint32_t objectId;
};

// Initial pose of a created AI object: degrees and feet.
struct SimInitPosition {
    double latitude;
    double longitude;
    double altitude;
    double pitch;
    double bank;
    double heading;
    std::uint32_t onGround;
    std::uint32_t airspeed;
};

using SimDispatchProc = void (*)(SimRecv* message, std::uint32_t size, void* context);

HRESULT SimConnect_Open(HANDLE* handle, const char* name, void* window, std::uint32_t userEventWin32,
                        HANDLE eventHandle, std::uint32_t configIndex);
HRESULT SimConnect_Close(HANDLE handle);
HRESULT SimConnect_CallDispatch(HANDLE handle, SimDispatchProc proc, void* context);
HRESULT SimConnect_GetLastSentPacketID(HANDLE handle, std::uint32_t* sendId);
HRESULT SimConnect_SubscribeToSystemEvent(HANDLE handle, std::uint32_t eventId, const char* systemEventName);
HRESULT SimConnect_AddToDataDefinition(HANDLE handle, std::uint32_t defineId, const char* datumName,
                                       const char* unitsName, SimDataType datumType = SIM_DATATYPE_FLOAT64,
                                       float epsilon = 0, std::uint32_t datumId = SIM_UNUSED);
HRESULT SimConnect_MapClientEventToSimEvent(HANDLE handle, std::uint32_t eventId, const char* eventName);
HRESULT SimConnect_AddClientEventToNotificationGroup(HANDLE handle, std::uint32_t groupId, std::uint32_t eventId,
                                                     bool maskable);
HRESULT SimConnect_SetNotificationGroupPriority(HANDLE handle, std::uint32_t groupId, std::uint32_t priority);
HRESULT SimConnect_RequestDataOnSimObject(HANDLE handle, std::uint32_t requestId, std::uint32_t defineId,
                                          std::uint32_t objectId, SimPeriod period, std::uint32_t flags = 0,
                                          std::uint32_t origin = 0, std::uint32_t interval = 0,
                                          std::uint32_t limit = 0);
HRESULT SimConnect_RequestDataOnSimObjectType(HANDLE handle, std::uint32_t requestId, std::uint32_t defineId,
                                              std::uint32_t radiusMetres, SimObjectType type);
HRESULT SimConnect_SetDataOnSimObject(HANDLE handle, std::uint32_t defineId, std::uint32_t objectId,
                                      std::uint32_t flags, std::uint32_t arrayCount, std::uint32_t unitSize,
                                      const void* data);
HRESULT SimConnect_TransmitClientEvent(HANDLE handle, std::uint32_t objectId, std::uint32_t eventId,
                                       std::uint32_t data, std::uint32_t groupId, std::uint32_t flags);
HRESULT SimConnect_AICreateNonATCAircraft(HANDLE handle, const char* containerTitle, const char* tailNumber,
                                          SimInitPosition initPos, std::uint32_t requestId);
HRESULT SimConnect_AIReleaseControl(HANDLE handle, std::uint32_t objectId, std::uint32_t requestId);
HRESULT SimConnect_AIRemoveObject(HANDLE handle, std::uint32_t objectId, std::uint32_t requestId);
HRESULT SimConnect_AISetAircraftFlightPlan(HANDLE handle, std::uint32_t objectId, const char* flightPlanPath,
                                           std::uint32_t requestId);
