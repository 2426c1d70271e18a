// Our SimConnect layer: one named-pipe connection per open handle. A reader
// thread per connection queues received messages and notifies the client's
// window or event; CallDispatch hands them out on the caller's thread. Calls
// are queued with their send id and written by a writer thread, so a call
// costs no pipe round trip (thousands are made at connection time); the
// simulator reports failures as exception messages quoting the send id.
#include "simconnect/simconnect.h"

#include "simconnect/sc_layer.h"
#include "simconnect/sc_wire.h"

#include <deque>
#include <initializer_list>
#include <map>
#include <memory>
#include <vector>

namespace {

const char* const DefaultPipeName = "TavrixSimConnect";
const DWORD OpenAnswerWaitMs = 5000;
const DWORD WriteWaitMs = 5000;
const size_t MaxQueuedOut = 8u << 20;   // a simulator that stops reading fails the calls
const DWORD RenotifyMs = 200;   // a notification the client ignored is repeated after this
const HRESULT ResultBadHandle = (HRESULT)0x80070006L;  // E_HANDLE

struct FailRule {
    uint32_t count = 0;
    HRESULT result = E_FAIL;
};

struct Conn {
    HANDLE pipe = INVALID_HANDLE_VALUE;
    HWND window = nullptr;
    UINT userMessage = 0;
    HANDLE clientEvent = nullptr;

    SRWLOCK sendLock = SRWLOCK_INIT;   // guards out, nextSendId, closed
    std::vector<uint8_t> out;          // frames waiting for the writer
    HANDLE outEvent = nullptr;         // auto-reset: frames were queued
    HANDLE writeEvent = nullptr;
    HANDLE writer = nullptr;
    DWORD nextSendId = 0;
    volatile LONG lastSendId = 0;
    bool closed = false;
    volatile LONG closing = 0;         // Close began: nothing more is delivered

    SRWLOCK queueLock = SRWLOCK_INIT;  // guards everything below
    std::deque<std::vector<uint8_t>> queue;
    bool broken = false;
    bool opened = false;               // Open returned: notifications may go out
    bool notifyPending = false;
    DWORD lastNotifyTick = 0;
    FailRule rules[ScCallCount];
    bool openAnswered = false;
    HRESULT openAnswer = E_FAIL;

    HANDLE openAnswerEvent = nullptr;
    HANDLE stopEvent = nullptr;
    HANDLE readEvent = nullptr;
    HANDLE reader = nullptr;

