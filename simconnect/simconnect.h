// The simulator's client interface as this program uses it: connections, data
// definitions and requests, client events and notification groups, system
// events and states, client data areas, input events, facility lists, texts and
// menus, flight files, camera and weather calls.
//
// Behind these declarations sits one seam (sim_library.h): the simulator's own
// SimConnect.dll when one is found, else our own layer, which talks to the
// simulator stand-in (SimStandin.exe) over a named pipe. Every call but Open,
// Close, CallDispatch and GetLastSentPacketID is sent without waiting; a call
// the simulator rejects comes back later as an exception message (kind 1)
// quoting the call's send id.
//
// Results: S_OK (0) or a negative HRESULT. Handle 0 (or a closed handle) gives
// E_HANDLE; a connection whose pipe is gone gives E_FAIL for sends and
// SC_RESULT_PIPE_GONE (0xC00000B0) from CallDispatch once the queued messages
// are delivered. A call the loaded library lacks gives E_NOTIMPL.
//
// Our layer's pipe name: "\\.\pipe\" + the environment variable TAVRIX_SIM_PIPE
// when set, else "\\.\pipe\TavrixSimConnect". Configuration index -1 (and 0)
// use that name, n > 0 appends ".n"; below -1 gives E_INVALIDARG. The
// simulator's library takes the index as its documentation defines it
// (-1 local, n a section of SimConnect.cfg).
//
// Received messages: every one starts with u32 size, u32 version, u32 kind
// (SIMCONNECT_RECV_ID_*: the simulator's numbers, except the text kinds 28 and
// 29, which the seam renumbers, see published_kinds.h). The structs below give
// the byte positions; they are
// packed, so read 64-bit fields of the list kinds with memcpy. A message can be
// shorter than its struct when the sender was faulty: check cbData first.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>

// ---- results -------------------------------------------------------------
#define SC_RESULT_PIPE_GONE ((HRESULT)0xC00000B0L)  // CallDispatch: the simulator went away

// ---- identifiers ---------------------------------------------------------
typedef DWORD SIMCONNECT_OBJECT_ID;
typedef DWORD SIMCONNECT_CLIENT_EVENT_ID;
typedef DWORD SIMCONNECT_NOTIFICATION_GROUP_ID;
typedef DWORD SIMCONNECT_INPUT_GROUP_ID;
typedef DWORD SIMCONNECT_DATA_DEFINITION_ID;
typedef DWORD SIMCONNECT_DATA_REQUEST_ID;
typedef DWORD SIMCONNECT_CLIENT_DATA_ID;
typedef DWORD SIMCONNECT_CLIENT_DATA_DEFINITION_ID;

static const DWORD SIMCONNECT_UNUSED = 0xFFFFFFFF;
static const DWORD SIMCONNECT_OBJECT_ID_USER = 0;       // the user aircraft in calls
static const DWORD SIMCONNECT_CLIENTDATAOFFSET_AUTO = 0xFFFFFFFF;
static const DWORD SIMCONNECT_RECV_UNKNOWN_GROUP = 0xFFFFFFFF;  // kind 4 group of an event outside any group

// Notification group priorities: lower number = higher priority.
static const DWORD SIMCONNECT_GROUP_PRIORITY_HIGHEST = 1;
static const DWORD SIMCONNECT_GROUP_PRIORITY_HIGHEST_MASKABLE = 10000000;
static const DWORD SIMCONNECT_GROUP_PRIORITY_STANDARD = 1900000000;
static const DWORD SIMCONNECT_GROUP_PRIORITY_DEFAULT = 2000000000;
static const DWORD SIMCONNECT_GROUP_PRIORITY_LOWEST = 4000000000u;

// ---- enumerations (values are this layer's; the program's Parts fix those
// marked "fixed") ------------------------------------------------------------
enum SIMCONNECT_DATATYPE : DWORD {
    SIMCONNECT_DATATYPE_INVALID = 0,
    SIMCONNECT_DATATYPE_INT32 = 1,
    SIMCONNECT_DATATYPE_INT64 = 2,
    SIMCONNECT_DATATYPE_FLOAT32 = 3,
    SIMCONNECT_DATATYPE_FLOAT64 = 4,
    SIMCONNECT_DATATYPE_STRING8 = 5,
    SIMCONNECT_DATATYPE_STRING32 = 6,
    SIMCONNECT_DATATYPE_STRING64 = 7,
    SIMCONNECT_DATATYPE_STRING128 = 8,
    SIMCONNECT_DATATYPE_STRING256 = 9,
    SIMCONNECT_DATATYPE_STRING260 = 10,
    SIMCONNECT_DATATYPE_STRINGV = 11,
    SIMCONNECT_DATATYPE_INITPOSITION = 12,   // SIMCONNECT_DATA_INITPOSITION, 56 bytes
    SIMCONNECT_DATATYPE_MARKERSTATE = 13,
    SIMCONNECT_DATATYPE_WAYPOINT = 14,
    SIMCONNECT_DATATYPE_LATLONALT = 15,      // three f64: lat, lon, alt
    SIMCONNECT_DATATYPE_XYZ = 16,            // three f64: x, y, z
    SIMCONNECT_DATATYPE_MAX = 17
};

