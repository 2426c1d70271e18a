#include "offsets/ipc/ipc_server.h"

#include <atomic>
#include <cstring>

#include "core/log.h"
#include "core/memory.h"
#include "core/threads.h"
#include "core/timers/ticks.h"
#include "offsets/ipc/ipc_services.h"
#include "weather/requests/request_codes.h"

namespace {

struct QueuedIpcWrite {
    QueuedIpcWrite* next;
    uint32_t offset;
    uint32_t size;
    uint8_t data[1];
};

QueuedIpcWrite* QueueHead;
QueuedIpcWrite* QueueTail;
uint32_t QueueCount;
uint32_t QueueBytes;

bool InRequest;
bool QueueWrites;
uint8_t WriteDelayMs;
std::atomic<bool> FlushPending;

struct ChangeStamp {
    uint32_t offset;
    uint32_t delayMs;
    uint32_t armedAt;   // 0 when not armed
};
ChangeStamp ChangeStamps[] = {{0xCC24, 55, 0}, {0x0FFC, 330, 0}, {0xD008, 220, 0}};

void IpcError(const char* text) {
    if (LogOn(2) || LogOn(3)) WriteLogLine(text);
}

bool Queue(uint32_t offset, uint32_t size, const uint8_t* data) {
    if (QueueCount >= MaxQueuedWrites || size > MaxQueuedBytes - QueueBytes) return false;
    auto* record = static_cast<QueuedIpcWrite*>(MyAllocMem(sizeof(QueuedIpcWrite) + size));
    if (!record) return false;
    record->offset = offset;
    record->size = size;
    memcpy(record->data, data, size);
    if (QueueTail)
        QueueTail->next = record;
    else
        QueueHead = record;
    QueueTail = record;
    QueueCount++;
    QueueBytes += size;
    return true;
}

// What an offset word asks for: a plain offset, a weather code, or an offset
// beyond the area (which the read and write path refuses).
bool IsWeatherCode(uint32_t word, uint32_t* offset) {
    if ((word & 0x8F0000) > 0x800000) {
        *offset = word & 0xFFFFF;
        return false;
    }
    *offset = word;
    return (word & 0xFF0000) != 0;
}

void ServeWrite(uint32_t word, uint32_t size, const uint8_t* data, WriteSource source, bool fromClient) {
    uint32_t offset;
    if (IsWeatherCode(word, &offset)) {
        WriteWeatherIpc(word, size, data);
        return;
    }
    if (QueueWrites && Queue(offset, size, data)) return;
    WriteOffsetsFromKnownBuffer(offset, size, data, source, fromClient, false);
    // The delay byte arms the queue for the rest of this request.
    if (offset <= DelayOffset && DelayOffset - offset < size && OffsetRangeValid(offset, size))
        SetIpcWriteDelay(OffsetWriteImage[DelayOffset]);
}

void ServeRead(uint32_t word, uint32_t size, uint8_t* area, WriteSource source, bool fromClient) {
    uint32_t offset;
    if (IsWeatherCode(word, &offset))
        ReadWeatherIpc(word, size, area, 0);
    else
        ReadOffsetsToKnownBuffer(offset, size, area, source, fromClient);
    PokeOffset<uint16_t>(0x330C, PeekOffset<uint16_t>(0x330C) | 2);
}

// Walks the blocks in [base + at, base + length), memory the caller vouches
// for (a mapped view, or a buffer checked or owned by the caller); nothing
// outside it is read or written. The client may change its
// memory while we walk, so each header is read once into locals and checked
// before anything is served from it.
int WalkBlocks(uint8_t* base, size_t length, size_t at, WriteSource source, bool fromClient, bool longReads) {
    for (;;) {
        if (at == length) return 1;   // the list ends exactly at the end of the buffer
        uint32_t id;
        if (length - at < 4) break;
        memcpy(&id, base + at, 4);
        if (id == 0) return 1;
        if (id != IpcBlockWrite && id != IpcBlockRead32 && id != IpcBlockRead64) {
            IpcError("IPC ERROR: Unrecognised Quendal request");
            return 0;
        }
        size_t header = id == IpcBlockWrite ? 12 : (id == IpcBlockRead64 || longReads) ? 20 : 16;
        if (length - at < header) break;
        uint32_t word, size;
        memcpy(&word, base + at + 4, 4);
        memcpy(&size, base + at + 8, 4);
        if (length - at - header < size) break;
        uint8_t* data = base + at + header;
        if (id == IpcBlockWrite)
            ServeWrite(word, size, data, source, fromClient);
        else
            ServeRead(word, size, data, source, fromClient);
        at += header + size;
    }
    IpcError("IPC ERROR: Request block runs past the end of the mapping");
    return 0;
}

void StampsBeforeWalk() {
    UpdateTickOffsets();
    CheckReadyFlags();
    memcpy(OffsetWriteImage + 0x0558, OffsetReadImage + 0x0558, 44);
    RunChangeStamps();
}

int WalkMapping(uint32_t atom, uintptr_t startOffset, WriteSource source, bool longReads) {
    if (atom == 0) {
        IpcError("IPC ERROR: zero Atom Id");
        return 0;
    }
    char name[261];
    // Atoms are 16 bits; a wider word names no atom a client could have made.
    if (atom > 0xFFFF || !GlobalGetAtomNameA(static_cast<ATOM>(atom), name, sizeof name)) {
        IpcError("IPC ERROR: Atom Id not recognised");
        return 0;
    }
    IpcClientNumber = ClientIdFromAtomName(name);
    if (startOffset >= 65534) {
        IpcError("IPC ERROR: Offset >= 65534");
        return 0;
    }
    HANDLE mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, name);
    if (!mapping) {
        if (LogOn(2) || LogOn(3)) LogF("IPC ERROR: Cannot OpenFileMapping (Error=%lu)", GetLastError());
        return 0;
    }
    int result = 0;
    auto* view = static_cast<uint8_t*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
    MEMORY_BASIC_INFORMATION mbi{};
    if (!view || !VirtualQuery(view, &mbi, sizeof mbi)) {
        IpcError("IPC ERROR: Can't get view of Mapped File");
    } else {
        // The view's size is the committed region that starts at its base.
        size_t viewSize = mbi.RegionSize;
        if (startOffset > viewSize)
            IpcError("IPC ERROR: Request block runs past the end of the mapping");
        else
            result = WalkBlocks(view, viewSize, startOffset, source, true, longReads);
    }
    if (view) UnmapViewOfFile(view);
    CloseHandle(mapping);
    return result;
}

}  // namespace