    ~Conn() {
        for (HANDLE h : {outEvent, writeEvent, openAnswerEvent, stopEvent, readEvent, reader, writer})
            if (h) CloseHandle(h);
    }
};

SRWLOCK TableLock = SRWLOCK_INIT;
std::map<uintptr_t, std::shared_ptr<Conn>> Conns;
uintptr_t NextHandle = 1;

std::shared_ptr<Conn> Lookup(HANDLE h) {
    AcquireSRWLockShared(&TableLock);
    auto it = Conns.find((uintptr_t)h);
    std::shared_ptr<Conn> c = it == Conns.end() ? nullptr : it->second;
    ReleaseSRWLockShared(&TableLock);
    return c;
}

// Tells the client that messages wait; called with queueLock held.
void NotifyLocked(Conn& c) {
    if (!c.opened) return;
    DWORD now = GetTickCount();
    if (c.notifyPending && now - c.lastNotifyTick < RenotifyMs) return;
    c.notifyPending = true;
    c.lastNotifyTick = now;
    if (c.window) PostMessageA(c.window, c.userMessage, 0, 0);
    if (c.clientEvent) SetEvent(c.clientEvent);
}

// Writes bytes to the pipe (writer thread only); false when gone or stuck.
bool WriteBytes(Conn& c, const std::vector<uint8_t>& bytes) {
    OVERLAPPED ov{};
    ov.hEvent = c.writeEvent;
    DWORD done = 0;
    if (!WriteFile(c.pipe, bytes.data(), (DWORD)bytes.size(), &done, &ov)) {
        if (GetLastError() != ERROR_IO_PENDING) return false;
        if (WaitForSingleObject(c.writeEvent, WriteWaitMs) != WAIT_OBJECT_0) {
            CancelIoEx(c.pipe, &ov);
            GetOverlappedResult(c.pipe, &ov, &done, TRUE);
            return false;
        }
        if (!GetOverlappedResult(c.pipe, &ov, &done, FALSE)) return false;
    }
    return done == bytes.size();
}

// Queues one whole frame for the writer; called with sendLock held.
bool QueueFrameLocked(Conn& c, const std::vector<uint8_t>& frame) {
    if (c.closed || c.out.size() + frame.size() > MaxQueuedOut) return false;
    bool wasEmpty = c.out.empty();
    c.out.insert(c.out.end(), frame.begin(), frame.end());
    if (wasEmpty) SetEvent(c.outEvent);
    return true;
}

void MarkBroken(Conn& c) {
    AcquireSRWLockExclusive(&c.queueLock);
    c.broken = true;
    c.notifyPending = false;   // always tell the client, so that it sees the failure
    if (!InterlockedCompareExchange(&c.closing, 0, 0)) NotifyLocked(c);
    ReleaseSRWLockExclusive(&c.queueLock);
    SetEvent(c.openAnswerEvent);
}

void SendRuleAck(Conn& c, uint32_t call) {
    ScWriter w;
    w.U32(ScRuleAck);
    w.U32(0);   // not a client call: no send id
    w.U32(call);
    AcquireSRWLockExclusive(&c.sendLock);
    QueueFrameLocked(c, w.Finish());
    ReleaseSRWLockExclusive(&c.sendLock);
}

void HandleFrame(Conn& c, std::vector<uint8_t>& frame) {
    ScReader r(frame.data(), frame.size());
    uint32_t type = r.U32();
    if (!r.ok) return;
    if (type == ScFrameMessage) {
        size_t size = frame.size() - 4;
        if (size < sizeof(SIMCONNECT_RECV)) return;   // cannot even carry a kind
        // Zero padding behind the message guards readers of a text at its end.
        std::vector<uint8_t> msg(size + 8, 0);
        memcpy(msg.data(), frame.data() + 4, size);
        msg.resize(size);
        AcquireSRWLockExclusive(&c.queueLock);
        c.queue.push_back(std::move(msg));
        NotifyLocked(c);
        ReleaseSRWLockExclusive(&c.queueLock);
    } else if (type == ScFrameOpenAnswer) {
        HRESULT hr = (HRESULT)r.U32();
        if (!r.ok) return;
        AcquireSRWLockExclusive(&c.queueLock);
        c.openAnswered = true;
        c.openAnswer = hr;
        ReleaseSRWLockExclusive(&c.queueLock);
        SetEvent(c.openAnswerEvent);
    } else if (type == ScFrameFailRule) {
        uint32_t call = r.U32(), count = r.U32();
        HRESULT hr = (HRESULT)r.U32();
        if (!r.ok || call == 0 || call >= ScCallCount) return;
        AcquireSRWLockExclusive(&c.queueLock);
        c.rules[call].count = count;
        c.rules[call].result = hr;
        ReleaseSRWLockExclusive(&c.queueLock);
        SendRuleAck(c, call);
    }
}

// Reads what the pipe holds, up to n bytes and at least one; false on a
// broken pipe or a stop request.
bool ReadSome(Conn& c, uint8_t* out, DWORD n, DWORD& got) {
    OVERLAPPED ov{};
    ov.hEvent = c.readEvent;
    got = 0;
    if (!ReadFile(c.pipe, out, n, &got, &ov)) {
        DWORD err = GetLastError();
        if (err != ERROR_IO_PENDING && err != ERROR_MORE_DATA) return false;
        if (err == ERROR_IO_PENDING) {
            HANDLE waits[2] = {c.readEvent, c.stopEvent};
            if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
                CancelIoEx(c.pipe, &ov);
                GetOverlappedResult(c.pipe, &ov, &got, TRUE);
                return false;
            }
            if (!GetOverlappedResult(c.pipe, &ov, &got, FALSE) && GetLastError() != ERROR_MORE_DATA) return false;
        }
    }
    return got > 0;
}

// Frames arrive back to back: one read takes whatever has come (a whole
// frame's worth of messages at once, usually), and the frames are cut out here.
DWORD WINAPI ReaderThread(void* param) {
    Conn& c = *static_cast<Conn*>(param);
    std::vector<uint8_t> buf;
    size_t used = 0;
    std::vector<uint8_t> chunk(65536);
    for (;;) {
        DWORD got = 0;
        if (!ReadSome(c, chunk.data(), (DWORD)chunk.size(), got)) break;
        buf.insert(buf.end(), chunk.begin(), chunk.begin() + got);
        bool bad = false;
        while (buf.size() - used >= 4) {
            uint32_t len;
            memcpy(&len, &buf[used], 4);
            if (len < 4 || len > ScMaxFrame) {   // a broken peer: stop trusting the stream
                bad = true;
                break;
            }
            if (buf.size() - used - 4 < len) break;
            std::vector<uint8_t> frame(buf.begin() + used + 4, buf.begin() + used + 4 + len);
            used += 4 + (size_t)len;
            HandleFrame(c, frame);
        }
        if (bad) break;
        buf.erase(buf.begin(), buf.begin() + used);
        used = 0;
    }
    MarkBroken(c);
    return 0;
}

