#include "devices/launcher/launcher.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "controls/params.h"
#include "core/log.h"
#include "core/settings/options.h"
#include "devices/programs/ext_programs.h"
#include "offsets/ipc/ipc_windows.h"
#include "offsets/ipc/offset_images.h"

int32_t ProgramsPending;
uint32_t SimRefocusTick;

namespace {

constexpr int Slots = 32;

struct LauncherState {
    bool read;                  // [Programs] is read once a run
    char values[Slots][512];
    bool done[Slots];
    bool readySeen, connectedSeen, delayRead;
    uint32_t delayMs = 10000;
    uint32_t plainStart, readyStart, connectedStart;   // 0: not started
    HANDLE killList[Slots];
    int killCount;
    DWORD closeList[Slots];
    int closeCount;
    bool readyPending = true;   // the heartbeat's once-only ready call
} L;

void ReadProgramsSection() {
    if (L.read) return;
    L.read = true;
    for (int n = 1; n <= 16; n++) {
        char key[16];
        snprintf(key, sizeof key, "Run%d", n);
        GetPrivateProfileStringA("Programs", key, "", L.values[n - 1], 512, IniFilePath);
        snprintf(key, sizeof key, "RunIf%d", n);
        GetPrivateProfileStringA("Programs", key, "", L.values[n + 15], 512, IniFilePath);
    }
}

void ReadDelay() {
    if (L.delayRead) return;
    L.delayRead = true;
    char text[32];
    GetPrivateProfileStringA("Programs", "Delay", "", text, sizeof text, IniFilePath);
    if (!text[0]) return;
    long ms = atol(text) * 1000;
    if (ms < 1000) {
        ms = 1000;
        WritePrivateProfileStringA("Programs", "Delay", "1", IniFilePath);
    } else if (ms > 60000) {
        ms = 60000;
        WritePrivateProfileStringA("Programs", "Delay", "60", IniFilePath);
    }
    L.delayMs = static_cast<uint32_t>(ms);
}

// Now as a tick that is never 0 (0 means "not started"); never ahead of the
// clock, so that "now - start" cannot wrap round.
uint32_t NonZeroTick() {
    DWORD now = GetTickCount();
    return now ? now : 1;
}

// The delay of one kind of entry: starts it (at the stages that may) and says
// whether it has run out.
bool DelayOver(uint32_t& start, int stage) {
    ProgramsPending = 1;
    if (!start) {
        if (stage < 0) start = NonZeroTick();
        return false;
    }
    return GetTickCount() - start >= L.delayMs;
}

bool RunningAlready(const char* executable) {
    // A running process whose name (up to its first '.') begins the name asked for.
    uint32_t pid = 0;
    return FindProcessByName(executable, &pid, nullptr) != 0;
}

BOOL CALLBACK CloseTopWindowsCallback(HWND w, LPARAM) {
    if (!GetParent(w) && !GetWindow(w, GW_OWNER)) PostMessageA(w, WM_CLOSE, 0, 0);
    return TRUE;
}

}  // namespace

bool ParseProgramEntry(const char* value, ProgramEntry* e) {
    *e = {};
    const char* p = value;
    for (;;) {
        while (*p == ' ') p++;
        const char* comma = strchr(p, ',');
        if (!comma) break;
        bool option = true;
        if (_strnicmp(p, "HIDE", 4) == 0) e->hide = true;
        else if (_strnicmp(p, "MAX", 3) == 0) e->max = true;
        else if (_strnicmp(p, "MIN", 3) == 0) e->min = true;
        else if (_strnicmp(p, "AM=", 3) == 0) {
            e->affinity = true;
            e->affinityMask = static_cast<uint32_t>(ParseParamValue(p + 3));
        } else if (_strnicmp(p, "HIGH", 4) == 0) e->high = true;
        else if (_strnicmp(p, "LOW", 3) == 0) e->low = true;
        else if (_strnicmp(p, "KILL", 4) == 0) e->kill = true;
        else if (_strnicmp(p, "READY", 5) == 0) e->ready = true;
        else if (_strnicmp(p, "CONNECTED", 9) == 0) e->connected = true;
        else if (_strnicmp(p, "CLOSE", 5) == 0) e->close = true;
        else if (_strnicmp(p, "DELAY=", 6) == 0) {
            e->delay = true;
            int s = atoi(p + 6);
            e->delaySeconds = s < 1 ? 1 : (s > 60 ? 60 : s);
        } else if (_strnicmp(p, "DELAY", 5) == 0) e->delay = true;
        else option = false;
        if (!option) break;
        p = comma + 1;
    }
    e->commandLine = p;
    return *p != 0;
}

void SplitProgramCommand(const char* line, char* path, char* folder, char* executable, int size) {
    const char* start = line;
    const char* end;
    if (*start == '"') {
        start++;
        end = strchr(start, '"');
        if (!end) end = start + strlen(start);
    } else {
        end = strchr(start, ' ');
        if (!end) end = start + strlen(start);
    }
    int length = static_cast<int>(end - start) < size - 1 ? static_cast<int>(end - start) : size - 1;
    memcpy(path, start, static_cast<size_t>(length));
    path[length] = 0;
    const char* slash = strrchr(path, '\\');
    if (slash) {
        snprintf(folder, static_cast<size_t>(size), "%.*s", static_cast<int>(slash - path), path);
        snprintf(executable, static_cast<size_t>(size), "%s", slash + 1);
    } else {
        folder[0] = 0;
        snprintf(executable, static_cast<size_t>(size), "%s", path);
    }
}