// Value bytes of one datum of a type (0 for variable or unknown types).
inline DWORD SimConnectDataTypeSize(DWORD type) {
    static const DWORD sizes[SIMCONNECT_DATATYPE_MAX] = {0, 4, 8, 4, 8, 8, 32, 64, 128, 256, 260, 0, 56, 68, 0, 24, 24};
    return type < SIMCONNECT_DATATYPE_MAX ? sizes[type] : 0;
}

enum SIMCONNECT_PERIOD : DWORD {  // fixed
    SIMCONNECT_PERIOD_NEVER = 0,
    SIMCONNECT_PERIOD_ONCE = 1,
    SIMCONNECT_PERIOD_VISUAL_FRAME = 2,
    SIMCONNECT_PERIOD_SIM_FRAME = 3,
    SIMCONNECT_PERIOD_SECOND = 4
};

enum SIMCONNECT_CLIENT_DATA_PERIOD : DWORD {  // ONCE 1 and ON_SET 3 fixed
    SIMCONNECT_CLIENT_DATA_PERIOD_NEVER = 0,
    SIMCONNECT_CLIENT_DATA_PERIOD_ONCE = 1,
    SIMCONNECT_CLIENT_DATA_PERIOD_VISUAL_FRAME = 2,
    SIMCONNECT_CLIENT_DATA_PERIOD_ON_SET = 3,
    SIMCONNECT_CLIENT_DATA_PERIOD_SECOND = 4
};

typedef DWORD SIMCONNECT_DATA_REQUEST_FLAG;  // fixed
static const DWORD SIMCONNECT_DATA_REQUEST_FLAG_DEFAULT = 0;
static const DWORD SIMCONNECT_DATA_REQUEST_FLAG_CHANGED = 1;
static const DWORD SIMCONNECT_DATA_REQUEST_FLAG_TAGGED = 2;
typedef DWORD SIMCONNECT_CLIENT_DATA_REQUEST_FLAG;
static const DWORD SIMCONNECT_CLIENT_DATA_REQUEST_FLAG_CHANGED = 1;
static const DWORD SIMCONNECT_CLIENT_DATA_REQUEST_FLAG_TAGGED = 2;

typedef DWORD SIMCONNECT_DATA_SET_FLAG;
static const DWORD SIMCONNECT_DATA_SET_FLAG_DEFAULT = 0;
static const DWORD SIMCONNECT_DATA_SET_FLAG_TAGGED = 1;
typedef DWORD SIMCONNECT_CLIENT_DATA_SET_FLAG;
static const DWORD SIMCONNECT_CLIENT_DATA_SET_FLAG_DEFAULT = 0;

typedef DWORD SIMCONNECT_EVENT_FLAG;
static const DWORD SIMCONNECT_EVENT_FLAG_DEFAULT = 0;
static const DWORD SIMCONNECT_EVENT_FLAG_GROUPID_IS_PRIORITY = 0x10;  // fixed

enum SIMCONNECT_SIMOBJECT_TYPE : DWORD {  // AIRCRAFT 2 and HELICOPTER 3 fixed
    SIMCONNECT_SIMOBJECT_TYPE_USER = 0,
    SIMCONNECT_SIMOBJECT_TYPE_ALL = 1,
    SIMCONNECT_SIMOBJECT_TYPE_AIRCRAFT = 2,
    SIMCONNECT_SIMOBJECT_TYPE_HELICOPTER = 3,
    SIMCONNECT_SIMOBJECT_TYPE_BOAT = 4,
    SIMCONNECT_SIMOBJECT_TYPE_GROUND = 5
};

enum SIMCONNECT_FACILITY_LIST_TYPE : DWORD {
    SIMCONNECT_FACILITY_LIST_TYPE_AIRPORT = 0,
    SIMCONNECT_FACILITY_LIST_TYPE_WAYPOINT = 1,
    SIMCONNECT_FACILITY_LIST_TYPE_NDB = 2,
    SIMCONNECT_FACILITY_LIST_TYPE_VOR = 3
};

enum SIMCONNECT_TEXT_TYPE : DWORD {  // fixed
    SIMCONNECT_TEXT_TYPE_SCROLL_BLACK = 0,
    SIMCONNECT_TEXT_TYPE_SCROLL_WHITE = 1,
    SIMCONNECT_TEXT_TYPE_SCROLL_RED = 2,
    SIMCONNECT_TEXT_TYPE_SCROLL_GREEN = 3,
    SIMCONNECT_TEXT_TYPE_SCROLL_BLUE = 4,
    SIMCONNECT_TEXT_TYPE_SCROLL_YELLOW = 5,
    SIMCONNECT_TEXT_TYPE_SCROLL_MAGENTA = 6,
    SIMCONNECT_TEXT_TYPE_SCROLL_CYAN = 7,
    SIMCONNECT_TEXT_TYPE_PRINT_BLACK = 0x100,
    SIMCONNECT_TEXT_TYPE_PRINT_WHITE = 0x101,
    SIMCONNECT_TEXT_TYPE_PRINT_RED = 0x102,
    SIMCONNECT_TEXT_TYPE_PRINT_GREEN = 0x103,
    SIMCONNECT_TEXT_TYPE_PRINT_BLUE = 0x104,
    SIMCONNECT_TEXT_TYPE_PRINT_YELLOW = 0x105,
    SIMCONNECT_TEXT_TYPE_PRINT_MAGENTA = 0x106,
    SIMCONNECT_TEXT_TYPE_PRINT_CYAN = 0x107,
    SIMCONNECT_TEXT_TYPE_MENU = 0x200
};