// Writes what the callers queued, until told to stop (then the rest first).
DWORD WINAPI WriterThread(void* param) {
    Conn& c = *static_cast<Conn*>(param);
    HANDLE waits[2] = {c.outEvent, c.stopEvent};
    bool ok = true;
    for (;;) {
        DWORD w = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
        std::vector<uint8_t> bytes;
        AcquireSRWLockExclusive(&c.sendLock);
        bytes.swap(c.out);
        ReleaseSRWLockExclusive(&c.sendLock);
        if (ok && !bytes.empty() && !WriteBytes(c, bytes)) {
            ok = false;
            MarkBroken(c);
        }
        if (w != WAIT_OBJECT_0) break;
    }
    return 0;
}

std::string PipePath(DWORD configIndex) {
    char env[200];
    DWORD n = GetEnvironmentVariableA("TAVRIX_SIM_PIPE", env, sizeof env);
    std::string name = (n > 0 && n < sizeof env) ? env : DefaultPipeName;
    std::string path = "\\\\.\\pipe\\" + name;
    if ((LONG)configIndex > 0) path += "." + std::to_string(configIndex);
    return path;
}

HANDLE ConnectPipe(const std::string& path) {
    for (int tries = 0; tries < 5; tries++) {
        HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OVERLAPPED, nullptr);
        if (h != INVALID_HANDLE_VALUE) return h;
        if (GetLastError() != ERROR_PIPE_BUSY) return INVALID_HANDLE_VALUE;
        WaitNamedPipeA(path.c_str(), 1000);
    }
    return INVALID_HANDLE_VALUE;
}

// Stops the reader and closes the pipe; the connection is dead afterwards.
void Shutdown(Conn& c) {
    AcquireSRWLockExclusive(&c.sendLock);
    c.closed = true;   // no more frames queued
    ReleaseSRWLockExclusive(&c.sendLock);
    SetEvent(c.stopEvent);
    if (c.writer) WaitForSingleObject(c.writer, INFINITE);   // flushes what was queued
    if (c.reader) WaitForSingleObject(c.reader, INFINITE);
    if (c.pipe != INVALID_HANDLE_VALUE) CloseHandle(c.pipe);
    c.pipe = INVALID_HANDLE_VALUE;
}

// Sends one call; the frame writer fills in the call code and send id.
HRESULT SendCall(HANDLE h, uint32_t call, ScWriter& args) {
    std::shared_ptr<Conn> c = Lookup(h);
    if (!c) return ResultBadHandle;
    AcquireSRWLockExclusive(&c->queueLock);
    bool broken = c->broken;
    FailRule& rule = c->rules[call];
    HRESULT forced = S_OK;
    if (rule.count > 0) {
        rule.count--;
        forced = rule.result;
    }
    ReleaseSRWLockExclusive(&c->queueLock);
    if (forced != S_OK) return forced;
    if (broken) return E_FAIL;

    AcquireSRWLockExclusive(&c->sendLock);
    DWORD id = c->nextSendId + 1;
    std::vector<uint8_t>& b = args.buf;
    memcpy(b.data() + 4, &call, 4);
    memcpy(b.data() + 8, &id, 4);
    bool ok = QueueFrameLocked(*c, args.Finish());
    if (ok) {
        c->nextSendId = id;
        InterlockedExchange(&c->lastSendId, (LONG)id);
    }
    ReleaseSRWLockExclusive(&c->sendLock);
    if (!ok) {
        MarkBroken(*c);
        return E_FAIL;
    }
    return S_OK;
}

// A writer with room for call code and send id.
ScWriter CallWriter() {
    ScWriter w;
    w.U32(0);
    w.U32(0);
    return w;
}

bool TooBig(DWORD count, DWORD unit) {
    return unit != 0 && count > (ScMaxFrame / 2) / unit;
}

}  // namespace

