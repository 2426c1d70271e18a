#include "offsets/client_data/client_data.h"

#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "core/settings/options.h"
#include "offsets/flights/aircraft.h"
#include "offsets/ipc/offset_images.h"

namespace {

// One client data area: where its bytes land. A piece of `size` bytes at
// `from` in the record goes to `offset`; `clear` bytes after it are zeroed.
struct Piece {
    uint32_t from, size;
    uint16_t offset;
    uint32_t clear;
};

struct Area {
    const char* name;
    DWORD dataId, defineId, size, datumOffset;
    Piece pieces[2];
};

struct Family {
    int number;                 // 737 or 777
    int* setting;               // 1 Yes, -1 No, 0 Auto
    const char* connection;
    const char* clientConnection;
    DispatchProc dispatch;
    const Area* areas;
    size_t areaCount;
    HANDLE handle;
    bool subscribed;
    bool firstRecordSeen;
};

const DWORD CduSize = 1009, CduClear = 15;

const Area Areas737[] = {
    {"PMDG_NG3_Data", 0x4E473331, 0x4E473332, 916, SIMCONNECT_CLIENTDATAOFFSET_AUTO,
     {{0, 512, 0x6420, 0}, {512, 256, 0x6C00, 0}}},
    {"PMDG_NG3_CDU_0", 0x4E473335, 0x4E473338, CduSize, 0, {{0, CduSize, 0x5400, CduClear}, {}}},
    {"PMDG_NG3_CDU_1", 0x4E473336, 0x4E473339, CduSize, 0, {{0, CduSize, 0x5800, CduClear}, {}}},
};

const Area Areas777[] = {
    {"PMDG_777X_Data", 0x504D4447, 0x504D4448, 684, 0, {{0, 512, 0x6420, 0}, {512, 172, 0x6C00, 0}}},
    {"PMDG_777X_CDU_0", 0x4E477835, 0x4E477838, CduSize, 0, {{0, CduSize, 0x5400, CduClear}, {}}},
    {"PMDG_777X_CDU_1", 0x4E477836, 0x4E477839, CduSize, 0, {{0, CduSize, 0x5800, CduClear}, {}}},
    {"PMDG_777X_CDU_2", 0x4E477837, 0x4E47783A, CduSize, 0, {{0, CduSize, 0x5C00, CduClear}, {}}},
};

Family Families[2] = {
    {737, &PMDG737offsets, "TAVRIX7_PMDG737_DATA", "TAVRIX7_PMDG737-Client", PMDG737Dispatch, Areas737,
     sizeof Areas737 / sizeof Areas737[0], nullptr, false, false},
    {777, &PMDG777offsets, "TAVRIX7_PMDG777_DATA", "TAVRIX7_PMDG777-Client", PMDG777Dispatch, Areas777,
     sizeof Areas777 / sizeof Areas777[0], nullptr, false, false},
};

// The one dispatch thread serves both families: a connection is only
// dispatched or closed under PumpLock, so a close on the GUI thread never
// pulls a handle from under a dispatch in progress.
CRITICAL_SECTION PumpLock;
INIT_ONCE PumpLockOnce = INIT_ONCE_STATIC_INIT;
HANDLE DispatchThread;
int ThreadFamily;                // whose thread it is, for its log lines
volatile LONG StopFlag;
const DWORD ThreadJoinMs = 2000;

BOOL CALLBACK InitPumpLock(INIT_ONCE*, void*, void**) {
    InitializeCriticalSection(&PumpLock);
    return TRUE;
}

struct PumpGuard {
    PumpGuard() {
        InitOnceExecuteOnce(&PumpLockOnce, InitPumpLock, nullptr, nullptr);
        EnterCriticalSection(&PumpLock);
    }
    ~PumpGuard() { LeaveCriticalSection(&PumpLock); }
};

bool AnyConnection() {
    PumpGuard guard;
    return Families[0].handle || Families[1].handle;
}

DWORD WINAPI DispatchThreadProc(void*) {
    int number = ThreadFamily;
    InterlockedExchange(&StopFlag, 0);
    for (unsigned pass = 0; !StopFlag; pass++) {
        {
            PumpGuard guard;
            if (!Families[0].handle && !Families[1].handle) break;
            for (Family& f : Families)
                if (f.handle) SimConnect_CallDispatch(f.handle, f.dispatch, nullptr);
        }
        if (LogOn(4) && pass % 1002 == 0) LogF("**** PMDG %d call dispatch thread running... *****", number);
        Sleep(150);
    }
    LogF("**** PMDG%dThread finished *****", number);
    InterlockedExchange(&StopFlag, 0);
    return 0;
}

// Waits (bounded) for the thread to end and frees its slot.
void JoinThread() {
    if (!DispatchThread) return;
    if (WaitForSingleObject(DispatchThread, ThreadJoinMs) != WAIT_OBJECT_0) {
        LogF("**** PMDG SimConnect thread did not end within %lu ms", ThreadJoinMs);
        return;   // left running: it only dispatches under PumpLock and ends once no connection is left
    }
    CloseHandle(DispatchThread);
    DispatchThread = nullptr;
}

bool ThreadRunning() {
    if (!DispatchThread) return false;
    if (WaitForSingleObject(DispatchThread, 0) != WAIT_OBJECT_0) return true;
    CloseHandle(DispatchThread);
    DispatchThread = nullptr;
    return false;
}

void StartThread(Family& f) {
    if (ThreadRunning()) {
        LogF("**** PMDG %d SimConnect thread already running ****", f.number);
        return;
    }
    ThreadFamily = f.number;
    DispatchThread = CreateThread(nullptr, 0, DispatchThreadProc, nullptr, 0, nullptr);
    if (!DispatchThread) LogF("Error creating PMDG %d SimConnect thread", f.number);
}

bool Enabled(const Family& f, const char* name) {
    if (*f.setting == 1) return true;
    if (*f.setting != 0 || !name) return false;
    char folder[256];
    AircraftFolderName(folder, sizeof folder);
    char number[4];
    snprintf(number, sizeof number, "%d", f.number);
    return (ContainsNoCase(name, "PMDG") || ContainsNoCase(folder, "PMDG")) && strstr(name, number);
}

void Subscribe(Family& f) {
    HANDLE h = nullptr;
    HRESULT hr = SimConnect_Open(&h, RunningOnClientPC ? f.clientConnection : f.connection, nullptr, 0, nullptr,
                                 DWORD(UseSimConnection));
    if (FAILED(hr)) {
        if (f.number == 777) WriteLogLine("SetupPMDGclientdata: failed simconnect open");
        return;
    }
    for (size_t i = 0; i < f.areaCount; i++) {
        const Area& a = f.areas[i];
        SimConnect_MapClientDataNameToID(h, a.name, a.dataId);
        SimConnect_AddToClientDataDefinition(h, a.defineId, a.datumOffset, a.size);
        SimConnect_RequestClientData(h, a.dataId, a.dataId, a.defineId, SIMCONNECT_CLIENT_DATA_PERIOD_ON_SET,
                                     SIMCONNECT_CLIENT_DATA_REQUEST_FLAG_CHANGED);
    }
    {
        PumpGuard guard;
        f.handle = h;
        f.firstRecordSeen = false;
    }
    StartThread(f);
    LogF("PMDG %d offsets enabled", f.number);
    f.subscribed = true;
}

// Closes one family's connection; `closedLine` is logged on success when given.
void CloseFamily(Family& f, const char* closedLine) {
    HRESULT hr = S_OK;
    {
        PumpGuard guard;
        if (!f.handle) return;
        hr = SimConnect_Close(f.handle);
        f.handle = nullptr;
        f.subscribed = false;
    }
    if (FAILED(hr))
        LogF("**** Error closing PMDG %d Simconnect connection.", f.number);
    else if (closedLine)
        WriteLogLine(closedLine);
}

void Dispatch(Family& f, SIMCONNECT_RECV* data, DWORD size) {
    const DWORD header = 40;   // the data starts at dwData
    if (!data || size < header || data->dwID != SIMCONNECT_RECV_ID_CLIENT_DATA) return;
    auto* record = reinterpret_cast<SIMCONNECT_RECV_CLIENT_DATA*>(data);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data) + header;
    DWORD received = size - header;
    if (LogOn(18) || (LogOn(42) && !f.firstRecordSeen)) {
        DWORD first = 0;
        memcpy(&first, bytes, received < 4 ? received : 4);
        LogF("%s Client Data Received: ID=%lu, Size=%lu, FirstDataDW=%d", f.number == 737 ? "PMDG 737" : "777X",
             record->dwRequestID, size, int(first));
    }
    f.firstRecordSeen = true;
    for (size_t i = 0; i < f.areaCount; i++) {
        const Area& a = f.areas[i];
        if (a.dataId != record->dwRequestID) continue;
        DWORD available = received < a.size ? received : a.size;
        for (const Piece& p : a.pieces) {
            if (!p.size) continue;
            DWORD n = available > p.from ? available - p.from : 0;
            if (n > p.size) n = p.size;
            memcpy(OffsetReadImage + p.offset, bytes + p.from, n);
            if (p.clear) memset(OffsetReadImage + p.offset + p.size, 0, p.clear);
        }
        return;
    }
}

}  // namespace

