#include "devices/programs/ext_programs.h"

#include <objbase.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "core/memory.h"

ExtProgram* ExtProgramList;

namespace {

// The list is walked by plug-in threads, the launcher and the stop sequence.
CRITICAL_SECTION ListLock;
INIT_ONCE ListLockOnce = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK InitListLock(PINIT_ONCE, void*, void**) {
    InitializeCriticalSection(&ListLock);
    return TRUE;
}
void Lock() {
    InitOnceExecuteOnce(&ListLockOnce, InitListLock, nullptr, nullptr);
    EnterCriticalSection(&ListLock);
}
void Unlock() { LeaveCriticalSection(&ListLock); }

struct Monitor {
    RECT rect;
};
Monitor MonitorTable[9];
int MonitorCount;

const struct {
    uint32_t bit;
    int vk;
} Modifiers[] = {{1, VK_SHIFT}, {2, VK_CONTROL}, {4, VK_TAB}, {32, VK_LWIN}, {64, VK_APPS}, {16, VK_MENU}};

int ShowFromFlags(uint32_t flags) {
    if (flags & ExtMax) return SW_SHOWMAXIMIZED;
    if (flags & ExtMin) return SW_SHOWMINIMIZED;
    if (flags & ExtHide) return SW_HIDE;
    return SW_SHOWNORMAL;
}

const char* VerbFromFlags(uint32_t flags) {
    if (!(flags & 0x3F00)) return "open";
    if (flags & ExtOpen) return "open";
    if (flags & ExtEdit) return "edit";
    if (flags & ExtExplore) return "explore";
    if (flags & ExtPrint) return "print";
    if (flags & ExtFind) return "find";
    return "properties";
}

void WorkingFolder(const char* full, char* folder, size_t size) {
    snprintf(folder, size, "%s", full);
    char* slash = strrchr(folder, '\\');
    if (slash) *slash = 0; else folder[0] = 0;
}

const char* BaseName(const char* path) {
    const char* slash = strrchr(path, '\\');
    return slash ? slash + 1 : path;
}

void AppendRecord(ExtProgram* p) {
    Lock();
    ExtProgram** link = &ExtProgramList;
    while (*link) link = &(*link)->next;
    p->next = nullptr;
    *link = p;
    Unlock();
}

void LogIds(const ExtProgram* p) {
    LogF("     TID=%d [%04X], PID=%d [%04X], hProc=%I64d [%I64X]", p->threadId, p->threadId, p->processId, p->processId,
         static_cast<long long>(reinterpret_cast<intptr_t>(p->process)),
         static_cast<long long>(reinterpret_cast<intptr_t>(p->process)));
}

struct WindowWalk {
    HWND first, main;
    DWORD processId;   // 0: any
};

BOOL CALLBACK ProgramWindowCallback(HWND w, LPARAM context) {
    auto* walk = reinterpret_cast<WindowWalk*>(context);
    if (LogOn(47)) LogF("     Prog Window %I64d [%I64X]", static_cast<long long>(reinterpret_cast<intptr_t>(w)),
                        static_cast<long long>(reinterpret_cast<intptr_t>(w)));
    if (!walk->first) walk->first = w;
    if (!GetParent(w)) {
        walk->main = w;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK FindWindowOfProcess(HWND w, LPARAM context) {
    auto* walk = reinterpret_cast<WindowWalk*>(context);
    DWORD pid = 0;
    DWORD tid = GetWindowThreadProcessId(w, &pid);
    if (pid != walk->processId) return TRUE;
    walk->main = w;
    walk->first = reinterpret_cast<HWND>(static_cast<uintptr_t>(tid));
    return FALSE;
}

BOOL CALLBACK PostCloseToWindow(HWND w, LPARAM) {
    PostMessageA(w, WM_CLOSE, 0, 0);
    return TRUE;
}

HWND WalkThreadWindows(DWORD threadId, const char* label) {
    if (LogOn(47)) LogF("EXT: Prog \"%s\"", label);
    WindowWalk walk = {};
    EnumThreadWindows(threadId, ProgramWindowCallback, reinterpret_cast<LPARAM>(&walk));
    return walk.main;
}

BOOL CALLBACK CollectMonitor(HMONITOR, HDC, LPRECT rect, LPARAM) {
    if (MonitorCount < 9) MonitorTable[MonitorCount++].rect = *rect;
    return TRUE;
}

void BuildMonitorTable() {
    if (MonitorCount) return;
    MonitorTable[0].rect = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    MonitorCount = 1;
    EnumDisplayMonitors(nullptr, nullptr, CollectMonitor, 0);
}

HWND WindowOf(ExtProgram* program, const char* name) {
    if (program) return FindProgramWindow(program, nullptr);
    return name ? FindProgramWindow(nullptr, name) : nullptr;
}

VOID CALLBACK KillProgramTimerProc(void* context, BOOLEAN) {
    auto* p = static_cast<ExtProgram*>(context);
    Lock();
    if (ExtProgramKnown(p) && p->killTimer) {
        DWORD code = 0;
        if (GetExitCodeProcess(p->process, &code) && code == STILL_ACTIVE) TerminateProcess(p->process, 0);
        HANDLE timer = p->killTimer;
        p->killTimer = nullptr;
        DeleteTimerQueueTimer(nullptr, timer, nullptr);   // not waiting: this is its own callback
    }
    Unlock();
}

}  // namespace

void ExtFullPath(const char* path, char* out, size_t size) {
    if (strchr(path, ':')) {
        snprintf(out, size, "%s", path);
        return;
    }
    char folder[MAX_PATH];
    WorkingFolder(IniFilePath, folder, sizeof folder);
    snprintf(out, size, "%s%s%s", folder, path[0] == '\\' ? "" : "\\", path);
}

bool ProcessNameMatches(const char* executable, const char* wanted) {
    const char* exe = BaseName(executable);
    const char* name = BaseName(wanted);
    if (!*name) return false;
    if (_stricmp(exe, name) == 0) return true;
    if (strchr(name, '.')) return false;
    const char* dot = strrchr(exe, '.');
    size_t stem = dot ? static_cast<size_t>(dot - exe) : strlen(exe);
    return stem == strlen(name) && _strnicmp(exe, name, stem) == 0;
}

int FindProcessByName(const char* name, uint32_t* processId, uint32_t* threadId) {
    if (processId) *processId = 0;
    if (threadId) *threadId = 0;
    if (!name || !*name) return 0;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS | TH32CS_SNAPTHREAD, 0);
    if (snap == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32 pe = {};
    pe.dwSize = sizeof pe;
    DWORD found = 0;
    for (BOOL ok = Process32First(snap, &pe); ok && !found; ok = Process32Next(snap, &pe))
        if (ProcessNameMatches(pe.szExeFile, name)) found = pe.th32ProcessID;
    if (found) {
        if (processId) *processId = found;
        THREADENTRY32 te = {};
        te.dwSize = sizeof te;
        for (BOOL ok = Thread32First(snap, &te); ok; ok = Thread32Next(snap, &te))
            if (te.th32OwnerProcessID == found) {
                if (threadId) *threadId = te.th32ThreadID;
                break;
            }
    }
    CloseHandle(snap);
    return found ? 1 : 0;
}

ExtProgram* StartProgram(const char* path, const char* parameters, uint32_t flags, bool singleInstance,
                         int32_t* error) {
    char full[MAX_PATH];
    ExtFullPath(path, full, sizeof full);
    if (singleInstance && FindProcessByName(full, nullptr, nullptr)) {
        if (error) *error = -1;
        return nullptr;
    }
    char folder[MAX_PATH];
    WorkingFolder(full, folder, sizeof folder);
    char command[1024];
    snprintf(command, sizeof command, "\"%s\"%c%s", full, parameters ? ' ' : '\0', parameters ? parameters : "");
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = static_cast<WORD>(ShowFromFlags(flags));
    DWORD creation = CREATE_DEFAULT_ERROR_MODE;
    if (flags & ExtHigh) creation |= HIGH_PRIORITY_CLASS;
    else if (flags & ExtLow) creation |= IDLE_PRIORITY_CLASS;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, creation, nullptr, folder[0] ? folder : nullptr,
                        &si, &pi)) {
        if (error) *error = static_cast<int32_t>(GetLastError());
        if (LogOn(4)) LogF("Ext: Failed %d starting \"%s\"", static_cast<int>(GetLastError()), full);
        return nullptr;
    }
    auto* p = static_cast<ExtProgram*>(MyAllocMem(sizeof(ExtProgram)));
    if (!p) {
        if (error) *error = -2;
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        return nullptr;
    }
    memset(p, 0, sizeof *p);
    snprintf(p->path, sizeof p->path, "%s", path);
    p->threadId = pi.dwThreadId;
    p->processId = pi.dwProcessId;
    p->process = pi.hProcess;
    p->flags = flags;
    CloseHandle(pi.hThread);
    AppendRecord(p);
    if (LogOn(4) || LogOn(47)) LogF("Ext: Starting \"%s\"", full);
    if (LogOn(47)) LogIds(p);
    return p;
}