HRESULT ScLayer_Open(HANDLE* phSimConnect, LPCSTR szName, HWND hWnd, DWORD UserEventWin32,
                        HANDLE hEventHandle, DWORD ConfigIndex) {
    if (!phSimConnect) return E_POINTER;
    *phSimConnect = nullptr;
    if ((LONG)ConfigIndex < -1) return E_INVALIDARG;
    HANDLE pipe = ConnectPipe(PipePath(ConfigIndex));
    if (pipe == INVALID_HANDLE_VALUE) return E_FAIL;

    auto c = std::make_shared<Conn>();
    c->pipe = pipe;
    c->window = hWnd;
    c->userMessage = UserEventWin32;
    c->clientEvent = hEventHandle;
    c->writeEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    c->outEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    c->readEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    c->stopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    c->openAnswerEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    c->reader = CreateThread(nullptr, 0, ReaderThread, c.get(), 0, nullptr);
    c->writer = CreateThread(nullptr, 0, WriterThread, c.get(), 0, nullptr);
    if (!c->writeEvent || !c->outEvent || !c->readEvent || !c->stopEvent || !c->openAnswerEvent || !c->reader ||
        !c->writer) {
        Shutdown(*c);
        return E_FAIL;
    }

    ScWriter w;
    w.U32(ScOpen);
    w.U32(1);
    w.Str(szName);
    w.U32(ScProtocolVersion);
    AcquireSRWLockExclusive(&c->sendLock);
    bool sent = QueueFrameLocked(*c, w.Finish());
    if (sent) {
        c->nextSendId = 1;
        c->lastSendId = 1;
    }
    ReleaseSRWLockExclusive(&c->sendLock);

    HRESULT hr = E_FAIL;
    if (sent && WaitForSingleObject(c->openAnswerEvent, OpenAnswerWaitMs) == WAIT_OBJECT_0) {
        AcquireSRWLockShared(&c->queueLock);
        if (c->openAnswered && !c->broken) hr = c->openAnswer;
        ReleaseSRWLockShared(&c->queueLock);
    }
    if (hr != S_OK) {
        Shutdown(*c);
        return FAILED(hr) ? hr : E_FAIL;
    }

    AcquireSRWLockExclusive(&TableLock);
    uintptr_t id = NextHandle++;
    Conns[id] = c;
    ReleaseSRWLockExclusive(&TableLock);
    AcquireSRWLockExclusive(&c->queueLock);
    c->opened = true;
    if (!c->queue.empty() || c->broken) NotifyLocked(*c);
    ReleaseSRWLockExclusive(&c->queueLock);
    *phSimConnect = (HANDLE)id;
    return S_OK;
}

HRESULT ScLayer_Close(HANDLE hSimConnect) {
    AcquireSRWLockExclusive(&TableLock);
    auto it = Conns.find((uintptr_t)hSimConnect);
    std::shared_ptr<Conn> c;
    if (it != Conns.end()) {
        c = it->second;
        Conns.erase(it);
    }
    ReleaseSRWLockExclusive(&TableLock);
    if (!c) return ResultBadHandle;
    InterlockedExchange(&c->closing, 1);
    ScWriter w = CallWriter();
    AcquireSRWLockExclusive(&c->sendLock);
    uint32_t call = ScClose, id = c->nextSendId + 1;
    memcpy(w.buf.data() + 4, &call, 4);
    memcpy(w.buf.data() + 8, &id, 4);
    QueueFrameLocked(*c, w.Finish());   // best effort: the pipe may be gone already
    ReleaseSRWLockExclusive(&c->sendLock);
    Shutdown(*c);
    return S_OK;
}

HRESULT ScLayer_CallDispatch(HANDLE hSimConnect, DispatchProc pfcnDispatch, void* pContext) {
    std::shared_ptr<Conn> c = Lookup(hSimConnect);
    if (!c) return ResultBadHandle;
    if (!pfcnDispatch) return E_POINTER;
    AcquireSRWLockExclusive(&c->queueLock);
    c->notifyPending = false;
    size_t waiting = c->queue.size();
    ReleaseSRWLockExclusive(&c->queueLock);

    // Pop one, unlock, call back: the callback may dispatch again (nested
    // message loops) and will then take the next message, never this one.
    for (size_t i = 0; i < waiting; i++) {
        if (InterlockedCompareExchange(&c->closing, 0, 0)) break;   // closed from a callback
        std::vector<uint8_t> msg;
        AcquireSRWLockExclusive(&c->queueLock);
        if (!c->queue.empty()) {
            msg = std::move(c->queue.front());
            c->queue.pop_front();
        }
        ReleaseSRWLockExclusive(&c->queueLock);
        if (msg.empty()) break;
        pfcnDispatch(reinterpret_cast<SIMCONNECT_RECV*>(msg.data()), (DWORD)msg.size(), pContext);
    }

    AcquireSRWLockShared(&c->queueLock);
    bool gone = c->broken && c->queue.empty();
    ReleaseSRWLockShared(&c->queueLock);
    return gone ? SC_RESULT_PIPE_GONE : S_OK;
}

HRESULT ScLayer_GetLastSentPacketID(HANDLE hSimConnect, DWORD* pdwSendID) {
    if (!pdwSendID) return E_POINTER;
    *pdwSendID = 0;
    std::shared_ptr<Conn> c = Lookup(hSimConnect);
    if (!c) return ResultBadHandle;
    *pdwSendID = (DWORD)InterlockedCompareExchange(&c->lastSendId, 0, 0);
    return S_OK;
}

