#include "core/window/menu_commands.h"

#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/addon_dlls.h"
#include "wasm/input_events.h"
#include "core/settings/ini_cache.h"
#include "core/log.h"
#include "core/window/main_window.h"
#include "core/settings/options.h"
#include "core/timers/sim_search.h"
#include "core/window/tray.h"
#include "core/websocket/websocket_server.h"
#include "lan_server/lan_server.h"
#include "offsets/flights/flight_files.h"
#include "offsets/ipc/ipc_services.h"
#include "offsets/ipc/ipc_windows.h"
#include "offsets/ipc/offset_images.h"
#include "options_ui/framework/options_dialogs.h"
#include "wasm/client/wapi_lists.h"
#include "wasm/client/wapi_start.h"
#include "wasm/presets.h"

namespace {

using Command = void (*)(HWND window, UINT id, LPARAM lParam);

HMENU Menu(HWND window) { return GetMenu(window); }

void Enable(HWND window, UINT item, bool on) {
    EnableMenuItem(Menu(window), item, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
}

void SetItemText(HWND window, UINT item, const char* text) {
    ModifyMenuA(Menu(window), item, MF_BYCOMMAND | MF_STRING, item, text);
}

// A key of the settings file through the section cache, written at once.
void WriteSettingNow(const char* section, const char* key, const char* value) {
    EnterIniCacheLock();
    WriteIniKey(section, key, value, IniFilePath);
    WriteIniKey(section, nullptr, nullptr, IniFilePath);
    LeaveIniCacheLock();
}

const char* YesNo(bool on) { return on ? "Yes" : "No"; }

// The option dialogs, About and the WASM tools.
void MenuDialog(HWND window, UINT id, LPARAM) { OpenMenuDialog(window, id); }

void OpenInstallationFolder(HWND window, UINT, LPARAM) {
    char folder[MAX_PATH];
    ProgramFolderFile(folder, sizeof folder, "");
    ShellExecuteA(window, "explore", folder, nullptr, nullptr, SW_SHOWNORMAL);
}

void ReloadPresets(HWND, UINT, LPARAM) {
    FreePresets();
    LoadProgramPresetFile(EventsFile);
    LoadProgramPresetFile(MyEventsFile);
    LogF("%d Calculator Code presets have been re-loaded and are available for use", PresetCount);
    RefreshWelcomeText();
}

void HideInTray(HWND window, UINT, LPARAM) {
    AddTrayIcon(window);
    ShowWindow(window, SW_HIDE);
    HiddenInTray = true;
}

void ShowFromTray(HWND window, UINT, LPARAM) {
    if (MainDialogOpen || !HiddenInTray) return;
    RemoveTrayIcon(window);
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    BringWindowToTop(window);
    HiddenInTray = false;
}

void Exit(HWND window, UINT, LPARAM) { ExitCommand(window); }

void ConnectedMenus(HWND window, bool connected) {
    Enable(window, 40062, !connected);
    for (UINT item : {40064u, 40060u, 40005u, 40053u, 40006u, 40033u}) Enable(window, item, connected);
}

// A failed connection offers Retry; each retry runs here again rather than
// sending the command once more from inside itself, so retrying never nests.
void Connect(HWND window, UINT, LPARAM lParam) {
    if (SimConnectConnected()) {
        ConnectedMenus(window, true);
        if (WasmClientPresent() && !WapiClientRunning() && lParam != 1)
            StartWapiClient("Starting WAPI (on MSFS connect, SimConnect running)...");
        return;
    }
    for (;;) {
        if (LogOn(43)) WriteLogLine("## WHYSTART: Calling SimConnectStart in ID_MSFS_CONNECT message...");
        if (SimConnectStart(1)) break;
        if (CenteredMessageBox(window, "Failed to connect.\nDo you want to retry?", "Connection Failed",
                               MB_RETRYCANCEL | MB_ICONSTOP) != IDRETRY)
            return;
    }
    ConnectedMenus(window, true);
    SetTitleSuffix(": Connected");
    if (WasmClientPresent() && !WapiClientRunning())
        StartWapiClient("Starting WAPI (on MSFS connect, SimConnect started)...");
}

void Disconnect(HWND window, UINT, LPARAM) {
    SimConnectEnd();
    if (WapiClientRunning()) {
        StopWapiClient();
        DisableWasmMenu();
        RefreshWelcomeText();
    }
    SetTitleSuffix(": Not connected");
    PokeOffset<uint8_t>(0x3124, 0);
    Enable(window, 40064, false);
    Enable(window, 40062, true);
    for (UINT item : {40033u, 40060u, 40005u, 40053u, 40006u}) Enable(window, item, false);
}

void ExitSimulator(HWND window, UINT, LPARAM) {
    const char* text = AutoExitWithSim ? "Are you sure that you want to exit MSFS?\r\nNote that doing this will also exit TAVRIX7"
                                       : "Are you sure that you want to exit MSFS?";
    if (CenteredMessageBox(window, text, "Confirm MSFS Exit", MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;
    if (SavePreviousFlight && PeekOffset<uint8_t>(0x062B) == 0) {
        SavePreviousFlight = false;
        WriteLogLine("Stopping MSFS - first attempting to save \"Previous Flight\" ...");
        SavePreviousFlightNow();
    }
    if (LanServerRunning()) {
        StopLanServer(0);
        SetLanMenuText(window, "Enable");
    }
    WriteLogLine("Sending Quit message to MSFS...");
    ExSendEvent2(65732, 0, 0);
}

void ToggleAutoConnect(HWND window, UINT, LPARAM) {
    AutoConnectToSim = !AutoConnectToSim;
    if (!AutoConnectToSim) {
        bool connected = SimConnectConnected();
        Enable(window, 40062, SimWindowHandle && !connected);
        Enable(window, 40064, connected);
    } else if (SimWindowHandle && !SimConnectConnected()) {
        ArmConnectTimer(2000);
    }
}

void ToggleAutoExit(HWND, UINT, LPARAM) { AutoExitWithSim = !AutoExitWithSim; }

void ToggleOpenOnStart(HWND, UINT, LPARAM) {
    OpenOnStart = OpenOnStart == -1 ? 1 : !OpenOnStart;
    WriteSettingNow("General", "OpenOnStart", YesNo(OpenOnStart == 1));
}

void ResetToDefaults(HWND window, UINT, LPARAM) {
    if (CenteredMessageBox(window,
                           "Do you really want to restore all your settings to their defaults?\r\n"
                           "Note that this will also remove all your assignments!",
                           "Restore All Settings to Defaults", MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK)
        return;
    MagicBattery = 1;
    ClockSyncMins = 5;
    TCASidIndex = 1;
    RudderSpikeRemoval = ElevatorSpikeRemoval = AileronSpikeRemoval = false;
    ReversedElevatorTrim = ZeroElevForAPAlt = ShowPMcontrols = ClockSync = false;
    MoveSimTextWindow = false;
}

struct LogToggle {
    UINT id;
    int bit;
};
const LogToggle LogToggles[] = {{40017, 1},  {40018, 3},  {40019, 2},  {40024, 4}, {40020, 61},
                                {40021, 60}, {40082, 38}, {40055, 62}, {40023, 63}};

void ToggleLogBit(HWND window, UINT id, LPARAM) {
    for (const LogToggle& t : LogToggles) {
        if (t.id != id) continue;
        LogOptions ^= LogBit(t.bit);
        bool on = LogOn(t.bit);
        CheckMenuItem(Menu(window), id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
        if (id == 40024) RememberedLogExtras = on;
    }
}

void ToggleDebugLua(HWND window, UINT id, LPARAM) {
    DebugLua = !DebugLua;
    CheckMenuItem(Menu(window), id, MF_BYCOMMAND | (DebugLua ? MF_CHECKED : MF_UNCHECKED));
}

void CustomLog(HWND window, UINT, LPARAM) {
    DialogBoxParamA(ProgramInstance, MAKEINTRESOURCEA(IDD_CUSTOMLOG), window, CustomLogDialogProc, 0);
}

void NewLog(HWND, UINT, LPARAM) {
    LogOptions |= LogBit(0);
    StartNewLogFile(0);
    if (ConsoleOption) ConsoleLogWindow(0);
}

void ToggleConsole(HWND window, UINT id, LPARAM) {
    if (ConsoleOption) {
        ConsoleLogWindow(1);
        ConsoleOption = false;
        SetItemText(window, id, "Open Console");
    } else {
        ConsoleOption = true;
        ConsoleLogWindow(0);
        SetItemText(window, id, "Close Console");
    }
}

void ToggleConsoleTopMost(HWND window, UINT id, LPARAM) {
    ConsoleTopMost = !ConsoleTopMost;
    CheckMenuItem(Menu(window), id, MF_BYCOMMAND | (ConsoleTopMost ? MF_CHECKED : MF_UNCHECKED));
    WriteSettingNow("General", "ConsoleWindowTopMost", YesNo(ConsoleTopMost));
    if (ConsoleOption)
        if (HWND console = GetConsoleWindow())
            SetWindowPos(console, ConsoleTopMost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// The listing is built in a buffer that grows with the names and values, so
// no entry can run past its end.
void ListInputEvents(HWND, UINT, LPARAM) {
    char welcome[4096];
    BuildWelcomeText(welcome, sizeof welcome);
    std::string text = welcome;
    int count = InputEventCount();
    if (count > 0) {
        LogF("%d Input Events available:", count);
        for (int i = 0; i < count; i++) {
            char line[1024];
            InputEventLine(i, LogOn(4) || LogOn(38), line, sizeof line);
            WriteLogLine(line);
            text += line;
            text += "\r\n";
        }
    } else {
        text += "No Input Events currently loaded (only available when an aircraft is loaded and ready-to-fly)\r\n";
    }
    if (WelcomeTextWindow) SetWindowTextA(WelcomeTextWindow, text.c_str());
}

struct WapiLevel {
    UINT id;
    int level;
    const char* name;
};
const WapiLevel WapiLevels[] = {{40079, 1, "Disable"}, {40076, 2, "Info"}, {40077, 4, "Debug"}, {40078, 5, "Trace"}};

void SetWapiLogLevel(HWND window, UINT id, LPARAM) {
    for (const WapiLevel& l : WapiLevels) {
        CheckMenuItem(Menu(window), l.id, MF_BYCOMMAND | (l.id == id ? MF_CHECKED : MF_UNCHECKED));
        if (l.id != id) continue;
        SetWapiLoggerLevel(l.level);
        WriteSettingNow("WAPI", "LogLevel", l.name);
    }
}

void ToggleWasm(HWND window, UINT id, LPARAM) {
    if (!EnableWAPI) {
        SetItemText(window, id, "Disable");
        EnableWAPI = true;
        if (OffsetReadImage[0x062B] == 0) StartWapiClient("Starting WAPI (WAPI enabled)...");
        WriteSettingNow("WAPI", "EnableWAPI", "Yes");
    } else {
        StopWapiClient();
        DisableWasmMenu();
        RefreshWelcomeText();
        SetItemText(window, id, "Enable");
        EnableWAPI = false;
        WriteSettingNow("WAPI", "EnableWAPI", "No");
    }
}

void ToggleLanvex(HWND window, UINT, LPARAM) {
    if (RunningOnClientPC) return;
    Lanvexenabled = !Lanvexenabled;
    SetLanMenuText(window, Lanvexenabled ? "Disable" : "Enable");
    if (Lanvexenabled && !LanServerRunning()) StartLanServer();
    if (!Lanvexenabled && LanServerRunning()) StopLanServer(0);
    WriteSettingNow("Corvane", "Lanvexenabled", YesNo(Lanvexenabled));
}

void StartWebSocketCommand(HWND window, UINT, LPARAM) {
    if (StartWebSocketServer()) {
        if (LogOn(4)) WriteLogLine("*** WebSocketServer started");
        Enable(window, 40059, false);
        Enable(window, 40061, true);
        return;
    }
    MessageBeep(MB_ICONASTERISK);
    if (LogOn(4)) WriteLogLine("*** Error starting WebSocketServer");
}

void StopWebSocketCommand(HWND window, UINT, LPARAM) {
    StopWebSocketServer();
    Enable(window, 40059, true);
    Enable(window, 40061, false);
}

void WebSocketHelp(HWND window, UINT, LPARAM) { OpenWebSocketServerHelp(window); }

void ToggleWebSocketAutoStart(HWND window, UINT id, LPARAM lParam) {
    WebSocketServerAutoStart = !WebSocketServerAutoStart;
    if (WebSocketServerAutoStart && !WebSocketServerRunning()) StartWebSocketCommand(window, 40059, lParam);
    CheckMenuItem(Menu(window), id, MF_BYCOMMAND | (WebSocketServerAutoStart ? MF_CHECKED : MF_UNCHECKED));
    WriteSettingNow("General", "WebSocketServerAutoStart", YesNo(WebSocketServerAutoStart));
}

void PfcEntry(HWND, UINT, LPARAM) { PfcMenuPicked(); }

// Load Flight, Load Flight & Data (with its offsets snapshot) and Load Plan.
void LoadFlightOrPlan(HWND, UINT id, LPARAM) {
    char path[MAX_PATH];
    if (!BrowseFlightOrPlanFile(id, path)) return;
    {
        SimSendLock lock;
        if (!SimConnectHandle) return;
        if (id == 40006)
            SimConnect_FlightPlanLoad(SimConnectHandle, path);
        else
            SimConnect_FlightLoad(SimConnectHandle, path);
    }
    if (id == 40053) LoadOffsetSnapshot(path, 1);
}

struct CommandEntry {
    UINT id;
    Command run;
};
const CommandEntry Commands[] = {
    {40005, LoadFlightOrPlan},    {40053, LoadFlightOrPlan},     {40006, LoadFlightOrPlan},
    {40008, OpenInstallationFolder}, {40083, ReloadPresets},     {40039, HideInTray},
    {185, Exit},                  {40037, Exit},                 {40062, Connect},
    {40064, Disconnect},          {40060, ExitSimulator},         {40009, MenuDialog},
    {40052, MenuDialog},          {40010, MenuDialog},           {40011, MenuDialog},
    {40013, MenuDialog},        {40014, MenuDialog},         {40015, MenuDialog},
    {40030, MenuDialog},        {40084, MenuDialog},         {40048, MenuDialog},
    {40050, MenuDialog},          {40051, MenuDialog},           {40031, ToggleAutoConnect},
    {40032, ToggleAutoExit},      {40074, ToggleOpenOnStart},    {40016, ResetToDefaults},
    {40017, ToggleLogBit},        {40018, ToggleLogBit},         {40019, ToggleLogBit},
    {40024, ToggleLogBit},        {40020, ToggleLogBit},         {40021, ToggleLogBit},
    {40082, ToggleLogBit},        {40055, ToggleLogBit},         {40023, ToggleLogBit},
    {40022, ToggleDebugLua},      {40040, CustomLog},            {40029, NewLog},
    {40033, ToggleConsole},       {40056, ToggleConsoleTopMost}, {40066, ListLvarsCommand},
    {40067, ListHvarsCommand},        {40080, ListInputEvents},      {40076, SetWapiLogLevel},
    {40077, SetWapiLogLevel},     {40078, SetWapiLogLevel},      {40079, SetWapiLogLevel},
    {40065, ToggleWasm},          {40071, ReloadWasmCommand},    {40073, ReloadAndListLvarsCommand},
    {40068, MenuDialog},        {40069, MenuDialog},         {40070, MenuDialog},
    {40027, ToggleLanvex},        {40059, StartWebSocketCommand}, {40061, StopWebSocketCommand},
    {40063, WebSocketHelp},       {40057, ToggleWebSocketAutoStart}, {40038, ShowFromTray},
    {184, MenuDialog},          {1, PfcEntry},
};

}  // namespace

void SetTitleSuffix(const char* suffix) {
    if (TitleBaseLength >= sizeof ProgramTitle) TitleBaseLength = sizeof ProgramTitle - 1;
    snprintf(ProgramTitle + TitleBaseLength, sizeof ProgramTitle - TitleBaseLength, "%s", suffix);
    if (MainWindowHandle) SetWindowTextA(MainWindowHandle, ProgramTitle);
}

bool RunMenuCommand(HWND window, UINT id, LPARAM lParam) {
    for (const CommandEntry& c : Commands) {
        if (c.id == id) {
            c.run(window, id, lParam);
            return true;
        }
    }
    return false;
}
