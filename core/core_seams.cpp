#include "core/core_seams.h"

#include <windows.h>

#include "core/log.h"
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

void Stop() { CloseLogFile(); }
void SimConnectEnd() {}
const char* CurrentProfileNameText() { return ""; }
int InputEventCount() { return 0; }
const char* ReleaseDownloadAddress() { return "https://tavrix.example/download/TAVRIX7.zip"; }