ExtProgram* ShellStartProgram(const char* path, const char* parameters, uint32_t flags, int32_t* error) {
    static bool comReady;
    if (!comReady) {
        comReady = true;
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    }
    char full[MAX_PATH];
    ExtFullPath(path, full, sizeof full);
    char folder[MAX_PATH];
    WorkingFolder(full, folder, sizeof folder);
    const char* verb = VerbFromFlags(flags);
    SHELLEXECUTEINFOA sei = {};
    sei.cbSize = sizeof sei;
    sei.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_DDEWAIT | SEE_MASK_FLAG_NO_UI;
    sei.lpVerb = verb;
    sei.lpFile = full;
    sei.lpParameters = parameters ? parameters : "";
    sei.lpDirectory = folder[0] ? folder : nullptr;
    sei.nShow = ShowFromFlags(flags);
    if (!ShellExecuteExA(&sei) || !sei.hProcess) {
        DWORD e = GetLastError();
        if (error) *error = static_cast<int32_t>(e ? e : ERROR_FILE_NOT_FOUND);
        if (LogOn(4)) LogF("Ext: Failed %d shelling \"%s\"", static_cast<int>(e), full);
        if (sei.hProcess) CloseHandle(sei.hProcess);
        return nullptr;
    }
    Sleep(20);
    auto* p = static_cast<ExtProgram*>(MyAllocMem(sizeof(ExtProgram)));
    if (!p) {
        if (error) *error = -2;
        CloseHandle(sei.hProcess);
        return nullptr;
    }
    memset(p, 0, sizeof *p);
    snprintf(p->path, sizeof p->path, "%s", path);
    p->process = sei.hProcess;
    p->processId = GetProcessId(sei.hProcess);
    WindowWalk walk = {nullptr, nullptr, p->processId};
    EnumWindows(FindWindowOfProcess, reinterpret_cast<LPARAM>(&walk));
    p->threadId = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(walk.first));
    p->flags = flags;
    AppendRecord(p);
    if (LogOn(4) || LogOn(47)) LogF("Ext: Shelling \"%s\" (for \"%s\")", full, verb);
    if (LogOn(47)) LogIds(p);
    return p;
}

