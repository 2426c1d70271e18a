#include "ipc_client.h"

#include <cstdio>
#include <cstring>

namespace {

LONG MappingCounter;

// First window of the class under parent (null: top-level, HWND_MESSAGE:
// message-only) that belongs to the process, or to any process when it is 0.
HWND FindChildOf(HWND parent, const char* className, DWORD processId) {
    HWND w = nullptr;
    while ((w = FindWindowExA(parent, w, className, nullptr))) {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        if (!processId || pid == processId) return w;
    }
    return nullptr;
}

}  // namespace

HWND IpcFindWindow(const char* className, DWORD processId) {
    HWND w = FindChildOf(nullptr, className, processId);
    return w ? w : FindChildOf(HWND_MESSAGE, className, processId);
}

bool IpcOpen(IpcClient& c, HWND target, const char* messageName, size_t mapSize) {
    c.target = target;
    c.message = RegisterWindowMessageA(messageName);
    snprintf(c.name, sizeof c.name, "TavrixTestIpc:IPC:%lX:%lX", GetCurrentProcessId(),
             static_cast<unsigned long>(InterlockedIncrement(&MappingCounter)));
    c.mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, static_cast<DWORD>(mapSize), c.name);
    if (!c.mapping) return false;
    c.view = static_cast<uint8_t*>(MapViewOfFile(c.mapping, FILE_MAP_WRITE, 0, 0, 0));
    c.size = mapSize;
    c.atom = GlobalAddAtomA(c.name);
    c.used = 0;
    return c.view && c.atom && c.message;
}

void IpcClose(IpcClient& c) {
    if (c.atom) GlobalDeleteAtom(c.atom);
    if (c.view) UnmapViewOfFile(c.view);
    if (c.mapping) CloseHandle(c.mapping);
    c = IpcClient{};
}

void IpcBegin(IpcClient& c) { c.used = 0; }

uint8_t* IpcAddRead(IpcClient& c, uint32_t offsetWord, uint32_t size, uint32_t id) {
    size_t header = id == 4 ? 20 : 16;
    if (c.used + header + size + 4 > c.size) return nullptr;
    uint8_t* block = c.view + c.used;
    memset(block, 0, header);
    memcpy(block, &id, 4);
    memcpy(block + 4, &offsetWord, 4);
    memcpy(block + 8, &size, 4);
    c.used += header + size;
    return block + header;
}

bool IpcAddWrite(IpcClient& c, uint32_t offsetWord, uint32_t size, const void* data) {
    if (c.used + 12 + size + 4 > c.size) return false;
    uint8_t* block = c.view + c.used;
    uint32_t id = 2;
    memcpy(block, &id, 4);
    memcpy(block + 4, &offsetWord, 4);
    memcpy(block + 8, &size, 4);
    memcpy(block + 12, data, size);
    c.used += 12 + size;
    return true;
}

LRESULT IpcSend(IpcClient& c) {
    memset(c.view + c.used, 0, 4);
    return IpcSendRaw(c, c.atom, 0);
}

LRESULT IpcSendRaw(const IpcClient& c, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR result = 0;
    // A busy machine can keep the program's GUI thread from the message for
    // seconds; only a program that no longer serves it waits out the 30 s.
    if (!SendMessageTimeoutA(c.target, c.message, wParam, lParam, SMTO_BLOCK, 30000, &result)) return -1;
    return static_cast<LRESULT>(result);
}

bool IpcWriteOnce(HWND target, uint32_t offsetWord, const void* data, uint32_t size) {
    IpcClient c;
    if (!IpcOpen(c, target)) return false;
    IpcBegin(c);
    bool ok = IpcAddWrite(c, offsetWord, size, data) && IpcSend(c) == 1;
    IpcClose(c);
    return ok;
}

bool IpcReadOnce(HWND target, uint32_t offsetWord, void* out, uint32_t size) {
    IpcClient c;
    if (!IpcOpen(c, target)) return false;
    IpcBegin(c);
    uint8_t* area = IpcAddRead(c, offsetWord, size);
    bool ok = area && IpcSend(c) == 1;
    if (ok) memcpy(out, area, size);
    IpcClose(c);
    return ok;
}
