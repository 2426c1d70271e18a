#include "devices/records/device_records.h"

extern "C" {
#include <hidsdi.h>
}

#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "core/memory.h"
#include "core/settings/options.h"
#include "core/threads.h"
#include "lua_host/events/event_nodes.h"
#include "lua_host/plugins/plugin_log.h"
#include "lua_host/plugins/plugin_records.h"
#include "offsets/ipc/ipc_services.h"

DeviceRecord* DeviceList;
CRITICAL_SECTION DeviceListLock;

namespace {

bool ListLockPending = true;   // the first open initialises the list lock

const char* const SourceNames[4] = {"Lua Plug-in", "TAVRIX init", "Device", "VRI Driver"};

int LoopTime(int value) { return value < 1 ? 1 : (value > 20 ? 20 : value); }

uint32_t WriteHeld(const DeviceRecord* r) {
    return static_cast<uint32_t>((r->writeFill - r->writeSend + DeviceRingSize) % DeviceRingSize);
}

bool IsHid(const DeviceRecord* r) { return r->inputReportLength != 0 || r->outputReportLength != 0 || r->hidState; }

void LogQueued(const DeviceRecord* r, const uint8_t* data, uint32_t length, int source) {
    if (!LogOn(6) || (source == WriteFromPlugin && length != 8)) return;
    char text[9] = {};
    memcpy(text, data, length < 8 ? length : 8);
    int s = source >= 0 && source <= 3 ? source : 0;
    LogF("VRI %s %s %.8s [%s %s]", r->name, "<---", text, s <= 1 ? "from" : "to", SourceNames[s]);
}

void LogReadBytes(const uint8_t* bytes, DWORD count) {
    char line[128];
    int used = snprintf(line, sizeof line, "%s: % 3d bytes: ", "COMread", static_cast<int>(count));
    for (DWORD i = 0; i < count; i++) {
        if (i && i % 16 == 0) {
            WriteLogLine(line);
            used = snprintf(line, sizeof line, "%26s", "");
        }
        used += snprintf(line + used, sizeof line - used, "%02X ", bytes[i]);
    }
    WriteLogLine(line);
}

void RaiseComInputEvents(DeviceRecord* r) {
    if (fInOptions || !LuaEventTypeUsed[EvComInput] || !PluginLocksReady()) return;
    uint32_t number = DeviceHandleNumber(r);
    if (!number) return;
    int32_t held = r->readCount;
    EnterCriticalSection(&LuaEventLock);
    for (LuaEventNode* n = LuaEventLists[EvComInput]; n; n = n->nextOfKind)
        if (n->u.com.handle == number && static_cast<int32_t>(n->u.com.minimum) <= held) n->pending |= 1;
    LeaveCriticalSection(&LuaEventLock);
}

void WaitWhileStarting(DeviceRecord* r) {
    while (r->stop < 0) Sleep(25);
}

// Ends one worker thread of a closing record: waits a little, then
// terminates it (outside any log line), and closes its handle.
void EndDeviceThread(HANDLE& thread, volatile uint32_t& running, const char* line) {
    if (!thread) return;
    if (running) Sleep(150);
    if (running && WaitForSingleObject(thread, 0) == WAIT_TIMEOUT) {
        EnterLogLock();
        TerminateThread(thread, 0);
        LeaveLogLock();
        WriteLogLine(line);
    }
    running = 0;
    CloseHandle(thread);
    thread = nullptr;
}

void FreeRecord(DeviceRecord* r) {
    if (r->preparsedData) {
        HidD_FreePreparsedData(static_cast<PHIDP_PREPARSED_DATA>(r->preparsedData));
        r->preparsedData = nullptr;
    }
    DeleteCriticalSection(&r->lock);
    MyFree(r);
}

}  // namespace

uint32_t DeviceHandleNumber(DeviceRecord* r) {
    if (!r) return 0;
    for (uint32_t i = 1; i < 1024; i++)
        if (HandleOf(i, 1) == r) return i;
    return 0;
}