void CALLBACK PMDG737Dispatch(SIMCONNECT_RECV* data, DWORD size, void*) { Dispatch(Families[0], data, size); }
void CALLBACK PMDG777Dispatch(SIMCONNECT_RECV* data, DWORD size, void*) { Dispatch(Families[1], data, size); }

void SetupPMDGclientdata(const char* name) {
    for (Family& f : Families)
        if (Enabled(f, name) && !f.subscribed) Subscribe(f);
}

void ClosePMDGForTitle(const char* title) {
    for (Family& f : Families) {
        char number[4];
        snprintf(number, sizeof number, "%d", f.number);
        if (!f.handle || (ContainsNoCase(title, "PMDG") && strstr(title, number))) continue;
        char line[64];
        snprintf(line, sizeof line, "PMDG %d Simconnect connection closed.", f.number);
        CloseFamily(f, line);
    }
    if (!AnyConnection()) {
        InterlockedExchange(&StopFlag, 1);
        JoinThread();
    }
}

void ClosePMDGConnections() {
    if (DispatchThread) {
        InterlockedExchange(&StopFlag, 1);
        JoinThread();
    }
    for (Family& f : Families) {
        CloseFamily(f, nullptr);
        f.subscribed = false;
    }
}

bool PMDGConnectionOpen(int family) {
    PumpGuard guard;
    for (const Family& f : Families)
        if (f.number == family) return f.handle != nullptr;
    return false;
}