void AddExtProgram(ExtProgram* program) {
    if (program) AppendRecord(program);
}

bool ExtProgramKnown(const ExtProgram* program) {
    if (!program) return false;
    Lock();
    const ExtProgram* p = ExtProgramList;
    while (p && p != program) p = p->next;
    Unlock();
    return p != nullptr;
}

ExtProgram* FindExtProgramOfWindow(HWND window) {
    DWORD pid = 0;
    if (!window || !GetWindowThreadProcessId(window, &pid) || !pid) return nullptr;
    Lock();
    ExtProgram* p = ExtProgramList;
    while (p && p->processId != pid) p = p->next;
    Unlock();
    return p;
}

HWND FindProgramWindow(ExtProgram* program, const char* name) {
    if (program) {
        // A remembered window must still belong to the program's process.
        if (program->mainWindow) {
            DWORD pid = 0;
            if (!IsWindow(program->mainWindow) || !GetWindowThreadProcessId(program->mainWindow, &pid) ||
                pid != program->processId)
                program->mainWindow = nullptr;
        }
        if (!program->mainWindow && program->threadId)
            program->mainWindow = WalkThreadWindows(program->threadId, program->path);
        if (!program->mainWindow && program->processId) {
            // A program whose window belongs to a later thread (or a shell start).
            WindowWalk walk = {nullptr, nullptr, program->processId};
            EnumWindows(FindWindowOfProcess, reinterpret_cast<LPARAM>(&walk));
            if (walk.main && !GetParent(walk.main)) program->mainWindow = walk.main;
        }
        return program->mainWindow;
    }
    if (!name || !*name) return nullptr;
    uint32_t pid = 0, tid = 0;
    if (FindProcessByName(name, &pid, &tid) && tid) {
        HWND w = WalkThreadWindows(tid, name);
        if (w) return w;
        WindowWalk walk = {nullptr, nullptr, pid};
        EnumWindows(FindWindowOfProcess, reinterpret_cast<LPARAM>(&walk));
        return walk.main;
    }
    return FindWindowExA(nullptr, nullptr, nullptr, name);
}