// ---- the plain calls: pack the arguments, send ----------------------------

HRESULT ScLayer_SubscribeToSystemEvent(HANDLE h, SIMCONNECT_CLIENT_EVENT_ID EventID, const char* name) {
    ScWriter w = CallWriter();
    w.U32(EventID);
    w.Str(name);
    return SendCall(h, ScSubscribeToSystemEvent, w);
}

HRESULT ScLayer_UnsubscribeFromSystemEvent(HANDLE h, SIMCONNECT_CLIENT_EVENT_ID EventID) {
    ScWriter w = CallWriter();
    w.U32(EventID);
    return SendCall(h, ScUnsubscribeFromSystemEvent, w);
}

HRESULT ScLayer_RequestSystemState(HANDLE h, SIMCONNECT_DATA_REQUEST_ID RequestID, const char* szState) {
    ScWriter w = CallWriter();
    w.U32(RequestID);
    w.Str(szState);
    return SendCall(h, ScRequestSystemState, w);
}

HRESULT ScLayer_AddToDataDefinition(HANDLE h, SIMCONNECT_DATA_DEFINITION_ID DefineID, const char* DatumName,
                                       const char* UnitsName, DWORD DatumType, float fEpsilon, DWORD DatumID) {
    ScWriter w = CallWriter();
    w.U32(DefineID);
    w.Str(DatumName);
    w.Str(UnitsName);
    w.U32(DatumType);
    w.F32(fEpsilon);
    w.U32(DatumID);
    return SendCall(h, ScAddToDataDefinition, w);
}

HRESULT ScLayer_ClearDataDefinition(HANDLE h, SIMCONNECT_DATA_DEFINITION_ID DefineID) {
    ScWriter w = CallWriter();
    w.U32(DefineID);
    return SendCall(h, ScClearDataDefinition, w);
}

HRESULT ScLayer_RequestDataOnSimObject(HANDLE h, SIMCONNECT_DATA_REQUEST_ID RequestID,
                                          SIMCONNECT_DATA_DEFINITION_ID DefineID, SIMCONNECT_OBJECT_ID ObjectID,
                                          DWORD Period, DWORD Flags, DWORD origin, DWORD interval, DWORD limit) {
    ScWriter w = CallWriter();
    for (DWORD v : {RequestID, DefineID, ObjectID, Period, Flags, origin, interval, limit}) w.U32(v);
    return SendCall(h, ScRequestDataOnSimObject, w);
}

HRESULT ScLayer_RequestDataOnSimObjectType(HANDLE h, SIMCONNECT_DATA_REQUEST_ID RequestID,
                                              SIMCONNECT_DATA_DEFINITION_ID DefineID, DWORD dwRadiusMeters,
                                              DWORD type) {
    ScWriter w = CallWriter();
    for (DWORD v : {RequestID, DefineID, dwRadiusMeters, type}) w.U32(v);
    return SendCall(h, ScRequestDataOnSimObjectType, w);
}

HRESULT ScLayer_SetDataOnSimObject(HANDLE h, SIMCONNECT_DATA_DEFINITION_ID DefineID,
                                      SIMCONNECT_OBJECT_ID ObjectID, DWORD Flags, DWORD ArrayCount,
                                      DWORD cbUnitSize, void* pDataSet) {
    DWORD count = ArrayCount ? ArrayCount : 1;
    if (TooBig(count, cbUnitSize)) return E_INVALIDARG;
    if (!pDataSet && cbUnitSize) return E_POINTER;
    ScWriter w = CallWriter();
    for (DWORD v : {DefineID, ObjectID, Flags, ArrayCount, cbUnitSize}) w.U32(v);
    w.Bytes(pDataSet, count * cbUnitSize);
    return SendCall(h, ScSetDataOnSimObject, w);
}

HRESULT ScLayer_MapClientEventToSimEvent(HANDLE h, SIMCONNECT_CLIENT_EVENT_ID EventID, const char* EventName) {
    ScWriter w = CallWriter();
    w.U32(EventID);
    w.Str(EventName);
    return SendCall(h, ScMapClientEventToSimEvent, w);
}

HRESULT ScLayer_RemoveClientEvent(HANDLE h, SIMCONNECT_NOTIFICATION_GROUP_ID GroupID,
                                     SIMCONNECT_CLIENT_EVENT_ID EventID) {
    ScWriter w = CallWriter();
    w.U32(GroupID);
    w.U32(EventID);
    return SendCall(h, ScRemoveClientEvent, w);
}

