// Corvane, the LAN server: remote PCs read offset areas (sent as changed
// bytes), write offsets, receive the display text and extra data over TCP and
// UDP. Its window "REVI98duz" runs on the GUI thread or on its own thread.
#pragma once
#include <windows.h>
#include <cstdint>

// Window messages of "REVI98duz".
constexpr UINT WM_LAN_ACCEPT = 1124;       // WSA_ACCEPT
constexpr UINT WM_LAN_READ = 1125;         // WSA_READ
constexpr UINT WM_MYSEND = 1127;
constexpr UINT WM_SENDKEY = 1154;
constexpr UINT WM_RESTARTSERVICE = 1156;
constexpr UINT WM_MYTIMER2 = 1157;
constexpr UINT WM_EXTRADATA = 1158;
constexpr UINT WM_LANTIMER = 1227;
constexpr const char* LanWindowClass = "REVI98duz";

extern HWND LanWindowHandle;       // null while the window does not exist

bool LanServerRunning();
void StartLanServer();
// wait: the program's stop (pauses between closing requests, may power off).
void StopLanServer(int wait);
void KickLanSendCycle();
// Appends the LAN status to the main window's title; returns the serving flag.
int UpdateLanStatusTitle(int force);
// Whether the core should refresh the title on its tick, and whether the
// service is paused (stopped by hot key or in its start delay).
bool LanTitleUpdatesOn();
bool LanServicePaused();
// The core's LAN periods (ms, 0 off) for WM_LANTIMER 1404, 1405 and 1406.
extern uint32_t LanTimerPeriods[3];
// Set by [Corvane] AutoUpdateTime (the frame link keeps its interval) and by
// ThreadForNetwork (the interval is halved).
extern bool LanFixedInterval;
extern bool LanHalveInterval;
// The core's 55 ms tick and the ready-flags check (byte at 0x3365).
void LanHeartbeatTick();
void LanMenuNotice(uint8_t readyByte);
// Powers the PC off at the end of a stop after a shutdown request; tests
// replace it.
extern void (*LanPowerOff)();
// Where the broadcast entry's blocks go: the limited broadcast address (IPv4,
// network order) on the server's port (0); tests point it at a loopback client.
extern uint32_t LanBroadcastAddress;
extern uint16_t LanBroadcastPort;
// Special-offset row 0x8480: once a program has used the second message area,
// clients reading the first one (0x3380) are sent the second one's bytes.
void LanMessageAreaWrite(uint32_t offset, uint32_t size);