void InitDeviceListLock() {
    if (!ListLockPending) return;
    ListLockPending = false;
    InitializeCriticalSection(&DeviceListLock);
}

bool LockDeviceList() {
    if (ListLockPending) return false;
    EnterCriticalSection(&DeviceListLock);
    return true;
}

void UnlockDeviceList() { LeaveCriticalSection(&DeviceListLock); }

DeviceRecord* FindDevice(DeviceRecord* record) {
    if (!record || ListLockPending) return nullptr;
    EnterCriticalSection(&DeviceListLock);
    DeviceRecord* r = DeviceList;
    while (r && r != record) r = r->next;
    LeaveCriticalSection(&DeviceListLock);
    return r;
}

DeviceRecord* AcquireDevice(DeviceRecord* record) {
    if (!record || ListLockPending) return nullptr;
    EnterCriticalSection(&DeviceListLock);
    DeviceRecord* r = DeviceList;
    while (r && r != record) r = r->next;
    if (r) InterlockedIncrement(&r->users);
    LeaveCriticalSection(&DeviceListLock);
    return r;
}

void ReleaseDevice(DeviceRecord* record) {
    if (record) InterlockedDecrement(&record->users);
}

void StartDeviceThreads(DeviceRecord* r, bool hid) {
    InitializeCriticalSection(&r->lock);
    r->stop = 0;
    InitDeviceListLock();
    EnterCriticalSection(&DeviceListLock);
    r->next = DeviceList;
    DeviceList = r;
    LeaveCriticalSection(&DeviceListLock);
    r->readThread = CreateNamedThread(DeviceReadThread, r, nullptr, hid ? "HidCommsRead" : "DevCommsRead");
    r->writeThread = CreateNamedThread(DeviceWriteThread, r, nullptr, hid ? "HidCommsWrite" : "DevCommsWrite");
    Sleep(10);
}

DeviceRecord* OpenComPort(const char* port, int32_t baud, uint32_t handshake, void* owner) {
    if (!port || !*port) return nullptr;
    InitDeviceListLock();
    if (owner) {
        // A plug-in opening a VRInsight port shares it through the shared ring.
        EnterCriticalSection(&DeviceListLock);
        DeviceRecord* r = DeviceList;
        while (r && !(r->owner == nullptr && _stricmp(r->name, port) == 0)) r = r->next;
        if (r) {
            EnterCriticalSection(&r->lock);
            r->sharedCount = r->sharedFill = r->sharedTake = 0;
            r->shared = 1;
            LeaveCriticalSection(&r->lock);
        }
        LeaveCriticalSection(&DeviceListLock);
        if (r) return r;
    }
    char path[260];
    const char* name = port[0] == '\\' && strlen(port) > 4 ? port + 4 : port;
    snprintf(path, 256, "\\\\.\\%s", name);
    HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    SetupComm(h, 1024, 1024);
    COMMTIMEOUTS timeouts = {MAXDWORD, 0, 0, 0, 0};
    SetCommTimeouts(h, &timeouts);
    auto* r = static_cast<DeviceRecord*>(MyAllocMem(sizeof(DeviceRecord)));
    if (!r) {
        CloseHandle(h);
        return nullptr;
    }
    memset(r, 0, sizeof *r);
    r->owner = owner;
    r->handle = h;
    r->readHandle = h;
    r->stop = -1;
    r->writeSend = r->writeRing;
    r->writeFill = r->writeRing;
    r->writeEnd = r->writeRing + DeviceRingSize;
    snprintf(r->name, 128, "%s", port);

    // Each step is judged by its own result: a refused state is logged and
    // the port keeps its previous settings.
    DCB dcb = {};
    dcb.DCBlength = sizeof dcb;
    GetCommState(h, &dcb);
    char mode[40];
    snprintf(mode, sizeof mode, "COM1: %hu,n,8,1", static_cast<unsigned short>(baud > 19200 ? 192 : baud / 100));
    if (!BuildCommDCBA(mode, &dcb)) LogF("DevCom: port mode \"%s\" refused for %s [Error=%lu]", mode, port, GetLastError());
    dcb.BaudRate = static_cast<DWORD>(baud);
    dcb.ByteSize = 8;
    dcb.XonLim = 896;
    dcb.XoffLim = 512;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    dcb.ErrorChar = dcb.EofChar = dcb.EvtChar = 0;
    dcb.fBinary = 1;
    dcb.fParity = 0;
    dcb.fOutxCtsFlow = dcb.fOutxDsrFlow = (handshake & 1) ? 1 : 0;
    dcb.fOutX = dcb.fInX = (handshake & 2) ? 1 : 0;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fDsrSensitivity = dcb.fErrorChar = dcb.fNull = dcb.fAbortOnError = 0;
    COMMPROP props = {};
    r->writeChunk = 512;
    if (GetCommProperties(h, &props) && props.dwCurrentTxQueue) {
        r->writeChunk = props.dwCurrentTxQueue / 2;
        if (r->writeChunk > 512) r->writeChunk = 512;
        if (!r->writeChunk) r->writeChunk = 1;
    }
    if (!SetCommState(h, &dcb)) LogF("DevCom: port state refused for %s [Error=%lu]", port, GetLastError());
    PurgeComm(h, PURGE_RXCLEAR);
    StartDeviceThreads(r, false);
    return r;
}

