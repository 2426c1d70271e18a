#include "core/app.h"

#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "controls/params.h"
#include "controls/slope_curves.h"
#include "core/addon_dlls.h"
#include "core/settings/ini_cache.h"
#include "core/log.h"
#include "core/window/main_window.h"
#include "lua_host/plugins/plugin_host.h"
#include "core/settings/options.h"
#include "core/window/tray.h"
#include "core/timers/ticks.h"
#include "core/update/version_check.h"
#include "devices/modules/goflight_driver.h"
#include "devices/panels/vri_panels.h"
#include "lua_host/sound/sound_player.h"
#include "offsets/simvars/controls_table.h"
#include "offsets/ipc/offset_images.h"
#include "wasm/packages.h"
#include "wasm/presets.h"

const char ProgramVersionText[] = "7.5.5";

char ModulePath[MAX_PATH];
char NewVersionText[16];
char WebSocketServerPath[MAX_PATH];
bool WebSocketServerFound;
int WindowsKind;
UINT IpcMessageId, IpcMessageId2;
void* ChangeWindowMessageFilterExPtr;
void* ChangeWindowMessageFilterPtr;
int UpdateResult;

namespace {

constexpr int ResTitle = 182, ResClass = 188, ResIcon = 195, ResMenu = 188, ResAccel = 188;

// Value of a [General] key, or null when it is absent or empty.
const char* GeneralValue(const char* key, char* buffer, uint32_t size) {
    return ReadGeneralKey(key, buffer, size) ? buffer : nullptr;
}

void ReadSwitch(const char* key, bool& option) {
    char v[255];
    if (const char* value = GeneralValue(key, v, sizeof v)) option = ValueIsYes(value);
}

// The start-up switches, in the order the settings are read.
void ReadStartupSwitches() {
    char v[255];
    if (const char* value = GeneralValue("DisableMSFSMonitor", v, sizeof v)) {
        if (_strnicmp(value, "Enum", 4) == 0)
            SimSearchByEnum = true;
        else
            DisableMSFSMonitor = ValueIsYes(value);
    }
    ReadSwitch("KillLuasOnSimStop", KillLuasOnSimStop);
    ReadSwitch("AutoConnectToSim", AutoConnectToSim);
    if (const char* value = GeneralValue("ShowSplash", v, sizeof v))
        if (ValueIsNo(value)) ShowSplash = false;
    if (const char* value = GeneralValue("EnableNewLog", v, sizeof v))
        if (ValueIsYes(value)) EnableNewLog = true;
    if (const char* value = GeneralValue("OpenOnStart", v, sizeof v))
        OpenOnStart = ValueIsYes(value) ? 1 : _stricmp(value, "never") == 0 ? -1 : 0;
    ReadSwitch("AutoExitWithSim", AutoExitWithSim);
    if (const char* value = GeneralValue("AddTrafficOptions", v, sizeof v))
        if (ValueIsYes(value)) AddTrafficOptions = true;
    if (const char* value = GeneralValue("RunningOnClientPC", v, sizeof v)) {
        RunningOnClientPC = ValueIsYes(value);
        if (RunningOnClientPC) {
            AutoConnectToSim = false;
            DisableMSFSMonitor = true;
        }
    }
    ReadSwitch("UseKeyboardHook", UseKeyboardHook);
}

void ReadConsoleAndLogPath() {
    char v[MAX_PATH];
    if (GeneralValue("LogPath", v, sizeof v)) UseLogPathFolder(v);
    if (const char* value = GeneralValue("ConsoleWindowTopMost", v, sizeof v))
        if (ValueIsYes(value)) ConsoleTopMost = true;
    if (const char* value = GeneralValue("Console", v, sizeof v)) {
        if (ValueIsYes(value)) {
            ConsoleOption = true;
            ConsoleLogWindow(0);
        }
    }
}

void RegisterIpcMessages() {
    RegisterWindowMessageA("PFCDLL:Restart");
    IpcMessageId = RegisterWindowMessageA("ZoruzEzi:IPC");
    IpcMessageId2 = RegisterWindowMessageA("DAVERUZOV:IPC");
    if (!IpcMessageId) {
        IpcMessageId = IpcMessageId2;
        IpcMessageId2 = 0;
    }
    if (!IpcMessageId) MessageBeep(MB_ICONASTERISK);
}

void FindMessageFilterFunctions() {
    HMODULE user32 = LoadLibraryA("USER32.DLL");
    if (!user32) return;
    ChangeWindowMessageFilterExPtr = reinterpret_cast<void*>(GetProcAddress(user32, "ChangeWindowMessageFilterEx"));
    if (!ChangeWindowMessageFilterExPtr)
        ChangeWindowMessageFilterPtr = reinterpret_cast<void*>(GetProcAddress(user32, "ChangeWindowMessageFilter"));
}

bool FileExists(const char* path) {
    DWORD a = GetFileAttributesA(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

void LoadPresets() {
    char v[255];
    if (ReadIniKey("WAPI", "EnableWAPI", "", v, sizeof v, IniFilePath) && ValueIsNo(v)) {
        WriteLogLine("Presets not loaded as the WAPI is disabled - please enable to use presets");
        EnableWAPI = false;
        return;
    }
    if (LoadProgramPresetFile(EventsFile) < 0) {
        if (GeneralValue("ExitIfEventsAreMissing", v, sizeof v) && ValueIsYes(v)) {
            WriteLogLine("**** Exiting as events.txt file not found and ini parameter 'ExitIfEventsAreMissing' is set.");
            ExitProcess(0);
        }
    }
    LoadProgramPresetFile(MyEventsFile);
    LogF("%d Calculator Code presets have been loaded and are available for use", PresetCount);
}

void InitSubsystemLocks() {
    // The write-overlay lock, LuaSoundTableLock and the calibration lock belong
    // to parts of the program that create them with their own state.
    StartPluginHost();
}

}  // namespace

int StartModeFromArgument(const wchar_t* argument) {
    if (!argument) return 0;
    char narrow[16] = "";
    if (!WideCharToMultiByte(CP_ACP, 0, argument, -1, narrow, sizeof narrow, nullptr, nullptr)) return 0;
    if (strcmp(narrow, "-auto2") == 0) return 2;
    if (strcmp(narrow, "-auto") == 0) return 1;
    return 0;
}

int StartModeFromCommandLine(const wchar_t* commandLine) {
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(commandLine, &count);
    if (!args) return 0;
    // args[0] is the program itself; the first argument follows it.
    int mode = count > 1 ? StartModeFromArgument(args[1]) : 0;
    LocalFree(args);
    return mode;
}

void FormatNewVersion(int release, char* text, size_t size) {
    if (release > ProgramRelease)
        snprintf(text, size, "%d.%d.%d", release / 1000, (release / 100) % 10, release % 100);
    else if (size)
        text[0] = 0;
}

int WasmModuleInstalled() {
    char folder[MAX_PATH], path[MAX_PATH];
    if (!FindFsPath(folder, sizeof folder)) return 0;
    snprintf(path, sizeof path, "%sCommunity\\tavrix-lvar-module\\layout.json", folder);
    return FileExists(path) ? 1 : 0;
}

void StartUp() {
    // 1. The banner opens the log; it waits in the buffer until the file exists.
    AppendLogF("********* TAVRIX7, Version %s *********\r\n", ProgramVersionText);

    FormatNewVersion(GetLatestRelease(), NewVersionText, sizeof NewVersionText);

    StartTick = GetTickCount();
    UpdateTickOffsets();
    srand(static_cast<unsigned>(time(nullptr)));

    GetModuleFileNameA(nullptr, ModulePath, MAX_PATH);
    SetupFilePaths(ModulePath);

    if (NewVersionText[0]) {
        if (OpenOnStart != -1) OpenOnStart = 1;
        if (MessageBoxA(nullptr, "A new version of TAVRIX7 is available - would you like to download it now?",
                        "New Version Available", MB_YESNO | MB_ICONQUESTION) == IDYES)
            UpdateResult = DownloadAndInstallUpdate();
        else
            AppendLogF("**** New version available: version %s is available ****\r\n", NewVersionText);
    }

    ProgramFolderFile(WebSocketServerPath, sizeof WebSocketServerPath, "Utils\\TAVRIXWebSocketServer.exe");
    if (FileExists(WebSocketServerPath)) {
        AppendLogF("WebSocket server found: %s\r\n", WebSocketServerPath);
        WebSocketServerFound = true;
        ReadSwitch("WebSocketServerAutoStart", WebSocketServerAutoStart);
    }

    ReadStartupSwitches();
    ReadConsoleAndLogPath();
    StartNewLogFile(2);
    InitSubsystemLocks();
    ReadSystemInfo();
    BuildSlopeCurves(0, 0, nullptr);
    PokeOffset<uint16_t>(0x330C, PeekOffset<uint16_t>(0x330C) | 2);
    RegisterIpcMessages();
    FindMessageFilterFunctions();
    ReadGeneralLists();
    BuildControlsList();
    PrepareSoundPlayer();
    StartVriDevices();
    WriteLogLine("-------------------------------------------------------------------");
    ReadLogOptions();
    LoadPresets();
}

namespace {

void LogWindowsProduct(const RTL_OSVERSIONINFOEXW& v, const char* versionLine) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows NT\\CurrentVersion\\", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return;
    char product[129] = "", build[17] = "--", release[17] = "--";
    DWORD size = 128;
    bool haveProduct = RegQueryValueExA(key, "ProductName", nullptr, nullptr, reinterpret_cast<BYTE*>(product), &size) ==
                       ERROR_SUCCESS;
    size = 16;
    if (RegQueryValueExA(key, "CurrentBuild", nullptr, nullptr, reinterpret_cast<BYTE*>(build), &size) != ERROR_SUCCESS)
        strcpy(build, "--");
    size = 16;
    bool haveRelease =
        RegQueryValueExA(key, "ReleaseId", nullptr, nullptr, reinterpret_cast<BYTE*>(release), &size) == ERROR_SUCCESS;
    RegCloseKey(key);
    product[128] = build[16] = release[16] = 0;
    if (!haveProduct) {
        AppendLogText(versionLine);
        return;
    }
    int major = static_cast<int>(v.dwMajorVersion), minor = static_cast<int>(v.dwMinorVersion);
    bool sp = v.wServicePackMajor || v.wServicePackMinor;
    if (sp && haveRelease)
        AppendLogF("%s 64 Bit with SP %d.%d reported as Build %s, Release ID: %s (OS %d.%d)\r\n", product,
                   v.wServicePackMajor, v.wServicePackMinor, build, release, major, minor);
    else if (sp)
        AppendLogF("%s 64 Bit with SP %d.%d reported as Build %s (OS %d.%d)\r\n", product, v.wServicePackMajor,
                   v.wServicePackMinor, build, major, minor);
    else if (haveRelease)
        AppendLogF("%s 64 Bit reported as Build %s, Release ID: %s (OS %d.%d)\r\n", product, build, release, major,
                   minor);
    else
        AppendLogF("%s 64 Bit reported as Build %s (OS %d.%d)\r\n", product, build, major, minor);
    if ((major == 10 && atoi(build) >= 22000) || major > 10) {
        AppendLogText("Windows 11 detected - setting DisableMSFSMonitor to 'Enum'\r\n");
        SimSearchByEnum = true;
    }
}

void LogPrivilegeLevel() {
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID admins = nullptr;
    if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                  &admins)) {
        AppendLogText("Cannot determine privilege level (error with AllocateAndInitializeSid)\r\n");
        return;
    }
    BOOL member = FALSE;
    if (!CheckTokenMembership(nullptr, admins, &member))
        AppendLogText("Cannot determine privilege level (error with CheckTokenMembership)\r\n");
    else
        AppendLogText(member ? "TAVRIX is running with elevated privileges\r\n"
                             : "TAVRIX is running with standard privileges\r\n");
    FreeSid(admins);
}

