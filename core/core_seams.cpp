#include "core/core_seams.h"

#include <windows.h>

#include "core/addon_dlls.h"
#include "core/heartbeat.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/splash.h"

namespace {

UINT_PTR SplashTimerId;

VOID CALLBACK FirstSearchTick(HWND, UINT, UINT_PTR, DWORD) {
    KillTimer(nullptr, SplashTimerId);
    SplashTimerId = 0;
    HideSplashWindow();
}

}  // namespace

void ArmSimSearchTimer(uint32_t ms) {
    if (!SplashTimerId) SplashTimerId = SetTimer(nullptr, 0, ms, FirstSearchTick);
}

// The stop sequence as far as its parts exist: the heartbeat ends, the DLLs
// are stopped, the options are saved and the log is closed.
void Stop() {
    StopHeartbeat();
    UnloadDriverDlls();
    SaveOptions();
    CloseLogFile();
}
void SimConnectEnd() {}
const char* CurrentProfileNameText() { return ""; }
int InputEventCount() { return 0; }
const char* ReleaseDownloadAddress() { return "https://tavrix.example/download/TAVRIX7.zip"; }

bool SimConnectConnected() { return false; }
bool SimConnectStart(int) {
    WriteLogLine("SimConnectStart: the simulator link is not available in this build");
    return false;
}
void ArmConnectTimer(uint32_t) {}
void SetWapiLoggerLevel(int) {}
void StartWapiClient(const char*) {}
void StopWapiClient() {}
void SetLanServerRunning(bool) {}
bool LanServerRunning() { return false; }
void SavePreviousFlightNow() {
    if (LogOn(6)) WriteLogLine("Autosave: *** \"Previous Flight\" not saved ***");
}
void ResetDisplayWindowPlacement() {}
void InputEventLine(int, bool, char* line, size_t size) {
    if (size) line[0] = 0;
}