uint32_t QueueDeviceWrite(DeviceRecord* record, const void* data, uint32_t length, int source) {
    DeviceRecord* r = AcquireDevice(record);
    if (!r) return 0;
    const auto* bytes = static_cast<const uint8_t*>(data);
    LogQueued(r, bytes, length, source);
    uint32_t queued = 0;
    uint32_t size = length;
    bool hid = IsHid(r);
    if (hid) size = r->outputReportLength;   // exactly one report; none without an output report
    if (length && size && r->stop == 0) {
        // Producers (a plug-in and the VRInsight thread on a shared port) queue
        // one at a time; the writer thread only ever moves writeSend.
        EnterCriticalSection(&r->lock);
        if (size <= 1023 - WriteHeld(r)) {
            uint8_t* fill = r->writeFill;
            for (uint32_t i = 0; i < size; i++) {
                *fill = i < length ? bytes[i] : 0;
                if (++fill == r->writeEnd) fill = r->writeRing;
            }
            r->writeFill = fill;
            queued = length;
        }
        LeaveCriticalSection(&r->lock);
    }
    ReleaseDevice(r);
    return queued;
}

void ComWrite(DeviceRecord* r) {
    if (r->stop != 0) return;
    uint8_t* send = r->writeSend;
    uint8_t* fill = r->writeFill;
    if (send == fill) return;
    DWORD errors = 0;
    ClearCommError(r->handle, &errors, &r->commStatus);
    DWORD written = 0;
    DWORD count;
    BOOL ok;
    if (r->outputReportLength) {
        uint8_t report[1024];
        count = r->outputReportLength;
        uint8_t* p = send;
        for (DWORD i = 0; i < count; i++) {
            report[i] = *p;
            if (++p == r->writeEnd) p = r->writeRing;
        }
        ok = WriteFile(r->handle, report, count, &written, nullptr);
        send = p;
    } else {
        uint8_t* end = fill > send ? fill : r->writeEnd;
        count = static_cast<DWORD>(end - send);
        if (count > r->writeChunk) count = r->writeChunk;
        ok = WriteFile(r->handle, send, count, &written, nullptr);
        send += count;
        if (send == r->writeEnd) send = r->writeRing;
    }
    if (!ok || written < count) {
        r->lastWriteError = ok ? ERROR_WRITE_FAULT : GetLastError();
        if (r->stop == 0) PurgeComm(r->handle, PURGE_TXABORT | PURGE_TXCLEAR);
    } else {
        r->lastWriteError = 0;
    }
    r->writeSend = send;   // failed data is dropped, not retried
}