enum SIMCONNECT_TEXT_RESULT : DWORD {  // fixed
    SIMCONNECT_TEXT_RESULT_MENU_SELECT_1 = 0,   // .. 10 = 9
    SIMCONNECT_TEXT_RESULT_MENU_SELECT_10 = 9,
    SIMCONNECT_TEXT_RESULT_DISPLAYED = 0x10000,
    SIMCONNECT_TEXT_RESULT_QUEUED = 0x10001,
    SIMCONNECT_TEXT_RESULT_REMOVED = 0x10002,
    SIMCONNECT_TEXT_RESULT_REPLACED = 0x10003,
    SIMCONNECT_TEXT_RESULT_TIMEOUT = 0x10004
};

enum SIMCONNECT_INPUT_EVENT_TYPE : DWORD {  // fixed; the simulator's own values
    SIMCONNECT_INPUT_EVENT_TYPE_DOUBLE = 0,
    SIMCONNECT_INPUT_EVENT_TYPE_STRING = 1
};
static const UINT64 SIMCONNECT_INPUT_EVENT_HASH_ALL = 0;  // UnsubscribeInputEvent: every subscription

enum SIMCONNECT_EXCEPTION : DWORD {  // fixed
    SIMCONNECT_EXCEPTION_NONE = 0,
    SIMCONNECT_EXCEPTION_ERROR = 1,
    SIMCONNECT_EXCEPTION_SIZE_MISMATCH = 2,
    SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID = 3,
    SIMCONNECT_EXCEPTION_UNOPENED = 4,
    SIMCONNECT_EXCEPTION_VERSION_MISMATCH = 5,
    SIMCONNECT_EXCEPTION_TOO_MANY_GROUPS = 6,
    SIMCONNECT_EXCEPTION_NAME_UNRECOGNIZED = 7,
    SIMCONNECT_EXCEPTION_TOO_MANY_EVENT_NAMES = 8,
    SIMCONNECT_EXCEPTION_EVENT_ID_DUPLICATE = 9,
    SIMCONNECT_EXCEPTION_TOO_MANY_MAPS = 10,
    SIMCONNECT_EXCEPTION_TOO_MANY_OBJECTS = 11,
    SIMCONNECT_EXCEPTION_TOO_MANY_REQUESTS = 12,
    SIMCONNECT_EXCEPTION_WEATHER_INVALID_PORT = 13,
    SIMCONNECT_EXCEPTION_WEATHER_INVALID_METAR = 14,
    SIMCONNECT_EXCEPTION_WEATHER_UNABLE_TO_GET_OBSERVATION = 15,
    SIMCONNECT_EXCEPTION_WEATHER_UNABLE_TO_CREATE_STATION = 16,
    SIMCONNECT_EXCEPTION_WEATHER_UNABLE_TO_REMOVE_STATION = 17,
    SIMCONNECT_EXCEPTION_INVALID_DATA_TYPE = 18,
    SIMCONNECT_EXCEPTION_INVALID_DATA_SIZE = 19,
    SIMCONNECT_EXCEPTION_DATA_ERROR = 20,
    SIMCONNECT_EXCEPTION_INVALID_ARRAY = 21,
    SIMCONNECT_EXCEPTION_CREATE_OBJECT_FAILED = 22,
    SIMCONNECT_EXCEPTION_LOAD_FLIGHTPLAN_FAILED = 23,
    SIMCONNECT_EXCEPTION_OPERATION_INVALID_FOR_OBJECT_TYPE = 24,
    SIMCONNECT_EXCEPTION_ILLEGAL_OPERATION = 25,
    SIMCONNECT_EXCEPTION_ALREADY_SUBSCRIBED = 26,
    SIMCONNECT_EXCEPTION_INVALID_ENUM = 27,
    SIMCONNECT_EXCEPTION_DEFINITION_ERROR = 28,
    SIMCONNECT_EXCEPTION_DUPLICATE_ID = 29,
    SIMCONNECT_EXCEPTION_DATUM_ID = 30,
    SIMCONNECT_EXCEPTION_OUT_OF_BOUNDS = 31,
    SIMCONNECT_EXCEPTION_ALREADY_CREATED = 32,
    SIMCONNECT_EXCEPTION_OBJECT_OUTSIDE_REALITY_BUBBLE = 33,
    SIMCONNECT_EXCEPTION_OBJECT_CONTAINER = 34,
    SIMCONNECT_EXCEPTION_OBJECT_AI = 35,
    SIMCONNECT_EXCEPTION_OBJECT_ATC = 36,
    SIMCONNECT_EXCEPTION_OBJECT_SCHEDULE = 37
};

// System event ids reported in kind 6 (file name) and the names the simulator
// accepts in SubscribeToSystemEvent: "1sec", "4sec", "6Hz", "AircraftLoaded",
// "Crashed", "CrashReset", "FlightLoaded", "FlightSaved", "FlightPlanActivated",
// "FlightPlanDeactivated", "Frame", "Pause", "Pause_Ex1", "Paused", "PauseFrame",
// "PositionChanged", "Sim", "SimStart", "SimStop", "Sound", "Unpaused", "View",
// "WeatherModeChanged", "ObjectAdded", "ObjectRemoved", "MultiplayerClientStarted",
// "MultiplayerServerStarted", "MultiplayerSessionEnded". The event id in the
// received message is always the client's own id given at subscription.

