// The added controls that act on buttons and keys: button flags, which the "F"
// conditions of compound assignments test, and key presses sent to the simulator.
#include "controls/added/added_handlers.h"
#include "controls/buttons/button_scan.h"
#include "controls/keys/key_codes.h"
#include "controls/keys/key_send.h"
#include "core/log.h"
#include "core/settings/options.h"
#include "offsets/ipc/ipc_windows.h"

void ButtonFlagControl(uint32_t number, int32_t parameter, int) {
    uint32_t p = static_cast<uint32_t>(parameter);
    uint32_t pc = (p >> 16) & 0xFF, joystick = (p >> 8) & 0x7F, button = p & 0xFF;
    if (joystick >= 300 || button >= 228) return;
    uint32_t group = button >= 196 ? 196 : button >= 164 ? 164 : button >= 132 ? 132 : 0;
    JoystickStateRecord* r = FindStateRecord(pc, group, false);
    if (!r) return;
    uint32_t bit = 1u << (button & 31);
    if (number == 1003) r->flags[joystick] |= bit;
    if (number == 1004) r->flags[joystick] &= ~bit;
    if (number == 1005) r->flags[joystick] ^= bit;
}

namespace {

// [General] SetForegroundOnKeySend, on the simulator's own PC only.
bool FocusAroundKeys() {
    return !RunningOnClientPC && SetForegroundOnKeySend == 1 && SimWindowHandle && IsWindow(SimWindowHandle);
}

// The keyboard focus belongs to a thread: the simulator's input state is
// shared while its window takes the foreground and the focus.
void GiveSimulatorTheFocus() {
    DWORD simThread = GetWindowThreadProcessId(SimWindowHandle, nullptr), self = GetCurrentThreadId();
    bool attached = simThread && simThread != self && AttachThreadInput(self, simThread, TRUE);
    SetForegroundWindow(SimWindowHandle);
    SetFocus(SimWindowHandle);
    if (attached) AttachThreadInput(self, simThread, FALSE);
}

// Lets the window's own process take the foreground too, then gives it.
void BringToFront(HWND window) {
    DWORD pid = 0;
    if (GetWindowThreadProcessId(window, &pid)) AllowSetForegroundWindow(pid);
    SetForegroundWindow(window);
}

// The simulator's window may take the foreground back as its activation
// arrives late from the window system: give it again until it has held
// for 300 ms (bounded).
void GiveBackFocus(HWND window) {
    BringToFront(window);
    DWORD start = GetTickCount(), held = start;
    while (GetTickCount() - held < 300 && GetTickCount() - start < 2000) {
        Sleep(20);
        if (GetForegroundWindow() == window) continue;
        if (GetForegroundWindow() == SimWindowHandle) BringToFront(window);
        held = GetTickCount();
    }
}

// The "ScanButtons" thread sends the queue; a press-and-release is released
// 100 ms after its press. Waits, bounded, until both have gone, and then a
// little longer for the simulator to take them before the focus moves away.
void WaitForKeysSent() {
    DWORD start = GetTickCount();
    while ((KeyQueueCount() > 0 || KeyReleasePending()) && GetTickCount() - start < 3000) {
        ReleasePendingKey();
        Sleep(10);
    }
    Sleep(100);
}

}  // namespace

void KeyPressControl(uint32_t number, int32_t parameter, int) {
    // A virtual key and 256 x a shift number, whose 512 stands for the Windows key here.
    uint32_t p = static_cast<uint32_t>(parameter);
    uint32_t shift = p >> 8;
    uint32_t code = (p & 0xFF) | ShiftNumberToKeyBits(shift & 0x1F7) | ((shift & 512) ? KeyLeftWin : 0);
    static const int Actions[] = {-1, 0, 1};
    if (!FocusAroundKeys()) return SendKeyToFS(code, Actions[number - 1070]);
    HWND before = GetForegroundWindow();
    GiveSimulatorTheFocus();
    SendKeyToFS(code, Actions[number - 1070]);
    WaitForKeysSent();
    if (before && before != SimWindowHandle && IsWindow(before)) GiveBackFocus(before);
    if (LogOn(62))
        LogF("Key press: focus given back to %p, foreground now %p", static_cast<void*>(before),
             static_cast<void*>(GetForegroundWindow()));
}