int WindowsKindOf(DWORD major, DWORD minor) {
    if (major == 10) return 5;
    if (major != 6) return 0;
    static const int Kinds[] = {1, 2, 3, 4};
    return minor < 4 ? Kinds[minor] : 0;
}

}  // namespace

void ReadSystemInfo() {
    RTL_OSVERSIONINFOEXW v{};
    v.dwOSVersionInfoSize = sizeof v;  // 284: the extended form
    using RtlGetVersionFn = LONG(WINAPI*)(RTL_OSVERSIONINFOEXW*);
    if (HMODULE ntdll = GetModuleHandleA("ntdll.dll")) {
        auto fn = reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
        if (fn) fn(&v);
    }
    char versionLine[96];
    snprintf(versionLine, sizeof versionLine, "Windows version reported as %lu.%lu.?.%lu\r\n", v.dwMajorVersion,
             v.dwMinorVersion, v.dwBuildNumber);
    WindowsKind = WindowsKindOf(v.dwMajorVersion, v.dwMinorVersion);
    LogWindowsProduct(v, versionLine);
    LogPrivilegeLevel();
    AppendLogF("Reading options from \"%s\"\r\n", IniFilePath);

    char value[255];
    if (GeneralValue("ThreadAffinityMask", value, sizeof value))
        ThreadAffinityMask = static_cast<uint32_t>(ParseParamValue(value));
    if (GeneralValue("LuaAffinityMask", value, sizeof value))
        LuaAffinityMask = static_cast<uint32_t>(ParseParamValue(value));
    if (GeneralValue("UseSimConnection", value, sizeof value)) UseSimConnection = atoi(value);
    // Both are stored as "x" and hexadecimal digits; decimal is read too.
    if (GeneralValue("LogCustom", value, sizeof value)) {
        LogOptions |= (static_cast<uint64_t>(static_cast<uint32_t>(ParseParamValue(value))) & 0x0FFFFFFF) << 4;
        LogCustomFlag = true;
    }
    if (GeneralValue("TestOptions", value, sizeof value))
        LogOptions |= (static_cast<uint64_t>(static_cast<uint32_t>(ParseParamValue(value))) & 0x0FFFFFFF) << 32;
}