// View event data bits, pause bits of "Pause_Ex1".
static const DWORD SIMCONNECT_VIEW_SYSTEM_EVENT_DATA_COCKPIT_2D = 1;
static const DWORD SIMCONNECT_VIEW_SYSTEM_EVENT_DATA_COCKPIT_VIRTUAL = 2;
static const DWORD SIMCONNECT_VIEW_SYSTEM_EVENT_DATA_ORTHOGONAL = 4;
static const DWORD PAUSE_STATE_FLAG_OFF = 0;
static const DWORD PAUSE_STATE_FLAG_PAUSE = 1;
static const DWORD PAUSE_STATE_FLAG_PAUSE_WITH_SOUND = 2;
static const DWORD PAUSE_STATE_FLAG_ACTIVE_PAUSE = 4;
static const DWORD PAUSE_STATE_FLAG_SIM_PAUSE = 8;

// Received message kinds (fixed). The simulator's numbers, but for 28 and 29:
// the simulator's facility data kinds, which the program never requests, are
// the program's text kinds here; the seam keeps the two apart (published_kinds.h).
enum SIMCONNECT_RECV_ID : DWORD {
    SIMCONNECT_RECV_ID_NULL = 0,
    SIMCONNECT_RECV_ID_EXCEPTION = 1,
    SIMCONNECT_RECV_ID_OPEN = 2,
    SIMCONNECT_RECV_ID_QUIT = 3,
    SIMCONNECT_RECV_ID_EVENT = 4,
    SIMCONNECT_RECV_ID_EVENT_OBJECT_ADDREMOVE = 5,
    SIMCONNECT_RECV_ID_EVENT_FILENAME = 6,
    SIMCONNECT_RECV_ID_EVENT_FRAME = 7,
    SIMCONNECT_RECV_ID_SIMOBJECT_DATA = 8,
    SIMCONNECT_RECV_ID_SIMOBJECT_DATA_BYTYPE = 9,
    SIMCONNECT_RECV_ID_WEATHER_OBSERVATION = 10,
    SIMCONNECT_RECV_ID_SYSTEM_STATE = 15,
    SIMCONNECT_RECV_ID_CLIENT_DATA = 16,
    SIMCONNECT_RECV_ID_EVENT_WEATHER_MODE = 17,
    SIMCONNECT_RECV_ID_AIRPORT_LIST = 18,
    SIMCONNECT_RECV_ID_EVENT_EX1 = 27,
    SIMCONNECT_RECV_ID_TEXT_SHOWN = 28,
    SIMCONNECT_RECV_ID_TEXT_REMOVED = 29,
    SIMCONNECT_RECV_ID_ENUMERATE_INPUT_EVENTS = 34,
    SIMCONNECT_RECV_ID_GET_INPUT_EVENT = 35,
    SIMCONNECT_RECV_ID_SUBSCRIBE_INPUT_EVENT = 36,
    SIMCONNECT_RECV_ID_ENUMERATE_INPUT_EVENT_PARAMS = 37
};

// ---- received messages ---------------------------------------------------
#pragma pack(push, 1)

struct SIMCONNECT_RECV {          // 0 size, 4 version, 8 kind
    DWORD dwSize;
    DWORD dwVersion;
    DWORD dwID;
};

struct SIMCONNECT_RECV_EXCEPTION : SIMCONNECT_RECV {  // kind 1, 24 bytes
    DWORD dwException;   // 12
    DWORD dwSendID;      // 16: send id of the failing call (0 = none)
    DWORD dwIndex;       // 20: argument index (1-based) or SIMCONNECT_UNUSED
};

struct SIMCONNECT_RECV_OPEN : SIMCONNECT_RECV {  // kind 2, 308 bytes
    char szApplicationName[256];       // 12
    DWORD dwApplicationVersionMajor;   // 268: 11 = 2020, 12 = 2024
    DWORD dwApplicationVersionMinor;   // 272
    DWORD dwApplicationBuildMajor;     // 276
    DWORD dwApplicationBuildMinor;     // 280
    DWORD dwSimConnectVersionMajor;    // 284
    DWORD dwSimConnectVersionMinor;    // 288
    DWORD dwSimConnectBuildMajor;      // 292
    DWORD dwSimConnectBuildMinor;      // 296
    DWORD dwReserved1;                 // 300
    DWORD dwReserved2;                 // 304
};

typedef SIMCONNECT_RECV SIMCONNECT_RECV_QUIT;  // kind 3, 12 bytes

struct SIMCONNECT_RECV_EVENT : SIMCONNECT_RECV {  // kind 4, 24 bytes
    DWORD uGroupID;   // 12: SIMCONNECT_RECV_UNKNOWN_GROUP when none
    DWORD uEventID;   // 16
    DWORD dwData;     // 20
};

