#include "core/stop.h"

#include <cstdio>

#include "controls/axes/axis_poll.h"
#include "controls/buttons/button_scan.h"
#include "controls/calibration/axis_output.h"
#include "controls/joysticks/joy_scan.h"
#include "controls/slope_curves.h"
#include "core/addon_dlls.h"
#include "core/timers/heartbeat.h"
#include "core/settings/ini_cache.h"
#include "core/log.h"
#include "core/window/main_window.h"
#include "core/settings/options.h"
#include "core/settings/settings.h"
#include "core/timers/sim_search.h"
#include "lua_host/plugins/plugin_host.h"
#include "lan_server/lan_server.h"
#include "offsets/simtext/sim_text.h"
#include "offsets/ipc/ipc_services.h"
#include "offsets/overlay/overlay.h"
#include "offsets/ipc/ipc_windows.h"
#include "offsets/simlink/sim_connection.h"
#include "wasm/client/wapi_start.h"
#include "wasm/macros/macro_files.h"
#include "wasm/stations/weather_stations.h"
#include "weather/requests/request_codes.h"
#include "devices/panels/vri_panels.h"
#include "devices/records/device_records.h"
#include "devices/gps_out/gps_out.h"
#include "devices/programs/ext_programs.h"
#include "devices/launcher/launcher.h"
#include "lua_host/sound/sound_player.h"

namespace {

bool LocksDeleted;

// Progress lines go out with LogOptions bit 0 only.
void Progress(const char* text) {
    if (LogOn(0)) WriteLogLine(text);
}

void KillTimers() {
    StopHeartbeat();
    if (SimSearchTimerId) KillTimer(nullptr, SimSearchTimerId);
    SimSearchTimerId = 0;
}

// A minimised window's rectangle is the icon's, not the one to restore.
void SaveWindowPosition() {
    if (!MainWindowHandle || IsIconic(MainWindowHandle)) return;
    RECT r;
    if (!GetWindowRect(MainWindowHandle, &r)) return;
    char text[64];
    snprintf(text, sizeof text, "%d,%d,%d,%d", static_cast<int>(r.left), static_cast<int>(r.top),
             static_cast<int>(r.right), static_cast<int>(r.bottom));
    EnterIniCacheLock();
    WriteIniKey("General", "Window", text, IniFilePath);
    WriteIniKey("General", nullptr, nullptr, IniFilePath);
    LeaveIniCacheLock();
}

// An option dialog open when Exit was chosen resumes after the main window is
// gone and still saves its settings through the cache: its lock is then left
// for the process end instead of being deleted under it.
void DeleteLocks() {
    if (LocksDeleted) return;
    LocksDeleted = true;
    // The write-overlay lock stays: client writes reach the IPC window until
    // the main window is gone, and the process end frees it.
    DeletePluginHostLocks();
    DeleteCalibrationLock();
    if (!fInOptions) DeleteIniCacheLock();
}

}  // namespace

bool EndWorkerThread(HANDLE thread, DWORD waitMs) {
    if (!thread) return true;
    bool ended = WaitForSingleObject(thread, waitMs) != WAIT_TIMEOUT;
    if (!ended) {
        // In the order a thread takes them: settings first, then the log.
        EnterIniCacheLock();
        EnterLogLock();
        TerminateThread(thread, 0);
        WaitForSingleObject(thread, 1000);
        LeaveLogLock();
        LeaveIniCacheLock();
    }
    CloseHandle(thread);
    return ended;
}

void TerminateWorkerThreads() {
    StopButtonScanning();
    StopAxisScanning();
}

void Stop() {
    InStopSequence = true;
    Progress("=== Stop called ...");
    SaveOptions();
    ClosePluginsAtStop();
    Progress("=== Closing external processes we started ...");
    CloseExtProgramsAtStop();
    CloseRunPrograms();
    Sleep(500);
    Progress("=== About to kill any Lua plug-ins still running ...");
    KillPluginsAtStop();
    Sleep(750);
    Progress("=== About to kill my timers ...");
    KillTimers();
    StopAllSounds(1);
    // Seam: the mouse-macro file, once its owner exists.
    Progress("=== Restoring window procs ...");
    Progress("=== Unloading libraries ...");
    UnloadDriverDlls();
    Progress("=== stopping other threads ...");
    if (GpsOutOpened) {
        Progress("=== ... GPSout ...");
        CloseGpsOutPorts(true);
    }
    Progress("=== ... Button scanning ...");
    StopButtonScanning();
    Progress("=== ... Axis scanning ...");
    StopAxisScanning();
    Progress("=== Releasing joystick devices ...");
    ReleaseJoystickDevices();
    Progress("=== Freeing macro memory");
    FreeMacroFiles();
    Progress("=== Removing any offset overrides");
    RemoveAllOverlays();
    if (LanServerRunning()) {
        Progress("=== Closing all Lanvex threads");
        StopLanServer(1);
        Sleep(250);
    }
    Progress("=== Clearing any displays left");
    ClearSimDisplays(1);
    FreeWeatherStationTable();
    FreeWeatherClientLists();
    SimConnectEnd();
    if (WasmClientPresent()) {
        // The client's thread ends before the log it writes to is closed.
        StopWapiClientAndWait(2000);   // bounded: a hung thread does not hold up the exit
        DisableWasmMenu();
    }
    Progress("=== Freeing button memory ...");
    FreeJoystickStateList();
    Progress("=== Closing my Windows ...");
    SaveWindowPosition();
    FreeSlopeBitmaps(0);
    Progress("=== Freeing FS libraries ...");
    Sleep(1000);
    Progress("=== Closing devices ...");
    StopVriDevices();
    CloseAllDevices();
    Progress("=== Closing the Log ... Bye Bye! ...");
    CloseLogFile();
    ConsoleLogWindow(-1);
    DeleteLocks();
    if (ForceTerminateTime > 0) {
        Sleep(static_cast<DWORD>(ForceTerminateTime));
        TerminateProcess(GetCurrentProcess(), 0);
    }
}
