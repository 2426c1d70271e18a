// The simulator client library's interface as its SDK documentation
// publishes it, only as far as this test double needs it. Written from the
// documentation on its own, so that a mistake in the program's declarations
// cannot hide in a copy of them.
#pragma once
#include <windows.h>

#include <cstdint>

typedef void(CALLBACK* PubDispatchProc)(void* pData, DWORD cbData, void* pContext);

enum : DWORD {
    PUB_RECV_ID_EXCEPTION = 1,
    PUB_RECV_ID_OPEN = 2,
    PUB_RECV_ID_EVENT = 4,
    PUB_RECV_ID_SIMOBJECT_DATA = 8,
    PUB_RECV_ID_SYSTEM_STATE = 15,
    PUB_RECV_ID_EVENT_EX1 = 27,
    PUB_RECV_ID_FACILITY_DATA = 28,
    PUB_RECV_ID_FACILITY_DATA_END = 29,
    PUB_RECV_ID_ENUMERATE_INPUT_EVENTS = 34,
    PUB_RECV_ID_GET_INPUT_EVENT = 35,
    PUB_RECV_ID_SUBSCRIBE_INPUT_EVENT = 36,
    PUB_RECV_ID_ENUMERATE_INPUT_EVENT_PARAMS = 37,
};
enum : DWORD { PUB_INPUT_EVENT_TYPE_DOUBLE = 0, PUB_INPUT_EVENT_TYPE_STRING = 1 };
enum : DWORD { PUB_DATATYPE_INT32 = 1, PUB_DATATYPE_INT64 = 2, PUB_DATATYPE_FLOAT32 = 3, PUB_DATATYPE_FLOAT64 = 4 };
enum : DWORD { PUB_PERIOD_NEVER = 0, PUB_PERIOD_ONCE = 1 };
enum : DWORD { PUB_DATA_REQUEST_FLAG_CHANGED = 1, PUB_DATA_REQUEST_FLAG_TAGGED = 2 };
enum : DWORD { PUB_EXCEPTION_NAME_UNRECOGNIZED = 7 };
static const DWORD PUB_UNUSED = 0xFFFFFFFF;
static const DWORD PUB_UNKNOWN_GROUP = 0xFFFFFFFF;

#pragma pack(push, 1)
struct PubRecv {
    DWORD dwSize, dwVersion, dwID;
};
struct PubRecvException : PubRecv {
    DWORD dwException, dwSendID, dwIndex;
};
struct PubRecvOpen : PubRecv {
    char szApplicationName[256];
    DWORD dwApplicationVersionMajor, dwApplicationVersionMinor, dwApplicationBuildMajor, dwApplicationBuildMinor;
    DWORD dwSimConnectVersionMajor, dwSimConnectVersionMinor, dwSimConnectBuildMajor, dwSimConnectBuildMinor;
    DWORD dwReserved1, dwReserved2;
};
struct PubRecvEvent : PubRecv {
    DWORD uGroupID, uEventID, dwData;
};
struct PubRecvSimObjectData : PubRecv {   // data follow at dwData
    DWORD dwRequestID, dwObjectID, dwDefineID, dwFlags, dwentrynumber, dwoutof, dwDefineCount;
};
struct PubRecvSystemState : PubRecv {
    DWORD dwRequestID, dwInteger;
    float fFloat;
    char szString[MAX_PATH];
};
struct PubRecvEventEx1 : PubRecv {
    DWORD uGroupID, uEventID, dwData0, dwData1, dwData2, dwData3, dwData4;
};
struct PubRecvListTemplate : PubRecv {   // entries follow at 28
    DWORD dwRequestID, dwArraySize, dwEntryNumber, dwOutOf;
};
struct PubInputEventDescriptor {
    char Name[64];
    uint64_t Hash;
    DWORD eType;
};
struct PubRecvGetInputEvent : PubRecv {   // value follows at 20
    DWORD dwRequestID, eType;
};
struct PubRecvSubscribeInputEvent : PubRecv {   // value follows at 24
    uint64_t Hash;
    DWORD eType;
};
struct PubRecvEnumerateInputEventParams : PubRecv {
    uint64_t Hash;
    char Value[MAX_PATH];
};
#pragma pack(pop)
static_assert(sizeof(PubRecvOpen) == 308, "documented layout");
static_assert(sizeof(PubRecvSimObjectData) == 40, "data start at 40");
static_assert(sizeof(PubRecvEventEx1) == 40, "documented layout");
static_assert(sizeof(PubRecvListTemplate) == 28 && sizeof(PubInputEventDescriptor) == 76, "documented layout");
static_assert(sizeof(PubRecvGetInputEvent) == 20 && sizeof(PubRecvSubscribeInputEvent) == 24, "values follow");