struct SIMCONNECT_RECV_EVENT_OBJECT_ADDREMOVE : SIMCONNECT_RECV_EVENT {  // kind 5, 28 bytes
    DWORD eObjType;   // 24: SIMCONNECT_SIMOBJECT_TYPE; dwData = object id
};

struct SIMCONNECT_RECV_EVENT_FILENAME : SIMCONNECT_RECV_EVENT {  // kind 6, 288 bytes
    char szFileName[MAX_PATH];   // 24
    DWORD dwFlags;               // 284
};

struct SIMCONNECT_RECV_EVENT_FRAME : SIMCONNECT_RECV_EVENT {  // kind 7, 32 bytes
    float fFrameRate;   // 24
    float fSimSpeed;    // 28
};

struct SIMCONNECT_RECV_SIMOBJECT_DATA : SIMCONNECT_RECV {  // kinds 8, 9 and 16
    DWORD dwRequestID;     // 12
    DWORD dwObjectID;      // 16
    DWORD dwDefineID;      // 20
    DWORD dwFlags;         // 24
    DWORD dwentrynumber;   // 28: 1-based
    DWORD dwoutof;         // 32
    DWORD dwDefineCount;   // 36: number of items (tagged) or data words
    DWORD dwData;          // 40: data starts here
};
typedef SIMCONNECT_RECV_SIMOBJECT_DATA SIMCONNECT_RECV_SIMOBJECT_DATA_BYTYPE;
typedef SIMCONNECT_RECV_SIMOBJECT_DATA SIMCONNECT_RECV_CLIENT_DATA;

struct SIMCONNECT_RECV_WEATHER_OBSERVATION : SIMCONNECT_RECV {  // kind 10
    DWORD dwRequestID;   // 12
    char szMetar[1];     // 16: NUL-terminated, variable length
};

struct SIMCONNECT_RECV_SYSTEM_STATE : SIMCONNECT_RECV {  // kind 15, 284 bytes
    DWORD dwRequestID;          // 12
    DWORD dwInteger;            // 16
    float fFloat;               // 20
    char szString[MAX_PATH];    // 24
};

typedef SIMCONNECT_RECV_EVENT SIMCONNECT_RECV_EVENT_WEATHER_MODE;  // kind 17, mode in dwData (20)

struct SIMCONNECT_DATA_FACILITY_AIRPORT {  // 33 bytes
    char Ident[6];
    char Region[3];
    double Latitude;
    double Longitude;
    double Altitude;   // metres
};

struct SIMCONNECT_RECV_FACILITIES_LIST : SIMCONNECT_RECV {  // kinds 18, 34
    DWORD dwRequestID;     // 12
    DWORD dwArraySize;     // 16: entries in this message
    DWORD dwEntryNumber;   // 20: 0-based message number
    DWORD dwOutOf;         // 24: number of messages
};

struct SIMCONNECT_RECV_AIRPORT_LIST : SIMCONNECT_RECV_FACILITIES_LIST {  // kind 18
    SIMCONNECT_DATA_FACILITY_AIRPORT rgData[1];   // 28
};

struct SIMCONNECT_RECV_EVENT_EX1 : SIMCONNECT_RECV {  // kind 27, 40 bytes
    DWORD uGroupID;   // 12
    DWORD uEventID;   // 16
    DWORD dwData0;    // 20
    DWORD dwData1;    // 24
    DWORD dwData2;    // 28
    DWORD dwData3;    // 32
    DWORD dwData4;    // 36
};

// Kind 28: a text or menu shown (by any client or the simulator). The record
// from byte 20 on is what the program's text handler reads.
struct SIMCONNECT_TEXT_RECORD {   // at 20 in kind 28
    DWORD eType;        // 20: SIMCONNECT_TEXT_TYPE
    DWORD dwSource;     // 24: 1 = the simulator itself, else another client
    float fDuration;    // 28: seconds
    DWORD dwFlags;      // 32
    DWORD dwLength;     // 36: bytes of text including the final NUL
    char szText[1];     // 40: menus: NUL-separated lines (title, prompt, items)
};
struct SIMCONNECT_RECV_TEXT_SHOWN : SIMCONNECT_RECV {  // kind 28, 40 + length bytes
    DWORD uGroupID;   // 12: SIMCONNECT_RECV_UNKNOWN_GROUP
    DWORD uEventID;   // 16: the text's event id
    SIMCONNECT_TEXT_RECORD Record;   // 20
};

struct SIMCONNECT_RECV_TEXT_REMOVED : SIMCONNECT_RECV {  // kind 29, 36 bytes
    DWORD uGroupID;    // 12: SIMCONNECT_RECV_UNKNOWN_GROUP
    DWORD uEventID;    // 16: the text's event id
    DWORD dwReserved;  // 20: 0
    DWORD eType;       // 24: SIMCONNECT_TEXT_TYPE
    DWORD eResult;     // 28: SIMCONNECT_TEXT_RESULT
    DWORD dwFlags;     // 32
};

struct SIMCONNECT_INPUT_EVENT_DESCRIPTOR {  // 76 bytes
    char Name[64];
    UINT64 Hash;
    DWORD eType;   // SIMCONNECT_INPUT_EVENT_TYPE
};

struct SIMCONNECT_RECV_ENUMERATE_INPUT_EVENTS : SIMCONNECT_RECV_FACILITIES_LIST {  // kind 34
    SIMCONNECT_INPUT_EVENT_DESCRIPTOR rgData[1];   // 28
};