int ComRead(DeviceRecord* r, void* buffer, uint32_t length) {
    if (r->stop != 0) return 0;
    DWORD errors = 0;
    ClearCommError(r->readHandle, &errors, &r->commStatus);
    DWORD got = 0;
    if (!ReadFile(r->readHandle, buffer, length, &got, nullptr)) {
        r->lastReadError = GetLastError();
        return 0;
    }
    if (got) {
        r->lastReadError = 0;
        if (LogOn(10)) LogReadBytes(static_cast<uint8_t*>(buffer), got);
    }
    return static_cast<int>(got);
}

DWORD WINAPI DeviceReadThread(void* context) {
    auto* r = static_cast<DeviceRecord*>(context);
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
    r->readRunning = 1;
    WaitWhileStarting(r);
    uint8_t scratch[1024];
    while (r->stop == 0) {
        if (r->readCount < DeviceRingSize) {
            int got = 0;
            if (r->inputReportLength) {
                uint32_t report = r->inputReportLength;
                if (report <= static_cast<uint32_t>(DeviceRingSize - r->readCount) && report <= sizeof scratch) {
                    got = ComRead(r, scratch, report);
                    if (got > 0 && r->stop == 0) {
                        EnterCriticalSection(&r->lock);
                        for (int i = 0; i < got; i++) r->readRing[(r->readFill + i) % DeviceRingSize] = scratch[i];
                        r->readCount = r->readCount + got;
                        r->readFill = (r->readFill + got) % DeviceRingSize;
                        LeaveCriticalSection(&r->lock);
                    }
                }
            } else {
                int fill = r->readFill;
                int room = r->readTake > fill ? r->readTake - fill : DeviceRingSize - fill;
                if (room > DeviceRingSize - r->readCount) room = DeviceRingSize - r->readCount;
                if (room > 0) got = ComRead(r, r->readRing + fill, static_cast<uint32_t>(room));
                if (got > 0 && r->stop == 0) {
                    EnterCriticalSection(&r->lock);
                    r->readCount = r->readCount + got;
                    r->readFill = (fill + got) % DeviceRingSize;
                    LeaveCriticalSection(&r->lock);
                }
            }
            if (r->stop != 0) break;
        } else {
            ComRead(r, scratch, 512);   // keeps the driver's buffer from overflowing
        }
        if (r->readCount) RaiseComInputEvents(r);
        Sleep(static_cast<DWORD>(LoopTime(ComReadLoopTime)));
    }
    while (r->writeRunning) Sleep(static_cast<DWORD>(LoopTime(ComReadLoopTime)));
    r->readRunning = 0;
    return 0;
}

DWORD WINAPI DeviceWriteThread(void* context) {
    auto* r = static_cast<DeviceRecord*>(context);
    r->writeRunning = 1;
    WaitWhileStarting(r);
    while (r->stop == 0) {
        ComWrite(r);
        if (r->stop == 0) Sleep(static_cast<DWORD>(LoopTime(ComWriteLoopTime)));
    }
    r->writeRunning = 0;
    return 0;
}

int ReadDeviceRing(DeviceRecord* record, void* buffer, int32_t minimum, int32_t maximum, uint16_t terminator,
                   bool mainRing) {
    DeviceRecord* r = AcquireDevice(record);
    if (!r) return 0;
    bool sharedRing = !mainRing && r->owner == nullptr;
    uint8_t* ring = sharedRing ? r->sharedRing : r->readRing;
    volatile int32_t& held = sharedRing ? r->sharedCount : r->readCount;
    int32_t& take = sharedRing ? r->sharedTake : r->readTake;
    auto* out = static_cast<uint8_t*>(buffer);
    int result = 0;
    EnterCriticalSection(&r->lock);
    int32_t count = held;
    if (count > 0 && count >= minimum && maximum > 0) {
        int32_t copied = 0;
        bool found = false;
        int32_t at = take;
        while (copied < maximum && copied < count) {
            uint8_t b = ring[at];
            out[copied++] = b;
            at = (at + 1) % DeviceRingSize;
            if (terminator < 256 && b == terminator) {
                found = true;
                break;
            }
        }
        bool incomplete = terminator < 256 && minimum < 0 && !found && copied < maximum;
        if (!incomplete && r->stop == 0) {
            held = held - copied;
            take = at;
            result = copied < minimum ? 0 : copied;
        }
    }
    LeaveCriticalSection(&r->lock);
    ReleaseDevice(r);
    return result;
}