int RunTavrix(HINSTANCE instance, int showCommand) {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, "Local\\TAVRIX7");
    if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
        MessageBoxA(nullptr, "There is a copy of TAVRIX7 already running.\r\nThis process will now exit.",
                    "TAVRIX7 already running", MB_ICONSTOP);
        if (HWND running = FindWindowA("FS98MAIN", nullptr)) {
            ShowWindow(running, SW_SHOW);
            SetForegroundWindow(running);
        }
        return 0;
    }
    if (FindWindowA("FS98MAIN", nullptr)) {
        MessageBoxA(nullptr,
                    "Cannot run TAVRIX7 as another incompatible product is running (either Mirelan, P3D or FSX).\r\n"
                    "This process will now exit.",
                    "Incompatible Application already running", MB_ICONSTOP);
        return 0;
    }
    StartMode = StartModeFromCommandLine(GetCommandLineW());

    // IniCacheLock and the log locks are created before WinMain runs (see log.cpp),
    // and so is the control send lock (see sim_connection.cpp).
    StartUp();

    LoadStringA(instance, ResTitle, ProgramTitle, sizeof ProgramTitle);
    LoadStringA(instance, ResClass, MainWindowClass, sizeof MainWindowClass);

    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = MainWindowProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(ResIcon));
    wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszMenuName = MAKEINTRESOURCEA(ResMenu);
    wc.lpszClassName = MainWindowClass;
    wc.hIconSm = static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(ResIcon), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    RegisterClassExA(&wc);

    if (!CreateMainWindow(instance, showCommand)) return 0;
    InstallMenuCheckHook();
    HACCEL accel = LoadAcceleratorsA(instance, MAKEINTRESOURCEA(ResAccel));

    ReadStartupOptions();
    LoadDriverDlls();
    if (!NoGFDEV) {
        char folder[MAX_PATH];
        ProgramFolderFile(folder, sizeof folder, "");
        LoadGoFlightDriver(folder, strlen(folder));
    }
    if (RunningOnClientPC) {
        AddWasmMenu();
        if (EnableWAPI) ModifyMenuA(GetMenu(MainWindowHandle), 40065, MF_BYCOMMAND | MF_STRING, 40065, "Disable");
    } else if (Lanvexenabled) {
        SetLanMenuText(MainWindowHandle, "Disable");
    }

    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (!TranslateAcceleratorA(msg.hwnd, accel, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    return static_cast<int>(msg.wParam);
}
