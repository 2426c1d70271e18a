// The program's connections to the simulator: the main one and the optional
// AI traffic one. Opening, the watchdog that waits for the OPEN reply and the
// first data, registering events, data definitions and controls once open,
// reconnecting, and closing. All of it runs on the GUI thread; other threads
// only transmit, under the send lock.
#pragma once
#include <windows.h>
#include <cstdint>

#include "simconnect/simconnect.h"

// Messages of the "TAVRIX7.SimConnect" window.
constexpr UINT WM_SIMDATAREADY = 0x400;     // main connection has messages
constexpr UINT WM_SIMAIDATAREADY = 0x512;   // AI connection has messages
constexpr UINT_PTR SimConnectWatchdogTimer = 0xDEADBEEF;

// Data definitions of the program besides the SimVar table's 1-24.
constexpr DWORD UserObjectDefinition = 0xDEAFDEAF;       // "IS USER SIM"
constexpr DWORD AiTrafficDefinition = 0xFADEFADE;
constexpr DWORD AiTrafficDefinition2 = 0xDEADBEEF;
constexpr DWORD InitialPositionDefinition = 51882;
constexpr DWORD UserAircraftRequest = 0xFFFFFFFF;        // request -1

extern HANDLE SimConnectHandle;      // 0 when closed
extern HANDLE AiSimConnectHandle;    // 0 when closed or not used
extern HWND SimConnectWindow;
extern volatile bool SimConnectReady;   // open and registered; senders check it
extern bool fOpenDone;               // the OPEN reply arrived
extern bool ftmSimStart;             // no SimStart event seen yet
extern int fStartNow;                // [General] StartImmediately; the OPEN reply makes -1 into 1
extern bool myftm;                   // the user aircraft's object id is still to come
extern bool readyToStart;            // the loaded flight is not the main menu
extern bool mainftmStart;            // "Starting everything now" still to come
extern int RunInitialStallTime;      // run-time copy of [General] InitialStallTime
extern int StallCountdown;           // seconds left for the data-stall check
extern uint32_t UserAircraftRequestTick, LastEventTick, AiScanTick;
extern bool SimConnectEnding;        // SimConnectEnd is closing the connections
// The in-stop flag is InStopSequence (offsets/ipc/ipc_windows.h).
extern int32_t DefinitionRowCount[25];
extern uint32_t UserObjectId;
extern int SimVersion;               // 2020 or 2024 once the OPEN reply told; 0 before
extern int OpenCount;                // OPEN replies this run

// The send lock: held around every transmission and around closing a
// connection, so no thread sends on a handle being closed.
void LockSimSend();
void UnlockSimSend();
struct SimSendLock {
    SimSendLock() { LockSimSend(); }
    ~SimSendLock() { UnlockSimSend(); }
};

// Priority given to notification group 1, 2, 3 or 5 (0 when the group got no member).
uint32_t NotificationGroupPriority(int group);
// Request period of SimVar definition 1-24 (some are sped up once connected).
uint32_t DefinitionPeriod(uint32_t definition);

// Send ids of a control's registration, to explain the simulator's exceptions.
struct ControlSendIds {
    uint32_t map, group1, group2;
};
// The registration a send id belongs to, and its control number; null when none.
const ControlSendIds* FindControlSendIds(uint32_t sendId, uint32_t* control);

// 1 when the open call succeeded. createWindow: make the window first when needed.
bool SimConnectStart(int createWindow);
bool OpenAiConnection();
void CloseAiConnection();
// ObjectAdded and ObjectRemoved, on the AI connection when it is used, else on the main one.
void SubscribeAiObjectEvents();
LRESULT CALLBACK SimConnectWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void InitialiseSimC(int forSimStart);
int ReSimConnect(const char* reason);
void SimConnectEnd();
void RedoAxisMasking();
bool SimConnectConnected();          // a main connection is open
void KillSimConnectWatchdog();
void ArmSimConnectWatchdog();
// The OPEN reply (kind 2), given by the dispatcher.
void HandleOpenReply(const SIMCONNECT_RECV_OPEN& open);
// Asks for the user aircraft's object id (request -1).
void RequestUserAircraftId();