void RunProgramEntry(const char* key, bool runIf, int stage, int slot) {
    (void)key;
    if (slot < 0 || slot >= Slots || L.done[slot]) return;
    if (L.readySeen && L.readyStart && GetTickCount() - L.readyStart > 65000) {
        ProgramsPending = -1;
        return;
    }
    if (stage == 1) L.readySeen = true;
    if (PeekOffset<uint8_t>(0x026D)) L.connectedSeen = true;
    if (stage < 0) ReadDelay();
    ReadProgramsSection();
    const char* value = L.values[slot];
    if (!value[0]) return;
    ProgramEntry e;
    if (!ParseProgramEntry(value, &e)) return;
    if (e.delay) ProgramsPending = 1;
    if (e.delaySeconds) L.delayMs = static_cast<uint32_t>(e.delaySeconds) * 1000;
    int show = e.hide ? SW_HIDE : e.max ? SW_SHOWMAXIMIZED : e.min ? SW_SHOWMINIMIZED
                                                                   : (e.ready ? SW_SHOWNOACTIVATE : SW_SHOWNORMAL);
    if (e.connected && !L.connectedSeen) return;
    if (stage == 1 && !e.ready && !e.connected) return;
    if (stage < 0 && !e.delay && !e.connected) return;
    if (e.ready && !L.readySeen) return;
    if (e.delay) {
        uint32_t& start = e.ready ? L.readyStart : e.connected ? L.connectedStart : L.plainStart;
        if (!DelayOver(start, stage)) return;
    }
    char path[512], folder[512], executable[512];
    SplitProgramCommand(e.commandLine, path, folder, executable, sizeof path);
    if (runIf && RunningAlready(executable)) return;

    char command[512];
    snprintf(command, sizeof command, "%s", e.commandLine);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = static_cast<WORD>(show);
    DWORD creation = CREATE_DEFAULT_ERROR_MODE;
    if (e.high) creation |= HIGH_PRIORITY_CLASS;
    else if (e.low) creation |= IDLE_PRIORITY_CLASS;
    PROCESS_INFORMATION pi = {};
    L.done[slot] = true;
    if (!CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, creation, nullptr, folder[0] ? folder : nullptr,
                        &si, &pi)) {
        DWORD error = GetLastError();
        MessageBeep(MB_ICONASTERISK);
        LogF("TAVRIX couldn't run: \"%s\" in folder \"%s\" [Error=%d]", e.commandLine, folder, static_cast<int>(error));
        return;
    }
    SimRefocusTick = NonZeroTick();
    CloseHandle(pi.hThread);
    LogF("Run: \"%s\"", e.commandLine);
    if (stage == 0) WaitForInputIdle(pi.hProcess, 5000);
    else SimRefocusTick -= 5000;
    if (e.affinity) {
        if (SetProcessAffinityMask(pi.hProcess, e.affinityMask))
            LogF("  Affinity Mask set to %d [x%02X], \"%s\"", static_cast<int>(e.affinityMask), e.affinityMask,
                 executable);
        else
            LogF("  Couldn't set AffinityMask %d [x%02X]: Error=%d, \"%s\" ", static_cast<int>(e.affinityMask),
                 e.affinityMask, static_cast<int>(GetLastError()), executable);
    }
    if (e.kill && L.killCount < Slots) {
        L.killList[L.killCount++] = pi.hProcess;
        return;
    }
    CloseHandle(pi.hProcess);
    if (e.close && L.closeCount < Slots) L.closeList[L.closeCount++] = pi.dwThreadId;
}

void RunPrograms(int stage) {
    for (int n = 1; n <= 16; n++) {
        char key[16];
        snprintf(key, sizeof key, "Run%d", n);
        RunProgramEntry(key, false, stage, n - 1);
        snprintf(key, sizeof key, "RunIf%d", n);
        RunProgramEntry(key, true, stage, n + 15);
    }
    if (ProgramsPending < 0) ProgramsPending = 0;
}

void CloseRunPrograms() {
    while (L.closeCount > 0) {
        EnumThreadWindows(L.closeList[--L.closeCount], CloseTopWindowsCallback, 0);
        Sleep(200);
    }
    while (L.killCount > 0) {
        HANDLE process = L.killList[--L.killCount];
        char name[MAX_PATH];
        DWORD size = sizeof name;
        if (QueryFullProcessImageNameA(process, 0, name, &size)) {
            if (LogOn(0)) LogF("About to KILL process \"%s\"", name);
        } else if (LogOn(0)) {
            LogF("Process to kill not accessible, error %08X", static_cast<unsigned>(GetLastError()));
        }
        if (!TerminateProcess(process, 0) && LogOn(0))
            LogF("TerminateProcess failed, error %08X", static_cast<unsigned>(GetLastError()));
        CloseHandle(process);
    }
}

void LauncherTick() {
    if (RunningOnClientPC || SimWindowHandle) {
        uint8_t camera = PeekOffset<uint8_t>(0x026D);
        if (PeekOffset<uint8_t>(0x3364) == 0 && camera >= 2 && camera <= 10 && L.readyPending) {
            L.readyPending = false;
            RunPrograms(1);
        } else if (ProgramsPending > 0) {
            RunPrograms(-1);
        }
    }
    if (SimRefocusTick && GetTickCount() - SimRefocusTick >= 15000) {
        SimRefocusTick = 0;
        if (SimWindowHandle) {
            SetForegroundWindow(SimWindowHandle);
            SetFocus(SimWindowHandle);
        }
    }
}