HRESULT ScLayer_AddClientEventToNotificationGroup(HANDLE h, SIMCONNECT_NOTIFICATION_GROUP_ID GroupID,
                                                     SIMCONNECT_CLIENT_EVENT_ID EventID, BOOL bMaskable) {
    ScWriter w = CallWriter();
    w.U32(GroupID);
    w.U32(EventID);
    w.U32(bMaskable ? 1 : 0);
    return SendCall(h, ScAddClientEventToNotificationGroup, w);
}

HRESULT ScLayer_SetNotificationGroupPriority(HANDLE h, SIMCONNECT_NOTIFICATION_GROUP_ID GroupID,
                                                DWORD uPriority) {
    ScWriter w = CallWriter();
    w.U32(GroupID);
    w.U32(uPriority);
    return SendCall(h, ScSetNotificationGroupPriority, w);
}

HRESULT ScLayer_RequestNotificationGroup(HANDLE h, SIMCONNECT_NOTIFICATION_GROUP_ID GroupID, DWORD dwReserved,
                                            DWORD Flags) {
    ScWriter w = CallWriter();
    for (DWORD v : {GroupID, dwReserved, Flags}) w.U32(v);
    return SendCall(h, ScRequestNotificationGroup, w);
}

HRESULT ScLayer_TransmitClientEvent(HANDLE h, SIMCONNECT_OBJECT_ID ObjectID, SIMCONNECT_CLIENT_EVENT_ID EventID,
                                       DWORD dwData, SIMCONNECT_NOTIFICATION_GROUP_ID GroupID, DWORD Flags) {
    ScWriter w = CallWriter();
    for (DWORD v : {ObjectID, EventID, dwData, GroupID, Flags}) w.U32(v);
    return SendCall(h, ScTransmitClientEvent, w);
}

HRESULT ScLayer_TransmitClientEvent_EX1(HANDLE h, SIMCONNECT_OBJECT_ID ObjectID,
                                           SIMCONNECT_CLIENT_EVENT_ID EventID,
                                           SIMCONNECT_NOTIFICATION_GROUP_ID GroupID, DWORD Flags, DWORD dwData0,
                                           DWORD dwData1, DWORD dwData2, DWORD dwData3, DWORD dwData4) {
    ScWriter w = CallWriter();
    for (DWORD v : {ObjectID, EventID, GroupID, Flags, dwData0, dwData1, dwData2, dwData3, dwData4}) w.U32(v);
    return SendCall(h, ScTransmitClientEvent_EX1, w);
}

HRESULT ScLayer_MapInputEventToClientEvent_EX1(HANDLE h, SIMCONNECT_INPUT_GROUP_ID GroupID,
                                                  const char* szInputDefinition,
                                                  SIMCONNECT_CLIENT_EVENT_ID DownEventID, DWORD DownValue,
                                                  SIMCONNECT_CLIENT_EVENT_ID UpEventID, DWORD UpValue,
                                                  BOOL bMaskable) {
    ScWriter w = CallWriter();
    w.U32(GroupID);
    w.Str(szInputDefinition);
    for (DWORD v : {DownEventID, DownValue, UpEventID, UpValue, (DWORD)(bMaskable ? 1 : 0)}) w.U32(v);
    return SendCall(h, ScMapInputEventToClientEvent_EX1, w);
}

HRESULT ScLayer_EnumerateInputEvents(HANDLE h, SIMCONNECT_DATA_REQUEST_ID RequestID) {
    ScWriter w = CallWriter();
    w.U32(RequestID);
    return SendCall(h, ScEnumerateInputEvents, w);
}

static HRESULT SendHashCall(HANDLE h, uint32_t call, UINT64 hash) {
    ScWriter w = CallWriter();
    w.U64(hash);
    return SendCall(h, call, w);
}

HRESULT ScLayer_EnumerateInputEventParams(HANDLE h, UINT64 Hash) {
    return SendHashCall(h, ScEnumerateInputEventParams, Hash);
}
HRESULT ScLayer_SubscribeInputEvent(HANDLE h, UINT64 Hash) { return SendHashCall(h, ScSubscribeInputEvent, Hash); }
HRESULT ScLayer_UnsubscribeInputEvent(HANDLE h, UINT64 Hash) {
    return SendHashCall(h, ScUnsubscribeInputEvent, Hash);
}

HRESULT ScLayer_GetInputEvent(HANDLE h, SIMCONNECT_DATA_REQUEST_ID RequestID, UINT64 Hash) {
    ScWriter w = CallWriter();
    w.U32(RequestID);
    w.U64(Hash);
    return SendCall(h, ScGetInputEvent, w);
}