int PlaceProgramWindow(const char* name, int x, int y, int width, int height, int monitor, int mode) {
    BuildMonitorTable();
    HWND w = FindProgramWindow(nullptr, name);
    if (!w || monitor < 0 || monitor >= MonitorCount) return 0;
    const RECT& m = MonitorTable[monitor].rect;
    int mw = m.right - m.left, mh = m.bottom - m.top;
    UINT how = SWP_NOZORDER | SWP_NOACTIVATE;
    if (!(mode & 1)) how |= SWP_NOMOVE;
    if (!(mode & 2)) how |= SWP_NOSIZE;
    SetWindowPos(w, nullptr, m.left + mw * x / 100, m.top + mh * y / 100, mw * width / 100, mh * height / 100, how);
    return 1;
}

int ShowProgramWindow(ExtProgram* program, const char* name, uint32_t show) {
    if (show > 15) return 0;
    HWND w = WindowOf(program, name);
    if (!w) return 0;
    int how = (show & 4) ? SW_MAXIMIZE : (show & 2) ? SW_SHOWMINNOACTIVE : (show & 1) ? SW_HIDE : SW_SHOWNA;
    ShowWindow(w, how);
    ShowWindow(w, how);
    return 1;
}

int PostKeysToProgram(ExtProgram* program, uint32_t key, uint32_t modifiers) {
    HWND w = WindowOf(program, nullptr);
    if (!w) return 0;
    auto lp = [](int vk, uint32_t extra) {
        return static_cast<LPARAM>(1 | (MapVirtualKeyA(static_cast<UINT>(vk), 0) << 16) | extra);
    };
    bool alt = modifiers & 16;
    for (const auto& m : Modifiers)
        if ((modifiers & m.bit) && m.vk != VK_MENU) PostMessageA(w, WM_KEYDOWN, m.vk, lp(m.vk, 0));
    if (alt) PostMessageA(w, WM_SYSKEYDOWN, VK_MENU, lp(VK_MENU, 1u << 29));
    // With Alt held the key itself is a system key.
    uint32_t context = alt ? (1u << 29) : 0;
    if (key) PostMessageA(w, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, key, lp(static_cast<int>(key), context));
    Sleep(2);
    if (key)
        PostMessageA(w, alt ? WM_SYSKEYUP : WM_KEYUP, key,
                     lp(static_cast<int>(key), context | (1u << 30) | (1u << 31)));
    if (alt) PostMessageA(w, WM_SYSKEYUP, VK_MENU, lp(VK_MENU, (1u << 29) | (1u << 30) | (1u << 31)));
    for (int i = 4; i >= 0; i--)
        if (modifiers & Modifiers[i].bit)
            PostMessageA(w, WM_KEYUP, Modifiers[i].vk, lp(Modifiers[i].vk, (1u << 30) | (1u << 31)));
    return 1;
}