struct SIMCONNECT_RECV_GET_INPUT_EVENT : SIMCONNECT_RECV {  // kind 35
    DWORD RequestID;   // 12
    DWORD eType;       // 16
    BYTE Value[8];     // 20: f64, or a NUL-terminated string of variable length
};

struct SIMCONNECT_RECV_SUBSCRIBE_INPUT_EVENT : SIMCONNECT_RECV {  // kind 36
    UINT64 Hash;       // 12
    DWORD eType;       // 20
    BYTE Value[8];     // 24: f64, or a NUL-terminated string of variable length
};

struct SIMCONNECT_RECV_ENUMERATE_INPUT_EVENT_PARAMS : SIMCONNECT_RECV {  // kind 37
    UINT64 Hash;       // 12
    char Value[1];     // 20: NUL-terminated parameter text, variable length
};

// SetDataOnSimObject of an INITPOSITION datum: 56 bytes.
struct SIMCONNECT_DATA_INITPOSITION {
    double Latitude;    // degrees
    double Longitude;   // degrees
    double Altitude;    // feet
    double Pitch;       // degrees
    double Bank;        // degrees
    double Heading;     // degrees
    DWORD OnGround;     // 1 = on the ground
    DWORD Airspeed;     // knots; INITPOSITION_AIRSPEED_KEEP keeps it
};
static const DWORD INITPOSITION_AIRSPEED_CRUISE = 0xFFFFFFFF;
static const DWORD INITPOSITION_AIRSPEED_KEEP = 0xFFFFFFFE;

struct SIMCONNECT_DATA_LATLONALT { double Latitude, Longitude, Altitude; };
struct SIMCONNECT_DATA_XYZ { double x, y, z; };

#pragma pack(pop)

// Sizes pin the byte positions above (the structs are packed).
static_assert(sizeof(SIMCONNECT_RECV_EXCEPTION) == 24);
static_assert(sizeof(SIMCONNECT_RECV_OPEN) == 308);
static_assert(sizeof(SIMCONNECT_RECV_EVENT) == 24);
static_assert(sizeof(SIMCONNECT_RECV_EVENT_OBJECT_ADDREMOVE) == 28);
static_assert(sizeof(SIMCONNECT_RECV_EVENT_FILENAME) == 288);
static_assert(sizeof(SIMCONNECT_RECV_EVENT_FRAME) == 32);
static_assert(sizeof(SIMCONNECT_RECV_SIMOBJECT_DATA) == 44);
static_assert(sizeof(SIMCONNECT_RECV_SYSTEM_STATE) == 284);
static_assert(sizeof(SIMCONNECT_DATA_FACILITY_AIRPORT) == 33);
static_assert(sizeof(SIMCONNECT_RECV_AIRPORT_LIST) == 28 + 33);
static_assert(sizeof(SIMCONNECT_RECV_EVENT_EX1) == 40);
static_assert(sizeof(SIMCONNECT_TEXT_RECORD) == 21);
static_assert(sizeof(SIMCONNECT_RECV_TEXT_SHOWN) == 20 + 21);
static_assert(sizeof(SIMCONNECT_RECV_TEXT_REMOVED) == 36);
static_assert(sizeof(SIMCONNECT_INPUT_EVENT_DESCRIPTOR) == 76);
static_assert(sizeof(SIMCONNECT_RECV_ENUMERATE_INPUT_EVENTS) == 28 + 76);
static_assert(sizeof(SIMCONNECT_RECV_GET_INPUT_EVENT) == 28);
static_assert(sizeof(SIMCONNECT_RECV_SUBSCRIBE_INPUT_EVENT) == 32);
static_assert(sizeof(SIMCONNECT_RECV_ENUMERATE_INPUT_EVENT_PARAMS) == 21);
static_assert(sizeof(SIMCONNECT_DATA_INITPOSITION) == 56);

// ---- calls ---------------------------------------------------------------
typedef void(CALLBACK* DispatchProc)(SIMCONNECT_RECV* pData, DWORD cbData, void* pContext);

// Opens a connection. hWnd + UserEventWin32: the message posted whenever
// received messages wait; hEventHandle: an event set at the same moments.
// Either may be 0. Fails (E_FAIL) when the simulator is absent or refuses.
HRESULT SimConnect_Open(HANDLE* phSimConnect, LPCSTR szName, HWND hWnd, DWORD UserEventWin32,
                        HANDLE hEventHandle, DWORD ConfigIndex);
HRESULT SimConnect_Close(HANDLE hSimConnect);
// Calls pfcnDispatch once for each message waiting at entry (on this thread;
// may be re-entered from the callback). S_OK, or SC_RESULT_PIPE_GONE when
// the pipe broke and nothing is left to deliver.
HRESULT SimConnect_CallDispatch(HANDLE hSimConnect, DispatchProc pfcnDispatch, void* pContext);
HRESULT SimConnect_GetLastSentPacketID(HANDLE hSimConnect, DWORD* pdwSendID);

HRESULT SimConnect_SubscribeToSystemEvent(HANDLE hSimConnect, SIMCONNECT_CLIENT_EVENT_ID EventID,
                                          const char* SystemEventName);