HRESULT ScLayer_SetInputEvent(HANDLE h, UINT64 Hash, DWORD cbUnitSize, void* pValue) {
    if (TooBig(1, cbUnitSize)) return E_INVALIDARG;
    if (!pValue && cbUnitSize) return E_POINTER;
    ScWriter w = CallWriter();
    w.U64(Hash);
    w.Bytes(pValue, cbUnitSize);
    return SendCall(h, ScSetInputEvent, w);
}

HRESULT ScLayer_RequestFacilitiesList_EX1(HANDLE h, DWORD type, SIMCONNECT_DATA_REQUEST_ID RequestID) {
    ScWriter w = CallWriter();
    w.U32(type);
    w.U32(RequestID);
    return SendCall(h, ScRequestFacilitiesList_EX1, w);
}

HRESULT ScLayer_MapClientDataNameToID(HANDLE h, const char* szClientDataName, SIMCONNECT_CLIENT_DATA_ID id) {
    ScWriter w = CallWriter();
    w.Str(szClientDataName);
    w.U32(id);
    return SendCall(h, ScMapClientDataNameToID, w);
}

HRESULT ScLayer_CreateClientData(HANDLE h, SIMCONNECT_CLIENT_DATA_ID ClientDataID, DWORD dwSize, DWORD Flags) {
    ScWriter w = CallWriter();
    for (DWORD v : {ClientDataID, dwSize, Flags}) w.U32(v);
    return SendCall(h, ScCreateClientData, w);
}

HRESULT ScLayer_AddToClientDataDefinition(HANDLE h, SIMCONNECT_CLIENT_DATA_DEFINITION_ID DefineID,
                                             DWORD dwOffset, DWORD dwSizeOrType, float fEpsilon, DWORD DatumID) {
    ScWriter w = CallWriter();
    w.U32(DefineID);
    w.U32(dwOffset);
    w.U32(dwSizeOrType);
    w.F32(fEpsilon);
    w.U32(DatumID);
    return SendCall(h, ScAddToClientDataDefinition, w);
}

HRESULT ScLayer_ClearClientDataDefinition(HANDLE h, SIMCONNECT_CLIENT_DATA_DEFINITION_ID DefineID) {
    ScWriter w = CallWriter();
    w.U32(DefineID);
    return SendCall(h, ScClearClientDataDefinition, w);
}

HRESULT ScLayer_RequestClientData(HANDLE h, SIMCONNECT_CLIENT_DATA_ID ClientDataID,
                                     SIMCONNECT_DATA_REQUEST_ID RequestID,
                                     SIMCONNECT_CLIENT_DATA_DEFINITION_ID DefineID, DWORD Period, DWORD Flags,
                                     DWORD origin, DWORD interval, DWORD limit) {
    ScWriter w = CallWriter();
    for (DWORD v : {ClientDataID, RequestID, DefineID, Period, Flags, origin, interval, limit}) w.U32(v);
    return SendCall(h, ScRequestClientData, w);
}

HRESULT ScLayer_SetClientData(HANDLE h, SIMCONNECT_CLIENT_DATA_ID ClientDataID,
                                 SIMCONNECT_CLIENT_DATA_DEFINITION_ID DefineID, DWORD Flags, DWORD dwReserved,
                                 DWORD cbUnitSize, void* pDataSet) {
    if (TooBig(1, cbUnitSize)) return E_INVALIDARG;
    if (!pDataSet && cbUnitSize) return E_POINTER;
    ScWriter w = CallWriter();
    for (DWORD v : {ClientDataID, DefineID, Flags, dwReserved}) w.U32(v);
    w.Bytes(pDataSet, cbUnitSize);
    return SendCall(h, ScSetClientData, w);
}

HRESULT ScLayer_Text(HANDLE h, DWORD type, float fTimeSeconds, SIMCONNECT_CLIENT_EVENT_ID EventID,
                        DWORD cbUnitSize, void* pDataSet) {
    if (TooBig(1, cbUnitSize)) return E_INVALIDARG;
    if (!pDataSet && cbUnitSize) return E_POINTER;
    ScWriter w = CallWriter();
    w.U32(type);
    w.F32(fTimeSeconds);
    w.U32(EventID);
    w.Bytes(pDataSet, cbUnitSize);
    return SendCall(h, ScText, w);
}

HRESULT ScLayer_MenuAddItem(HANDLE h, const char* szMenuItem, SIMCONNECT_CLIENT_EVENT_ID MenuEventID,
                               DWORD dwData) {
    ScWriter w = CallWriter();
    w.Str(szMenuItem);
    w.U32(MenuEventID);
    w.U32(dwData);
    return SendCall(h, ScMenuAddItem, w);
}