int ClientIdFromAtomName(const char* name) {
    const char* at = strstr(name, "IPC:");
    if (!at) return 0;
    uint32_t id = 0;
    for (at += 4; *at && *at != ':'; at++) {
        char c = *at;
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit >= 0) id = id * 16 + digit;
    }
    return static_cast<int>(id);
}

void ArmChangeStamp(int which) {
    if (which < 0 || which >= 3) return;
    uint32_t now = GetTickCount();
    ChangeStamps[which].armedAt = now ? now : 1;
}

void ClearChangeStamp(int which) {
    if (which >= 0 && which < 3) ChangeStamps[which].armedAt = 0;
}

void RunChangeStamps() {
    uint32_t now = GetTickCount();
    for (ChangeStamp& s : ChangeStamps) {
        if (!s.armedAt || now - s.armedAt < s.delayMs) continue;
        s.armedAt = 0;
        uint32_t value = now;
        if (PeekOffset<uint32_t>(static_cast<uint16_t>(s.offset)) == value) value++;
        PokeOffset<uint32_t>(static_cast<uint16_t>(s.offset), value);
    }
}

void SetIpcWriteDelay(uint8_t delayMs) {
    if (!InRequest) return;
    QueueWrites = true;
    WriteDelayMs = delayMs;
    DelayedWriteDelay = delayMs;
}

int ProcessIpcRequest(uint32_t atom, uintptr_t request, size_t bufferSize, WriteSource source, int mode,
                      bool longReadHeaders) {
    DWORD started = GetTickCount();
    StampsBeforeWalk();

    InRequest = true;
    QueueWrites = false;
    int result;
    if (mode > 0) {
        result = WalkMapping(atom, request, source, longReadHeaders);
    } else {
        auto* buffer = reinterpret_cast<uint8_t*>(request);
        size_t skip = mode < 0 ? 8 : 0;
        result = buffer && bufferSize >= skip ? WalkBlocks(buffer, bufferSize, skip, source, false, longReadHeaders) : 0;
    }
    InRequest = false;
    QueueWrites = false;

    if (LogFile) {
        UpdateTickOffsets();
        DWORD took = GetTickCount() - started;
        if (took > 500) LogF("### IPC Message processed in %lumSecs ###", took);
    }
    return result;
}

LRESULT ProcessRequest(WPARAM atom, LPARAM startOffset, WriteSource source) {
    if (LogOn(28)) WriteLogLine("ProcessRequest Entered ...");
    // The words come from outside: an atom is 16 bits, an offset a 32-bit word.
    uint32_t atomWord = atom > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(atom);
    uintptr_t start = static_cast<uint32_t>(startOffset);
    int result = ProcessIpcRequest(atomWord, start, 0, source, 1, false);
    if (LogOn(28)) WriteLogLine("ProcessRequest Exited ...");
    return result;
}

void FlushQueuedWrites() {
    while (QueuedIpcWrite* record = QueueHead) {
        QueueHead = record->next;
        QueueCount--;
        QueueBytes -= record->size;
        WriteOffsetsFromKnownBuffer(record->offset, record->size, record->data, SourceDelayedFlush, false, false);
        MyFree(record);
    }
    QueueTail = nullptr;
}

DWORD WINAPI SyncTimerThread(LPVOID window) {
    Sleep(WriteDelayMs);
    FlushPending = false;
    SendMessageA(static_cast<HWND>(window), WM_FLUSHWRITES, 0, 0);
    return 0;
}

void ServiceQueuedWrites(HWND flushWindow) {
    if (!QueueHead) return;
    if (WriteDelayMs == 0) {
        FlushQueuedWrites();
        return;
    }
    if (FlushPending) return;
    FlushPending = true;
    HANDLE thread = CreateNamedThread(SyncTimerThread, flushWindow, nullptr, "SyncTimer");
    if (thread)
        CloseHandle(thread);
    else
        FlushPending = false;
}

uint32_t QueuedWriteCount() { return QueueCount; }
uint8_t QueuedWriteDelay() { return WriteDelayMs; }