HRESULT SimConnect_UnsubscribeFromSystemEvent(HANDLE hSimConnect, SIMCONNECT_CLIENT_EVENT_ID EventID);
HRESULT SimConnect_RequestSystemState(HANDLE hSimConnect, SIMCONNECT_DATA_REQUEST_ID RequestID,
                                      const char* szState);

HRESULT SimConnect_AddToDataDefinition(HANDLE hSimConnect, SIMCONNECT_DATA_DEFINITION_ID DefineID,
                                       const char* DatumName, const char* UnitsName,
                                       DWORD DatumType = SIMCONNECT_DATATYPE_FLOAT64,
                                       float fEpsilon = 0, DWORD DatumID = SIMCONNECT_UNUSED);
HRESULT SimConnect_ClearDataDefinition(HANDLE hSimConnect, SIMCONNECT_DATA_DEFINITION_ID DefineID);
HRESULT SimConnect_RequestDataOnSimObject(HANDLE hSimConnect, SIMCONNECT_DATA_REQUEST_ID RequestID,
                                          SIMCONNECT_DATA_DEFINITION_ID DefineID,
                                          SIMCONNECT_OBJECT_ID ObjectID, DWORD Period,
                                          DWORD Flags = 0, DWORD origin = 0, DWORD interval = 0,
                                          DWORD limit = 0);
HRESULT SimConnect_RequestDataOnSimObjectType(HANDLE hSimConnect, SIMCONNECT_DATA_REQUEST_ID RequestID,
                                              SIMCONNECT_DATA_DEFINITION_ID DefineID,
                                              DWORD dwRadiusMeters, DWORD type);
HRESULT SimConnect_SetDataOnSimObject(HANDLE hSimConnect, SIMCONNECT_DATA_DEFINITION_ID DefineID,
                                      SIMCONNECT_OBJECT_ID ObjectID, DWORD Flags, DWORD ArrayCount,
                                      DWORD cbUnitSize, void* pDataSet);

HRESULT SimConnect_MapClientEventToSimEvent(HANDLE hSimConnect, SIMCONNECT_CLIENT_EVENT_ID EventID,
                                            const char* EventName = "");
HRESULT SimConnect_RemoveClientEvent(HANDLE hSimConnect, SIMCONNECT_NOTIFICATION_GROUP_ID GroupID,
                                     SIMCONNECT_CLIENT_EVENT_ID EventID);
HRESULT SimConnect_AddClientEventToNotificationGroup(HANDLE hSimConnect,
                                                     SIMCONNECT_NOTIFICATION_GROUP_ID GroupID,
                                                     SIMCONNECT_CLIENT_EVENT_ID EventID,
                                                     BOOL bMaskable = FALSE);
HRESULT SimConnect_SetNotificationGroupPriority(HANDLE hSimConnect,
                                                SIMCONNECT_NOTIFICATION_GROUP_ID GroupID,
                                                DWORD uPriority);
HRESULT SimConnect_RequestNotificationGroup(HANDLE hSimConnect, SIMCONNECT_NOTIFICATION_GROUP_ID GroupID,
                                            DWORD dwReserved = 0, DWORD Flags = 0);
HRESULT SimConnect_TransmitClientEvent(HANDLE hSimConnect, SIMCONNECT_OBJECT_ID ObjectID,
                                       SIMCONNECT_CLIENT_EVENT_ID EventID, DWORD dwData,
                                       SIMCONNECT_NOTIFICATION_GROUP_ID GroupID, DWORD Flags);
HRESULT SimConnect_TransmitClientEvent_EX1(HANDLE hSimConnect, SIMCONNECT_OBJECT_ID ObjectID,
                                           SIMCONNECT_CLIENT_EVENT_ID EventID,
                                           SIMCONNECT_NOTIFICATION_GROUP_ID GroupID, DWORD Flags,
                                           DWORD dwData0, DWORD dwData1 = 0, DWORD dwData2 = 0,
                                           DWORD dwData3 = 0, DWORD dwData4 = 0);

HRESULT SimConnect_MapInputEventToClientEvent_EX1(HANDLE hSimConnect, SIMCONNECT_INPUT_GROUP_ID GroupID,
                                                  const char* szInputDefinition,
                                                  SIMCONNECT_CLIENT_EVENT_ID DownEventID,
                                                  DWORD DownValue = 0,
                                                  SIMCONNECT_CLIENT_EVENT_ID UpEventID = SIMCONNECT_UNUSED,
                                                  DWORD UpValue = 0, BOOL bMaskable = FALSE);
HRESULT SimConnect_EnumerateInputEvents(HANDLE hSimConnect, SIMCONNECT_DATA_REQUEST_ID RequestID);
HRESULT SimConnect_EnumerateInputEventParams(HANDLE hSimConnect, UINT64 Hash);
HRESULT SimConnect_SubscribeInputEvent(HANDLE hSimConnect, UINT64 Hash);
// Hash SIMCONNECT_INPUT_EVENT_HASH_ALL (0) ends every subscription of the connection.
HRESULT SimConnect_UnsubscribeInputEvent(HANDLE hSimConnect, UINT64 Hash);
HRESULT SimConnect_GetInputEvent(HANDLE hSimConnect, SIMCONNECT_DATA_REQUEST_ID RequestID, UINT64 Hash);
// cbUnitSize 8: pValue is a double; otherwise a string of that many bytes.
HRESULT SimConnect_SetInputEvent(HANDLE hSimConnect, UINT64 Hash, DWORD cbUnitSize, void* pValue);

