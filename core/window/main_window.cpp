#include "core/window/main_window.h"
#include "core/window/menu_commands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "controls/params.h"
#include "core/app.h"
#include "controls/profiles/profiles.h"
#include "wasm/input_events.h"
#include "core/update/version_check.h"
#include "core/settings/ini_cache.h"
#include "core/log.h"
#include "core/settings/options.h"
#include "core/timers/sim_search.h"
#include "core/window/splash.h"
#include "core/stop.h"
#include "core/window/tray.h"
#include "core/websocket/websocket_server.h"
#include "offsets/ipc/ipc_services.h"
#include "offsets/ipc/ipc_windows.h"
#include "offsets/ipc/offset_images.h"
#include "wasm/client/wapi_start.h"
#include "wasm/client/wasm_client.h"
#include "wasm/presets.h"

extern int UpdateResult;   // kept by the start-up's update offer

HWND MainWindowHandle;
HINSTANCE ProgramInstance;
char ProgramTitle[100];
char MainWindowClass[100];
size_t TitleBaseLength;
HWND WelcomeTextWindow;
bool HiddenInTray;
bool MainDialogOpen;
RECT SavedWindowRect;
bool RememberedLogExtras;

namespace {

HMENU AddonsPopup;
bool WasmMenuAdded;
uint64_t RememberedCustomBits;

struct LogMark {
    UINT item;
    int bit;
};
const LogMark LogMarks[] = {{40017, 1},  {40018, 3},  {40019, 2},  {40055, 62}, {40020, 61},
                            {40082, 38}, {40021, 60}, {40023, 63}, {40024, 4}};

const UINT WasmItems[] = {40066, 40073, 40067, 40068, 40069, 40070, 40071};

void Check(HMENU menu, UINT item, bool on) {
    CheckMenuItem(menu, item, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
}

void ReadWindowRect(HWND window) {
    char value[128];
    if (!ReadGeneralKey("Window", value, sizeof value)) return;
    long v[4];
    if (sscanf(value, "%ld,%ld,%ld,%ld", &v[0], &v[1], &v[2], &v[3]) != 4) return;
    SavedWindowRect = {v[0], v[1], v[2], v[3]};
    MoveWindow(window, v[0], v[1], v[2] - v[0], v[3] - v[1], FALSE);
}

void AddWebSocketMenu(HWND window) {
    HMENU sub = CreatePopupMenu();
    AppendMenuA(sub, MF_STRING, 40059, "Start");
    AppendMenuA(sub, MF_STRING | MF_GRAYED, 40061, "Stop");
    AppendMenuA(sub, MF_STRING, 40063, "Online Help...");
    AppendMenuA(sub, MF_STRING | (WebSocketServerAutoStart ? MF_CHECKED : 0), 40057, "Auto-Start");
    AppendMenuA(AddonsMenu(window), MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "WebSocket Server");
}

void SetUpMenus(HWND window) {
    HMENU menu = GetMenu(window);
    DeleteMenu(menu, 40058, MF_BYCOMMAND);
    if (!AddTrafficOptions) DeleteMenu(menu, 40084, MF_BYCOMMAND);
    if (RunningOnClientPC) DeleteMenu(menu, 5, MF_BYPOSITION);   // "&Lanvex"
    if (WebSocketServerFound) AddWebSocketMenu(window);
    if (RunningOnClientPC) {
        EnableMenuItem(menu, 40062, MF_BYCOMMAND | MF_ENABLED);
        DeleteMenu(menu, 40032, MF_BYCOMMAND);
        DeleteMenu(menu, 40031, MF_BYCOMMAND);
        WriteLogLine("**** TAVRIX running on MSFS client PC ****");
        AutoExitWithSim = false;
    }
    Check(menu, 40031, AutoConnectToSim);
    Check(menu, 40074, OpenOnStart == 1);
    if (StartMode != 0) {
        DeleteMenu(menu, 40032, MF_BYCOMMAND);
        AutoExitWithSim = true;
    } else {
        Check(menu, 40032, AutoExitWithSim);
    }
    for (const LogMark& m : LogMarks) Check(menu, m.item, LogOn(m.bit));
    if (LogOn(4)) RememberedLogExtras = true;
    Check(menu, 40022, DebugLua != 0);
    Check(menu, 40056, ConsoleTopMost);
    if (ConsoleOption) ModifyMenuA(menu, 40033, MF_BYCOMMAND | MF_STRING, 40033, "Close Console");
    if (EnableNewLog) EnableMenuItem(menu, 40029, MF_BYCOMMAND | MF_ENABLED);
    DrawMenuBar(window);
}

LRESULT OnCreate(HWND window) {
    char text[4096];
    BuildWelcomeText(text, sizeof text);
    WelcomeTextWindow = CreateWindowExA(
        0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 0, 0, 0, 0,
        window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(ID_WELCOME_TEXT)), ProgramInstance, nullptr);
    SetWindowTextA(WelcomeTextWindow, text);

    if (AutoConnectToSim && ShowSplash) ShowSplashWindow(window, ProgramInstance);

    TitleBaseLength = strlen(ProgramTitle);
    snprintf(ProgramTitle + TitleBaseLength, sizeof ProgramTitle - TitleBaseLength, ":  Not ready yet");
    SetWindowTextA(window, ProgramTitle);

    if (!SimWindowHandle && !RunningOnClientPC) ArmSimSearchTimer(3000);
    CreateIpcWindows(ProgramInstance);
    SetUpMenus(window);
    return 0;
}

}  // namespace

