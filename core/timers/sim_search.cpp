#include "core/timers/sim_search.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/app.h"
#include "core/log.h"
#include "core/window/main_window.h"
#include "core/window/menu_commands.h"
#include "core/settings/options.h"
#include "core/window/splash.h"
#include "offsets/simlink/sim_connection.h"
#include "offsets/ipc/ipc_windows.h"
#include "offsets/ipc/offset_images.h"
#include "devices/launcher/launcher.h"

UINT_PTR SimSearchTimerId;
UINT_PTR SimMonitorTimerId;
int ConnectAttemptCount;
char SimWindowClass[256];
char SimWindowTitle[257];

namespace {

const char SimClass[] = "AceApp";

void KillSearchTimer() {
    if (SimSearchTimerId) KillTimer(nullptr, SimSearchTimerId);
    SimSearchTimerId = 0;
}

// Lower-privileged IPC clients must still reach us once the simulator runs.
void AllowIpcMessages() {
    using FilterEx = BOOL(WINAPI*)(HWND, UINT, DWORD, void*);
    using Filter = BOOL(WINAPI*)(UINT, DWORD);
    if (ChangeWindowMessageFilterExPtr) {
        auto allow = reinterpret_cast<FilterEx>(ChangeWindowMessageFilterExPtr);
        for (HWND w : {MainWindowHandle, IpcWindowHandle}) {
            if (!w) continue;
            allow(w, IpcMessageId, 1 /* MSGFLT_ALLOW */, nullptr);
            allow(w, IpcMessageId2, 1, nullptr);
        }
    } else if (ChangeWindowMessageFilterPtr) {
        auto add = reinterpret_cast<Filter>(ChangeWindowMessageFilterPtr);
        for (UINT m : {IpcMessageId, IpcMessageId2, static_cast<UINT>(WM_COPYDATA)}) add(m, 1 /* MSGFLT_ADD */);
    }
}

bool SimWindowPresent() {
    if (!SimSearchByEnum) return FindWindowExA(nullptr, nullptr, SimClass, nullptr) != nullptr;
    HWND found = nullptr;
    EnumWindows(FindAceAppCallback, reinterpret_cast<LPARAM>(&found));
    return found != nullptr;
}

void OnSimFound() {
    WriteLogLine("Simulator detected");
    GetWindowTextA(SimWindowHandle, SimWindowTitle, sizeof SimWindowTitle);
    SetTitleSuffix(": Simulator is available");
    TitleBaseLength = strlen(ProgramTitle);
    RunPrograms(0);
    if (!AutoConnectToSim && MainWindowHandle)
        EnableMenuItem(GetMenu(MainWindowHandle), 40062, MF_BYCOMMAND | MF_ENABLED);
}

}  // namespace

uint32_t ConnectRetryMs(int initialStallTime) {
    int seconds = initialStallTime ? std::abs(initialStallTime) : 10;
    return static_cast<uint32_t>(seconds) * 1000;
}

uint32_t DetectToConnectMs(int startMode, int delay, int delayAuto) {
    int seconds = startMode != 0 ? delayAuto : delay;
    return static_cast<uint32_t>(seconds > 0 ? seconds : 1) * 1000;
}

void ArmSimSearchTimer(uint32_t ms) {
    KillSearchTimer();
    SimSearchTimerId = SetTimer(nullptr, 0, ms, SimSearchTimerProc);
}

void ArmConnectTimer(uint32_t ms) {
    KillSearchTimer();
    SimSearchTimerId = SetTimer(nullptr, 0, ms, SimConnectTimerWindow);
}

void RetryConnectLater() {
    SetTitleSuffix(": Trying to connect...");
    ArmConnectTimer(ConnectRetryMs(InitialStallTime));
}

BOOL CALLBACK FindSimWindowCallback(HWND window, LPARAM) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid == GetCurrentProcessId()) return TRUE;
    char name[256];
    if (!GetClassNameA(window, name, sizeof name) || strcmp(name, SimClass) != 0) return TRUE;
    if (SimWindowHandle) return FALSE;
    SimWindowHandle = window;
    strcpy(SimWindowClass, name);
    AllowIpcMessages();
    return FALSE;
}

BOOL CALLBACK FindAceAppCallback(HWND window, LPARAM result) {
    char name[129];
    if (!GetClassNameA(window, name, sizeof name) || !strstr(name, SimClass)) return TRUE;
    *reinterpret_cast<HWND*>(result) = window;
    return FALSE;
}

VOID CALLBACK SimSearchTimerProc(HWND, UINT, UINT_PTR, DWORD) {
    if (!SimWindowHandle) {
        EnumWindows(FindSimWindowCallback, 0);
        if (SimWindowHandle)
            OnSimFound();
        else
            SetTitleSuffix(": Simulator not detected");
    }
    HideSplashWindow();
    if (!SimWindowHandle) return;
    KillSearchTimer();
    if (AutoConnectToSim) {
        ArmConnectTimer(DetectToConnectMs(StartMode, DetectToConnectDelay, DetectToConnectDelayAuto));
        SetTitleSuffix(": Trying to connect...");
    }
    if (!DisableMSFSMonitor && !SimMonitorTimerId) SimMonitorTimerId = SetTimer(nullptr, 0, 2500, SimMonitorTimerProc);
}

VOID CALLBACK SimConnectTimerWindow(HWND, UINT, UINT_PTR, DWORD) {
    if (!AutoConnectToSim) {
        if (!SimSearchTimerId) return;
        KillSearchTimer();
        SetTitleSuffix(": Not connected");
        PokeOffset<uint8_t>(0x3124, 0);
        return;
    }
    KillSearchTimer();
    if (LogOn(43)) WriteLogLine("## WHYSTART: Calling SimConnectStart in SimConnectTimerWindow...");
    if (SimConnectStart(1)) {
        SetTitleSuffix(": Connected");
        if (MainWindowHandle) SendMessageA(MainWindowHandle, WM_COMMAND, 40062 /* MSFS > Connect */, 1);
        return;
    }
    uint32_t retry = ConnectRetryMs(InitialStallTime);
    if (LogOn(43))
        LogF("## WHYSTART: SimConnectStart (SimConnect_Open) failed: trying again in %d seconds...",
             static_cast<int>(retry / 1000));
    ArmConnectTimer(retry);
    ConnectAttemptCount++;
}

VOID CALLBACK SimMonitorTimerProc(HWND, UINT, UINT_PTR, DWORD) {
    if (SimWindowPresent()) return;
    if (SimMonitorTimerId) KillTimer(nullptr, SimMonitorTimerId);
    SimMonitorTimerId = 0;
    SimWindowHandle = nullptr;
    if (AutoExitWithSim) {
        WriteLogLine("MSFS no longer running - exiting");
        if (MainWindowHandle) SendMessageA(MainWindowHandle, WM_COMMAND, ID_EXIT, 0);
        return;   // the main window is gone: no title to reload
    }
    if (AutoConnectToSim) {
        WriteLogLine("MSFS no longer running - trying to find...");
        if (MainWindowHandle) SendMessageA(MainWindowHandle, WM_COMMAND, 40064 /* MSFS > Disconnect */, 0);
        ArmSimSearchTimer(500);
    } else {
        WriteLogLine("MSFS no longer running");
        if (MainWindowHandle) SendMessageA(MainWindowHandle, WM_COMMAND, 40064 /* MSFS > Disconnect */, 0);
    }
    LoadStringA(ProgramInstance, 182, ProgramTitle, sizeof ProgramTitle);
    TitleBaseLength = strlen(ProgramTitle);
    SetTitleSuffix(":  Not ready yet");
}
