// The 55 ms heartbeat and the per-frame regular actions: time offsets, the
// chain calls of the driver and add-on DLLs, and the small timers of the other
// features. GUI thread only; nothing here blocks.
#pragma once
#include <windows.h>
#include <cstdint>

// Slots of at least 45 ms, counted by RegularActions. The count only rises;
// SlotStarted tells the call of RegularActions that began a new slot, so work
// keyed to every 8th or 16th slot runs once per slot at any frame rate.
extern uint32_t SlotCounter;
extern bool SlotStarted;
extern int16_t RegularActionsCountdown;
extern int TicksWithoutFrame;

// Start-everything bookkeeping shared with the simulator link.
extern bool StartEverythingPending;
extern uint32_t StartEverythingCountdownStart;   // 0 when the countdown is not running
extern bool SimWasNotReady;
// The in-menu and in-dialog bits (the byte at 0x3365); 0 until simulator data flows.
uint8_t CheckReadyFlags();

// The timer procedure armed by the internal request window.
VOID CALLBACK TimerTickProc(HWND window, UINT message, UINT_PTR id, DWORD time);
void TimerTick();
// Once per simulator frame, and from the heartbeat when frames stop.
void RegularActions();
// Kills the heartbeat timer (the stop sequence).
void StopHeartbeat();