void QueueSharedPortMessage(DeviceRecord* record, const uint8_t message[8]) {
    DeviceRecord* r = AcquireDevice(record);
    if (!r) return;
    EnterCriticalSection(&r->lock);
    if (r->shared && r->stop == 0 && r->sharedCount <= DeviceRingSize - 8) {
        for (int i = 0; i < 8; i++) r->sharedRing[(r->sharedFill + i) % DeviceRingSize] = message[i];
        r->sharedCount = r->sharedCount + 8;
        r->sharedFill = (r->sharedFill + 8) % DeviceRingSize;
    }
    LeaveCriticalSection(&r->lock);
    ReleaseDevice(r);
}

int CloseDevice(DeviceRecord* record, bool closeUnowned, bool listLockHeld) {
    DeviceRecord* r = FindDevice(record);
    if (!r) return 0;
    if (!r->owner && !closeUnowned) return 0;
    if (InterlockedCompareExchange(&r->stop, 1, 0) == 1) return 0;   // another thread closes it
    Sleep(50);
    r->stop = 1;
    // A HID read blocks until a report comes: cancel it so the reader sees stop.
    if (r->inputReportLength && r->readThread) CancelSynchronousIo(r->readThread);
    Sleep(200);
    if (r->readRunning || r->writeRunning) {
        Sleep(150);
        if (r->readRunning || r->writeRunning)
            WriteLogLine("**** DevCom read/write threads still running - will exit anyway but could cause issues...");
    }
    EnterCriticalSection(&r->lock);
    EndDeviceThread(r->writeThread, r->writeRunning, "**** DevCom Write thread terminated");
    EndDeviceThread(r->readThread, r->readRunning, "**** DevCom Read thread terminated");
    if (r->handle) {
        PurgeComm(r->readHandle, PURGE_RXCLEAR);
        CloseHandle(r->handle);
        if (r->readHandle && r->readHandle != r->handle) CloseHandle(r->readHandle);
        r->handle = r->readHandle = nullptr;
    }
    LeaveCriticalSection(&r->lock);
    Sleep(50);
    if (!listLockHeld) EnterCriticalSection(&DeviceListLock);
    DeviceRecord** link = &DeviceList;
    while (*link && *link != r) link = &(*link)->next;
    if (*link) *link = r->next;
    if (!listLockHeld) LeaveCriticalSection(&DeviceListLock);
    // Callers that found the record before the unlink finish first.
    while (r->users > 0) Sleep(1);
    FreeHandle(r);   // a later record at the same address is not the plug-in's old handle
    FreeRecord(r);
    return 1;
}

void CloseThreadDevices(lua_State* owner) {
    if (ListLockPending || !DeviceList || !owner) return;
    EnterCriticalSection(&DeviceListLock);
    DeviceRecord* r = DeviceList;
    while (r) {
        DeviceRecord* next = r->next;
        if (r->owner == owner) CloseDevice(r, true, true);
        r = next;
    }
    LeaveCriticalSection(&DeviceListLock);
}

bool CloseAllDevices() {
    if (ListLockPending) return false;
    bool any = false;
    for (;;) {
        EnterCriticalSection(&DeviceListLock);
        DeviceRecord* head = DeviceList;
        LeaveCriticalSection(&DeviceListLock);
        if (!head) break;
        any = true;
        if (!CloseDevice(head, true, false)) Sleep(10);   // being closed by another thread
    }
    if (any) {
        DeleteCriticalSection(&DeviceListLock);
        ListLockPending = true;
    }
    return any;
}
