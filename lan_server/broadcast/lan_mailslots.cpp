#include "lan_server/broadcast/lan_mailslots.h"

#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "core/settings/options.h"
#include "core/threads.h"
#include "lan_server/lan_server.h"
#include "lan_server/log/lan_log.h"
#include "lan_server/settings/lan_settings.h"

namespace {

bool LuaGlobalsOn = true;
HANDLE AdvertThread;
HANDLE AdvertStop;

DWORD WINAPI AdvertLoop(void*) {
    DWORD half = LanOptions.advertiseMs >= 100 ? LanOptions.advertiseMs / 2 : 500;
    while (WaitForSingleObject(AdvertStop, half) == WAIT_TIMEOUT) {
        SendServerAdvert();
        if (WaitForSingleObject(AdvertStop, half) != WAIT_TIMEOUT) break;
    }
    return 0;
}

}  // namespace

uint32_t BuildServerAdvert(uint8_t out[28], const char* computerName, int protocol) {
    memset(out, 0, 28);
    size_t n = strlen(computerName);
    memcpy(out + 10, computerName, n < 15 ? n : 15);
    out[26] = static_cast<uint8_t>(protocol);
    return 28;
}

uint32_t BuildCloserMessage(uint8_t out[8]) {
    memcpy(out, "CLOSER\0\0", 8);
    return 8;
}

uint32_t BuildLuaGlobal(uint8_t* out, uint32_t room, const char* name, const void* value, int type, uint32_t size) {
    size_t n = strlen(name);
    if (n > 32 || size > 384 || 36 + size > room) return 0;
    memset(out, 0, 36);
    memcpy(out, name, n);
    out[33] = static_cast<uint8_t>(size);
    out[34] = static_cast<uint8_t>(type);
    if (size) memcpy(out + 36, value, size);
    return 36 + size;
}

int WriteMailslot(const char* path, const void* message, uint32_t size, DWORD* error, DWORD* written) {
    *error = 0;
    *written = 0;
    HANDLE h = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *error = GetLastError();
        return 0;
    }
    BOOL ok = WriteFile(h, message, size, written, nullptr);
    if (!ok) *error = GetLastError();
    CloseHandle(h);
    return ok && *written == size ? 1 : -1;
}

void SendServerAdvert() {
    uint8_t message[28];
    BuildServerAdvert(message, ComputerName, LanOptions.protocolPreferred);
    DWORD error, written;
    int rc = WriteMailslot(AdvertMailslot, message, sizeof message, &error, &written);
    if (!LanOptions.logMailslot) return;
    char text[200];
    if (rc == 0) {
        snprintf(text, sizeof text, "CreateMailslot(\"%s\") failed, Error=%d", AdvertMailslot, int(error));
        LanOptions.logMailslot = false;
    } else if (rc < 0) {
        char part[64];
        snprintf(part, sizeof part, "(written %d bytes, should be %d)", int(written), int(sizeof message));
        snprintf(text, sizeof text, "WriteFile for mail failed %s, Error=%d", part, int(error));
    } else {
        snprintf(text, sizeof text, "Mailslot message sent okay ...%s", "");
        LanLogLine(text, false, -1, false);
        return;
    }
    LanError("%s", text, 0, false, false, false, -1);
}

void SendCloser(int wait) {
    uint8_t message[8];
    BuildCloserMessage(message);
    for (int i = 0; i < 5; i++) {
        DWORD error, written;
        if (WriteMailslot(CloserMailslot, message, sizeof message, &error, &written) != 1) break;
        if (wait || i < 4) Sleep(50);
    }
}

void SendLuaGlobal(const char* name, const void* value, int type, uint32_t size) {
    if (!LuaGlobalsOn || !LanServerRunning() || !LanvexLuaGlobals || !name) return;
    uint8_t message[36 + 384];
    uint32_t n = BuildLuaGlobal(message, sizeof message, name, value, type, size);
    if (!n) return;
    DWORD error, written;
    if (WriteMailslot(LuaGlobalMailslot, message, n, &error, &written) != 1) LuaGlobalsOn = false;
}

bool LuaGlobalSendingEnabled() { return LuaGlobalsOn; }
void ResetLuaGlobalSending() { LuaGlobalsOn = true; }

void StartAdvertThread() {
    if (AdvertThread) return;
    AdvertStop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    AdvertThread = CreateNamedThread(AdvertLoop, nullptr, nullptr, "PerfTimer");
}

void StopAdvertThread() {
    if (!AdvertThread) return;
    SetEvent(AdvertStop);
    if (WaitForSingleObject(AdvertThread, 2000) != WAIT_OBJECT_0) TerminateThread(AdvertThread, 0);
    CloseHandle(AdvertThread);
    CloseHandle(AdvertStop);
    AdvertThread = AdvertStop = nullptr;
}

bool AdvertThreadRunning() { return AdvertThread != nullptr; }
