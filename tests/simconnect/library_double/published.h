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
};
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
#pragma pack(pop)
static_assert(sizeof(PubRecvOpen) == 308, "documented layout");
static_assert(sizeof(PubRecvSimObjectData) == 40, "data start at 40");