void RefreshWelcomeText() {
    if (!WelcomeTextWindow) return;
    char text[4096];
    BuildWelcomeText(text, sizeof text);
    SetWindowTextA(WelcomeTextWindow, text);
}

size_t BuildWelcomeText(char* buffer, size_t size) {
    size_t n = 0;
    auto add = [&](const char* format, auto... args) {
        if (n < size) n += snprintf(buffer + n, size - n, format, args...);
        if (n >= size) n = size ? size - 1 : 0;
    };
    add("Welcome to TAVRIX7, version %s\r\n", ProgramVersionText);
    if (NewVersionText[0] && UpdateResult == 0)
        add("New version available: version %s has been released - download from\r\n        %s\r\n", NewVersionText,
            ReleaseDownloadAddress());
    else if (NewVersionText[0] && UpdateResult == 2)
        add("New version available: version %s has been download - please exit and install\r\n", NewVersionText);
    const char* profile = CurrentProfileNameText();
    if (profile[0])
        add("Assignments Profile in use: %s\r\n", profile);
    else
        add("Using the General assignments only (no aircraft-specific profile currently in use)\r\n");
    if (!WasmClientPresent()) {
        if (InputEventCount() > 0)
            add("%d Input Events available\r\n==============================\r\n", InputEventCount());
    } else {
        // The counts show only while the camera state says an aircraft is flying.
        uint8_t camera = OffsetReadImage[0x026D];
        bool flying = camera >= 2 && camera <= 10;
        add("%llu Lvars, %llu hvars, %d Input Events & %d presets available\r\n"
            "================================================\r\n",
            flying ? (unsigned long long)WapiInstance->LvarCount() : 0ull,
            flying ? (unsigned long long)WapiInstance->HvarCount() : 0ull, InputEventCount(),
            static_cast<int>(PresetCount));
    }
    return n;
}

HWND CreateMainWindow(HINSTANCE instance, int showCommand) {
    ProgramInstance = instance;
    HWND hwnd = CreateWindowExA(0, MainWindowClass, ProgramTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                500, 100, nullptr, nullptr, instance, nullptr);
    if (!hwnd) return nullptr;
    MainWindowHandle = hwnd;
    ReadWindowRect(hwnd);
    RegisterShowHotKey(hwnd);
    if (AutoConnectToSim && OpenOnStart != 1) {
        AddTrayIcon(hwnd);
        HiddenInTray = true;
    } else {
        ShowWindow(hwnd, showCommand);
        UpdateWindow(hwnd);
    }
    return hwnd;
}

