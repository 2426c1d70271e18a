// The two message-only windows of the GUI thread: "AVRXMAIN", the IPC server
// window that outside programs find by name (and the default procedure of the
// main window), and "AVRXinternal", which runs the numbered requests that other
// threads send or post so that their work happens on the GUI thread.
#pragma once
#include <windows.h>
#include <cstdint>

// Requests of "AVRXinternal".
constexpr UINT WM_SIMMENU = 0x403;
constexpr UINT WM_PROCESSREQUEST64 = 0x47F;
constexpr UINT WM_PRESENCECHECK = 0x480;
constexpr UINT WM_PROCESSREQUEST64B = 0x482;
constexpr UINT WM_JOYVALUES = 0x4CC;
constexpr UINT WM_SCANBUTTONS = 0x4CD;
constexpr UINT WM_SENDCONTROL = 0x503;
constexpr UINT WM_SHOWMESSAGE = 0x504;
constexpr UINT WM_OFFSETSWRITTEN = 0x505;
constexpr UINT WM_LUADISPLAY = 0x506;
constexpr UINT WM_SIMTEXT = 0x508;
constexpr UINT WM_RESIMCONNECT = 0x509;
constexpr UINT WM_LVARGET = 0x50A;
constexpr UINT WM_LVARSET = 0x50B;
constexpr UINT WM_LVARNAME = 0x50C;
constexpr UINT WM_LVARID = 0x50D;
constexpr UINT WM_RESCANTRAFFIC = 0x511;
constexpr UINT WM_LVARCREATE = 0x514;
constexpr UINT WM_OPENEXTWINDOW = 0x516;
constexpr UINT WM_HVARACTIVATE = 0x517;
constexpr UINT WM_AUTOSAVENOW = 0x518;
constexpr UINT WM_WASMRELOAD = 0x519;
constexpr UINT WM_GETINPUTEVENT = 0x51A;
constexpr UINT WM_RESCANJOYSTICKS = 0x51B;
constexpr UINT WM_SENDCONTROL2 = 0x51C;
constexpr UINT WM_LVARSETBYID = 0x51D;
constexpr UINT WM_LUATIMER = 0x52F;   // plug-in timers: set and killed on this thread
constexpr UINT WM_LVARSRECEIVED = 0x530;   // the WASM client's lists are in: the GUI thread's steps

// Messages of "AVRXMAIN" (and so of "FS98MAIN").
constexpr UINT WM_AXISCONTROLRAW = 0x4C9;
constexpr UINT WM_AXISCONTROL = 0x4CA;
constexpr UINT WM_CONTROL = 0x4CE;
constexpr UINT WM_PLAYSOUND = 0x50E;

// What WM_PRESENCECHECK answers, so that callers recognise the program.
constexpr LRESULT PresenceValue = 0x54565837;   // "7XVT"

extern HWND IpcWindowHandle;
extern HWND InternalWindowHandle;
extern UINT_PTR HeartbeatTimerId;
// Set while the program stops: "AVRXinternal" then answers every message with 0.
extern bool InStopSequence;

// The options-dialog switch that lets the focus keeper move the simulator's
// text window (to [General] NewInterceptTextMenuPos).
extern bool MoveSimTextWindow;
extern HWND SimWindowHandle;   // the simulator's main window, null until found

// Registers both classes and creates both windows; false when either fails.
bool CreateIpcWindows(HINSTANCE instance);
LRESULT CALLBACK IpcWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK InternalWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Posting helpers for the requests that carry a buffer: each posts a private
// copy, so the sender may free its own at once. The window serves and frees
// only copies made here; any other pointer in such a message is ignored.
bool PostSimMenuRequest(const void* data, uint32_t size);
bool PostLuaDisplayRequest(const char* text, uint32_t display);
bool PostSimTextRequest(const char* text, int32_t mode);
// The sending twins: they return once the GUI thread has acted on the copy.
bool SendSimMenuRequest(const void* data, uint32_t size);
bool SendLuaDisplayRequest(const char* text, uint32_t display);

// The prompt text as sent to the simulator: at most 1023 characters, CR LF
// becomes LF, a lone CR becomes LF. Returns the length; a blank result of
// fewer than 3 characters is emptied.
int FoldPromptText(const char* text, char out[1024]);