HRESULT ScLayer_MenuAddSubItem(HANDLE h, SIMCONNECT_CLIENT_EVENT_ID MenuEventID, const char* szMenuItem,
                                  SIMCONNECT_CLIENT_EVENT_ID SubMenuEventID, DWORD dwData) {
    ScWriter w = CallWriter();
    w.U32(MenuEventID);
    w.Str(szMenuItem);
    w.U32(SubMenuEventID);
    w.U32(dwData);
    return SendCall(h, ScMenuAddSubItem, w);
}

HRESULT ScLayer_MenuDeleteItem(HANDLE h, SIMCONNECT_CLIENT_EVENT_ID MenuEventID) {
    ScWriter w = CallWriter();
    w.U32(MenuEventID);
    return SendCall(h, ScMenuDeleteItem, w);
}

HRESULT ScLayer_MenuDeleteSubItem(HANDLE h, SIMCONNECT_CLIENT_EVENT_ID MenuEventID,
                                     SIMCONNECT_CLIENT_EVENT_ID SubMenuEventID) {
    ScWriter w = CallWriter();
    w.U32(MenuEventID);
    w.U32(SubMenuEventID);
    return SendCall(h, ScMenuDeleteSubItem, w);
}

static HRESULT SendTextCall(HANDLE h, uint32_t call, const char* text) {
    ScWriter w = CallWriter();
    w.Str(text);
    return SendCall(h, call, w);
}

HRESULT ScLayer_FlightLoad(HANDLE h, const char* szFileName) { return SendTextCall(h, ScFlightLoad, szFileName); }

HRESULT ScLayer_FlightSave(HANDLE h, const char* szFileName, const char* szTitle, const char* szDescription,
                              DWORD Flags) {
    ScWriter w = CallWriter();
    w.Str(szFileName);
    w.Str(szTitle);
    w.Str(szDescription);
    w.U32(Flags);
    return SendCall(h, ScFlightSave, w);
}

HRESULT ScLayer_FlightPlanLoad(HANDLE h, const char* szFileName) {
    return SendTextCall(h, ScFlightPlanLoad, szFileName);
}

HRESULT ScLayer_CameraSetRelative6DOF(HANDLE h, float fDeltaX, float fDeltaY, float fDeltaZ, float fPitchDeg,
                                         float fBankDeg, float fHeadingDeg) {
    ScWriter w = CallWriter();
    for (float v : {fDeltaX, fDeltaY, fDeltaZ, fPitchDeg, fBankDeg, fHeadingDeg}) w.F32(v);
    return SendCall(h, ScCameraSetRelative6DOF, w);
}

HRESULT ScLayer_WeatherSetObservation(HANDLE h, DWORD Seconds, const char* szMETAR) {
    ScWriter w = CallWriter();
    w.U32(Seconds);
    w.Str(szMETAR);
    return SendCall(h, ScWeatherSetObservation, w);
}

HRESULT ScLayer_WeatherSetModeTheme(HANDLE h, const char* szThemeName) {
    return SendTextCall(h, ScWeatherSetModeTheme, szThemeName);
}

HRESULT ScLayer_WeatherSetModeGlobal(HANDLE h) {
    ScWriter w = CallWriter();
    return SendCall(h, ScWeatherSetModeGlobal, w);
}

HRESULT ScLayer_WeatherSetModeCustom(HANDLE h) {
    ScWriter w = CallWriter();
    return SendCall(h, ScWeatherSetModeCustom, w);
}

HRESULT ScLayer_WeatherSetDynamicUpdateRate(HANDLE h, DWORD dwRate) {
    ScWriter w = CallWriter();
    w.U32(dwRate);
    return SendCall(h, ScWeatherSetDynamicUpdateRate, w);
}

HRESULT ScLayer_WeatherRequestObservationAtStation(HANDLE h, SIMCONNECT_DATA_REQUEST_ID RequestID,
                                                      const char* szICAO) {
    ScWriter w = CallWriter();
    w.U32(RequestID);
    w.Str(szICAO);
    return SendCall(h, ScWeatherRequestObservationAtStation, w);
}

HRESULT ScLayer_WeatherRequestObservationAtNearestStation(HANDLE h, SIMCONNECT_DATA_REQUEST_ID RequestID,
                                                             float lat, float lon) {
    ScWriter w = CallWriter();
    w.U32(RequestID);
    w.F32(lat);
    w.F32(lon);
    return SendCall(h, ScWeatherRequestObservationAtNearestStation, w);
}

HRESULT ScLayer_WeatherRequestInterpolatedObservation(HANDLE h, SIMCONNECT_DATA_REQUEST_ID RequestID, float lat,
                                                         float lon, float alt) {
    ScWriter w = CallWriter();
    w.U32(RequestID);
    for (float v : {lat, lon, alt}) w.F32(v);
    return SendCall(h, ScWeatherRequestInterpolatedObservation, w);
}