void ExitCommand(HWND window) {
    if (WebSocketServerRunning()) StopWebSocketServer();
    RemoveTrayIcon(window);
    UnregisterShowHotKey(window);
    SimConnectEnd();
    WriteLogLine("Exit requested");
    Stop();
    // The simulator's window gets back the title it had when it was found.
    if (SimWindowHandle && IsWindow(SimWindowHandle)) {
        DWORD_PTR ignored;
        SendMessageTimeoutA(SimWindowHandle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(SimWindowTitle), SMTO_ABORTIFHUNG,
                            2000, &ignored);
    }
    DestroyWindow(window);
    RemoveMenuCheckHook();
}

LRESULT CALLBACK MainWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        return OnCreate(hwnd);
    case WM_CLOSE:
        AddTrayIcon(hwnd);
        ShowWindow(hwnd, SW_HIDE);
        HiddenInTray = true;
        return 0;
    case WM_DESTROY:
        RemoveTrayIcon(hwnd);
        MainWindowHandle = nullptr;
        PostQuitMessage(0);
        return 0;
    case WM_SIZE:
        if (WelcomeTextWindow) MoveWindow(WelcomeTextWindow, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_HOTKEY:
        OnHotKey(hwnd, wParam);
        return 0;
    case WM_TRAYNOTIFY:
        OnTrayNotify(hwnd, wParam, lParam);
        return 0;
    case WM_COMMAND:
        if (RunMenuCommand(hwnd, LOWORD(wParam), lParam)) return 0;
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    return IpcWindowProc(hwnd, message, wParam, lParam);
}

INT_PTR CALLBACK CustomLogDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: {
        char text[32] = "x0";
        if (LogCustomFlag) {
            RememberedCustomBits = (LogOptions >> 4) & 0x0FFFFFFF;
            snprintf(text, sizeof text, "x%X", static_cast<unsigned>(RememberedCustomBits));
        }
        SetDlgItemTextA(dialog, IDC_CUSTOMLOG_VALUE, text);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            char text[16] = "";
            GetDlgItemTextA(dialog, IDC_CUSTOMLOG_VALUE, text, sizeof text);
            uint64_t value = static_cast<uint32_t>(ParseParamValue(text)) & 0x0FFFFFFF;
            LogOptions = (LogOptions & ~(RememberedCustomBits << 4)) | (value << 4);
            LogCustomFlag = value != 0;
            if (RememberedLogExtras) LogOptions |= LogBit(4);
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

HMENU AddonsMenu(HWND window) {
    if (!AddonsPopup) {
        AddonsPopup = CreatePopupMenu();
        InsertMenuA(GetMenu(window), 5, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(AddonsPopup), "Add-ons");
        DrawMenuBar(window);
    }
    return AddonsPopup;
}

void AddWasmMenu() {
    if (WasmMenuAdded || !MainWindowHandle) return;
    WasmMenuAdded = true;
    HMENU sub = CreatePopupMenu();
    AppendMenuA(sub, MF_STRING, 40065, "Enable");
    AppendMenuA(sub, MF_STRING | MF_GRAYED, 40073, "Reload && List Lvars");
    AppendMenuA(sub, MF_STRING | MF_GRAYED, 40068, "Set Lvar...");
    AppendMenuA(sub, MF_STRING | MF_GRAYED, 40069, "Activate Hvar...");
    AppendMenuA(sub, MF_STRING | MF_GRAYED, 40070, "Execute Calculator Code...");
    AppendMenuA(sub, MF_STRING | MF_GRAYED, 40071, "Reload");
    AppendMenuA(AddonsMenu(MainWindowHandle), MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "WASM");
}

void EnableWasmMenu() {
    if (!EnableWAPI || !MainWindowHandle) return;
    for (UINT id : WasmItems) EnableMenuItem(GetMenu(MainWindowHandle), id, MF_BYCOMMAND | MF_ENABLED);
}

void DisableWasmMenu() {
    if (!MainWindowHandle) return;
    for (UINT id : WasmItems) EnableMenuItem(GetMenu(MainWindowHandle), id, MF_BYCOMMAND | MF_GRAYED);
}

void SetLanMenuText(HWND window, const char* text) {
    if (window && GetMenu(window)) ModifyMenuA(GetMenu(window), 40027, MF_BYCOMMAND | MF_STRING, 40027, text);
}