HRESULT SimConnect_RequestFacilitiesList_EX1(HANDLE hSimConnect, DWORD type,
                                             SIMCONNECT_DATA_REQUEST_ID RequestID);

HRESULT SimConnect_MapClientDataNameToID(HANDLE hSimConnect, const char* szClientDataName,
                                         SIMCONNECT_CLIENT_DATA_ID ClientDataID);
HRESULT SimConnect_CreateClientData(HANDLE hSimConnect, SIMCONNECT_CLIENT_DATA_ID ClientDataID,
                                    DWORD dwSize, DWORD Flags);
// dwOffset SIMCONNECT_CLIENTDATAOFFSET_AUTO: right behind the definition's previous datum.
HRESULT SimConnect_AddToClientDataDefinition(HANDLE hSimConnect,
                                             SIMCONNECT_CLIENT_DATA_DEFINITION_ID DefineID,
                                             DWORD dwOffset, DWORD dwSizeOrType, float fEpsilon = 0,
                                             DWORD DatumID = SIMCONNECT_UNUSED);
HRESULT SimConnect_ClearClientDataDefinition(HANDLE hSimConnect,
                                             SIMCONNECT_CLIENT_DATA_DEFINITION_ID DefineID);
HRESULT SimConnect_RequestClientData(HANDLE hSimConnect, SIMCONNECT_CLIENT_DATA_ID ClientDataID,
                                     SIMCONNECT_DATA_REQUEST_ID RequestID,
                                     SIMCONNECT_CLIENT_DATA_DEFINITION_ID DefineID,
                                     DWORD Period = SIMCONNECT_CLIENT_DATA_PERIOD_ONCE, DWORD Flags = 0,
                                     DWORD origin = 0, DWORD interval = 0, DWORD limit = 0);
HRESULT SimConnect_SetClientData(HANDLE hSimConnect, SIMCONNECT_CLIENT_DATA_ID ClientDataID,
                                 SIMCONNECT_CLIENT_DATA_DEFINITION_ID DefineID, DWORD Flags,
                                 DWORD dwReserved, DWORD cbUnitSize, void* pDataSet);

HRESULT SimConnect_Text(HANDLE hSimConnect, DWORD type, float fTimeSeconds,
                        SIMCONNECT_CLIENT_EVENT_ID EventID, DWORD cbUnitSize, void* pDataSet);
HRESULT SimConnect_MenuAddItem(HANDLE hSimConnect, const char* szMenuItem,
                               SIMCONNECT_CLIENT_EVENT_ID MenuEventID, DWORD dwData);
HRESULT SimConnect_MenuAddSubItem(HANDLE hSimConnect, SIMCONNECT_CLIENT_EVENT_ID MenuEventID,
                                  const char* szMenuItem, SIMCONNECT_CLIENT_EVENT_ID SubMenuEventID,
                                  DWORD dwData);
HRESULT SimConnect_MenuDeleteItem(HANDLE hSimConnect, SIMCONNECT_CLIENT_EVENT_ID MenuEventID);
HRESULT SimConnect_MenuDeleteSubItem(HANDLE hSimConnect, SIMCONNECT_CLIENT_EVENT_ID MenuEventID,
                                     SIMCONNECT_CLIENT_EVENT_ID SubMenuEventID);

HRESULT SimConnect_FlightLoad(HANDLE hSimConnect, const char* szFileName);
HRESULT SimConnect_FlightSave(HANDLE hSimConnect, const char* szFileName, const char* szTitle,
                              const char* szDescription, DWORD Flags);
HRESULT SimConnect_FlightPlanLoad(HANDLE hSimConnect, const char* szFileName);

HRESULT SimConnect_CameraSetRelative6DOF(HANDLE hSimConnect, float fDeltaX, float fDeltaY, float fDeltaZ,
                                         float fPitchDeg, float fBankDeg, float fHeadingDeg);

HRESULT SimConnect_WeatherSetObservation(HANDLE hSimConnect, DWORD Seconds, const char* szMETAR);
HRESULT SimConnect_WeatherSetModeTheme(HANDLE hSimConnect, const char* szThemeName);
HRESULT SimConnect_WeatherSetModeGlobal(HANDLE hSimConnect);
HRESULT SimConnect_WeatherSetModeCustom(HANDLE hSimConnect);
HRESULT SimConnect_WeatherSetDynamicUpdateRate(HANDLE hSimConnect, DWORD dwRate);
HRESULT SimConnect_WeatherRequestObservationAtStation(HANDLE hSimConnect, SIMCONNECT_DATA_REQUEST_ID RequestID,
                                                      const char* szICAO);
HRESULT SimConnect_WeatherRequestObservationAtNearestStation(HANDLE hSimConnect,
                                                             SIMCONNECT_DATA_REQUEST_ID RequestID,
                                                             float lat, float lon);
HRESULT SimConnect_WeatherRequestInterpolatedObservation(HANDLE hSimConnect,
                                                         SIMCONNECT_DATA_REQUEST_ID RequestID,
                                                         float lat, float lon, float alt);