int BuildKeyInputs(uint32_t key, uint32_t modifiers, INPUT* inputs) {
    int n = 0;
    auto add = [&](int vk, bool up) {
        INPUT& in = inputs[n++];
        in = {};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = static_cast<WORD>(vk);
        in.ki.wScan = static_cast<WORD>(MapVirtualKeyA(static_cast<UINT>(vk), 0));
        in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    };
    for (const auto& m : Modifiers)
        if (modifiers & m.bit) add(m.vk, false);
    if (key) {
        add(static_cast<int>(key), false);
        add(static_cast<int>(key), true);
    }
    for (int i = 5; i >= 0; i--)
        if (modifiers & Modifiers[i].bit) add(Modifiers[i].vk, true);
    return n;
}

int SendInputToProgram(ExtProgram* program, uint32_t key, uint32_t modifiers, bool focus) {
    if (focus) {
        HWND w = WindowOf(program, nullptr);
        if (!w) return 0;
        ShowWindow(w, SW_SHOW);
        ShowWindow(w, SW_SHOW);
        BringWindowToTop(w);
        SetForegroundWindow(w);
    }
    Sleep(focus ? 2 : 20);
    INPUT inputs[16];
    int n = BuildKeyInputs(key, modifiers, inputs);
    UINT sent = SendInput(static_cast<UINT>(n), inputs, sizeof(INPUT));
    Sleep(2);
    if (static_cast<int>(sent) < n && LogOn(47)) LogF("EXT: SendInput() failed, sent %d events!", static_cast<int>(sent));
    return 1;
}

void CloseProgram(ExtProgram* program, uint32_t timeoutMs) {
    if (!program) return;
    if (LogOn(4)) LogF("Ext: Terminating \"%s\"", program->path);
    if (program->threadId) EnumThreadWindows(program->threadId, PostCloseToWindow, 0);
    if (!timeoutMs) return;
    // A timer-queue timer runs on a pool thread, so the kill also happens
    // when the caller's thread has no message loop.
    Lock();
    if (!program->killTimer)
        CreateTimerQueueTimer(&program->killTimer, nullptr, KillProgramTimerProc, program, timeoutMs, 0,
                              WT_EXECUTEONLYONCE);
    Unlock();
}

void LockProgramList() { Lock(); }
void UnlockProgramList() { Unlock(); }

void CloseExtProgramsAtStop() {
    Lock();
    ExtProgram* p = ExtProgramList;
    ExtProgramList = nullptr;
    Unlock();
    while (p) {
        ExtProgram* next = p->next;
        Lock();
        HANDLE timer = p->killTimer;
        p->killTimer = nullptr;
        Unlock();
        if (timer) DeleteTimerQueueTimer(nullptr, timer, INVALID_HANDLE_VALUE);   // waits for a running kill
        DWORD code = 0;
        if (p->process && GetExitCodeProcess(p->process, &code) && code == STILL_ACTIVE) {
            if (p->flags & ExtKill) {
                if (LogOn(4)) LogF("Ext: Killing \"%s\"", p->path);
                TerminateProcess(p->process, 0);
            } else if (p->flags & ExtClose) {
                CloseProgram(p, 0);
            }
        }
        if (p->process) CloseHandle(p->process);
        MyFree(p);
        p = next;
    }
}
