#include "offsets/sim_connection.h"

#include "core/log.h"

HANDLE SimConnectHandle;
HANDLE AiSimConnectHandle;
HWND SimConnectWindow;
volatile bool SimConnectReady;
bool fOpenDone;
bool ftmSimStart = true;
int fStartNow = -1;
bool myftm = true;
bool readyToStart;
bool mainftmStart = true;
int RunInitialStallTime = 20;
int StallCountdown = 30;
uint32_t UserAircraftRequestTick, LastEventTick, AiScanTick;
bool SimConnectEnding;
int32_t DefinitionRowCount[25];
uint32_t UserObjectId;
int SimVersion;
int OpenCount;

void LockSimSend() {}
void UnlockSimSend() {}
uint32_t NotificationGroupPriority(int) { return 0; }
bool SimConnectStart(int) {
    WriteLogLine("SimConnectStart: the simulator link is not available in this build");
    return false;
}
bool OpenAiConnection() { return false; }
LRESULT CALLBACK SimConnectWindowProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }
void InitialiseSimC(int) {}
int ReSimConnect(const char*) { return 1; }
void SimConnectEnd() {}
void RedoAxisMasking() {}
bool SimConnectConnected() { return false; }
bool MainConnectionOpen() { return false; }
void KillSimConnectWatchdog() {}
void ArmSimConnectWatchdog() {}
void HandleOpenReply(const SIMCONNECT_RECV_OPEN&) {}
void RequestUserAircraftId() {}
