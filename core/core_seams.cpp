#include "core/core_seams.h"

#include <windows.h>

#include "core/addon_dlls.h"
#include "core/heartbeat.h"
#include "core/log.h"
#include "core/settings.h"

// The stop sequence as far as its parts exist: the heartbeat ends, the DLLs
// are stopped, the options are saved and the log is closed.
void Stop() {
    StopHeartbeat();
    UnloadDriverDlls();
    SaveOptions();
    CloseLogFile();
}
const char* CurrentProfileNameText() { return ""; }
int InputEventCount() { return 0; }
const char* ReleaseDownloadAddress() { return "https://tavrix.example/download/TAVRIX7.zip"; }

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
