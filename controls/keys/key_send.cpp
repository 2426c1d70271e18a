#include "controls/keys/key_send.h"

#include <windows.h>

#include "controls/keys/key_codes.h"
#include "core/log.h"
#include "core/timers/ticks.h"
#include "offsets/ipc/ipc_windows.h"
#include "offsets/simlink/sim_connection.h"

bool KeyboardFocus = true;
bool KeyAltFlag;
bool KeyShiftSent;

namespace {

struct QueuedKey {
    INPUT input;
    uint8_t modifierClass;
};

// The queue is shared with the sender thread; everything else is GUI-thread state.
struct KeyLock {
    CRITICAL_SECTION cs;
    KeyLock() { InitializeCriticalSection(&cs); }
} KeyBufferLock;

QueuedKey KeyQueue[KeyQueueSize];
int KeyCount;
uint32_t LastSendTick;
int SendRefusals;              // SendInput refusals of the batch at the front
constexpr int MaxSendRefusals = 5;

uint32_t ModifierState;        // classes we hold down
uint32_t PendingRelease;       // a press-and-release waiting for its release
uint32_t PendingTick;
uint32_t LastPressCode;
uint32_t LastReleaseCheck;

void QueueModifiers(uint32_t keyCode, bool down) {
    // Down in table order; up in the order Apps, Windows, Tab, Alts, Ctrls, Shifts.
    static const int UpOrder[] = {7, 8, 6, 4, 5, 2, 3, 0, 1};
    for (int i = 0; i < 9; i++) {
        const ModifierRow& m = ModifierRows[down ? i : UpOrder[i]];
        if (!(keyCode & m.keyCode)) continue;
        QueueKeyEvent(down ? WM_KEYDOWN : WM_KEYUP, m.vk, m.modifierClass);
        if (m.modifierClass == 4) KeyShiftSent = down;
        if (m.modifierClass == 1 && down) KeyAltFlag = true;
    }
}

// The simulator's thread takes the events from the input it shares with us
// only when it next looks for messages. Giving the foreground back before
// that clears its focus first, and the events are then dropped (a loaded or
// busy simulator loses keys). So the focus taken for a run of keys is held
// until no key has gone for HoldMs, and each batch waits, bounded, until its
// last event changed the shared key state, which happens as it is taken.
// Sharing the input again would clear that state: the sharing is held too.
constexpr DWORD TakeWaitMs = 1000;
constexpr DWORD HoldMs = 250;

struct FocusHold {
    bool held;
    HWND previous;      // the foreground window to give back
    DWORD simThread;    // the simulator's thread whose input we share
    uint32_t lastSend;
} Hold;                 // "ScanButtons" thread only

void WaitUntilTaken(const KEYBDINPUT& last) {
    // The input's key state holds the generic modifier, not its side.
    static const uint8_t Generic[6] = {VK_SHIFT, VK_SHIFT, VK_CONTROL, VK_CONTROL, VK_MENU, VK_MENU};
    int vk = last.wVk >= VK_LSHIFT && last.wVk <= VK_RMENU ? Generic[last.wVk - VK_LSHIFT] : last.wVk;
    bool down = !(last.dwFlags & KEYEVENTF_KEYUP);
    DWORD start = GetTickCount();
    while (((GetKeyState(vk) & 0x8000) != 0) != down && GetTickCount() - start < TakeWaitMs) Sleep(1);
}

void GiveBackFocus() {
    if (!Hold.held) return;
    if (Hold.previous) SetForegroundWindow(Hold.previous);
    AttachThreadInput(GetCurrentThreadId(), Hold.simThread, FALSE);
    Hold = {};
}

// Step 5 of a send: the simulator's window gets the focus and the foreground.
// True while the focus is held for later batches.
bool TakeFocus() {
    if (!KeyboardFocus || !SimWindowHandle || !IsWindow(SimWindowHandle)) {
        GiveBackFocus();
        return false;
    }
    DWORD simThread = GetWindowThreadProcessId(SimWindowHandle, nullptr), self = GetCurrentThreadId();
    if (Hold.held && Hold.simThread != simThread) GiveBackFocus();
    HWND previous = GetForegroundWindow();
    if (Hold.held) {
        if (previous != SimWindowHandle) SetForegroundWindow(SimWindowHandle);   // taken from us meanwhile
        return true;
    }
    if (previous == SimWindowHandle && GetFocus() == SimWindowHandle) return false;
    // The keyboard focus belongs to a thread: share the simulator's input state to set it.
    bool attached = simThread && simThread != self && AttachThreadInput(self, simThread, TRUE);
    SetForegroundWindow(SimWindowHandle);
    SetFocus(SimWindowHandle);
    if (attached) Hold = {true, previous != SimWindowHandle ? previous : nullptr, simThread, 0};
    return attached;
}

const char* ModifierLabel(uint32_t vk) {
    const ModifierRow* m = ModifierForKey(vk);
    return m ? m->label : "";
}

}  // namespace

void SendKeyToFS(uint32_t keyCode, int action) {
    uint32_t asPassed = keyCode;
    if (action <= 0 && PendingRelease) {
        if (keyCode != LastPressCode)
            SendKeyToFS(PendingRelease, 1);
        else
            keyCode &= 0x8000FFFF;   // the modifiers are still down: press the key again
    }
    PendingRelease = 0;
    LastPressCode = action > 0 ? 0 : asPassed;
    if (LogOn(62))
        LogF("SendKeyToFS(%08X=[%s], %s) ctr=%d", asPassed, KeyCodeName(asPassed), action > 0 ? "KEYUP" : "KEYDOWN",
             KeyQueueCount());
    if (action <= 0) QueueModifiers(keyCode, true);
    QueueKeyEvent(action > 0 ? WM_KEYUP : WM_KEYDOWN, keyCode & 0xFFFF, 0);
    if (action == 0) return;
    if (action < 0) {
        if (!KeyAltFlag) {
            // The release follows from the button scan, about 100 ms later. The
            // code as passed is kept, so that its modifiers are released too.
            PendingRelease = asPassed;
            PendingTick = UpdateTickOffsets();
            return;
        }
        QueueKeyEvent(WM_KEYUP, keyCode & 0xFFFF, 0);
    }
    QueueModifiers(asPassed, false);
}

void QueueKeyEvent(uint32_t message, uint32_t vk, uint32_t modifierClass) {
    if (!SimConnectReady) return;
    bool up = message == WM_KEYUP;
    if (modifierClass) {
        if (!up) {
            if ((ModifierState & modifierClass) == modifierClass) return;
            ModifierState |= modifierClass;
        } else {
            if (!(ModifierState & modifierClass)) return;
            ModifierState &= ~modifierClass;
        }
    }
    if (vk == 0 || vk > 255) return;
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = static_cast<WORD>(vk == 135 ? VK_RETURN : vk);   // 135 is the numeric-pad Enter
    UINT scan = vk == 135 ? 0xE01C : MapVirtualKeyA(vk, 4 /* MAPVK_VK_TO_VSC_EX */);
    in.ki.wScan = static_cast<WORD>(scan & 0xFF);
    if (KeyIsExtended(vk) || (scan & 0xFF00) == 0xE000) in.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
    if (up) in.ki.dwFlags |= KEYEVENTF_KEYUP;
    EnterCriticalSection(&KeyBufferLock.cs);
    if (KeyCount < KeyQueueSize) KeyQueue[KeyCount++] = {in, static_cast<uint8_t>(modifierClass)};
    LeaveCriticalSection(&KeyBufferLock.cs);
}

bool SendingKeysNow() { return KeyShiftSent; }

int KeyQueueCount() {
    EnterCriticalSection(&KeyBufferLock.cs);
    int n = KeyCount;
    LeaveCriticalSection(&KeyBufferLock.cs);
    return n;
}

void ResetKeySending() {
    EnterCriticalSection(&KeyBufferLock.cs);
    KeyCount = 0;
    SendRefusals = 0;
    LeaveCriticalSection(&KeyBufferLock.cs);
    ModifierState = PendingRelease = LastPressCode = 0;
    KeyAltFlag = KeyShiftSent = false;
}

void SendKeyBuffer() {
    if (KeyQueueCount() == 0) {
        if (Hold.held && UpdateTickOffsets() - Hold.lastSend >= HoldMs) GiveBackFocus();
        return;
    }
    uint32_t now = UpdateTickOffsets();
    if (now - LastSendTick < 10) return;
    QueuedKey batch[KeyQueueSize];
    int n = 0;
    EnterCriticalSection(&KeyBufferLock.cs);
    if (KeyCount && KeyQueue[0].modifierClass == 0)
        batch[n++] = KeyQueue[0];
    else
        while (n < KeyCount && KeyQueue[n].modifierClass) batch[n] = KeyQueue[n], n++;
    int queued = KeyCount;
    LeaveCriticalSection(&KeyBufferLock.cs);
    if (n == 0) return;
    bool logKeys = LogOn(62);
    for (int i = 0; logKeys && i < n; i++) {
        const KEYBDINPUT& k = batch[i].input.ki;
        LogF("Sending WM_KEY%s, Key=%d%s (Scan code %d), Ctr=%d", (k.dwFlags & KEYEVENTF_KEYUP) ? "UP" : "DOWN", k.wVk,
             ModifierLabel(k.wVk), k.wScan, queued);
    }
    bool held = TakeFocus();
    if (batch[0].modifierClass == 0 && (batch[0].input.ki.dwFlags & KEYEVENTF_KEYUP)) Sleep(10);
    INPUT inputs[KeyQueueSize];
    for (int i = 0; i < n; i++) inputs[i] = batch[i].input;
    int sent = static_cast<int>(SendInput(static_cast<UINT>(n), inputs, sizeof(INPUT)));
    if (held && sent > 0) {
        WaitUntilTaken(inputs[sent - 1].ki);
        now = UpdateTickOffsets();   // the next batch keeps its distance from this one as taken
        Hold.lastSend = now;
    }
    EnterCriticalSection(&KeyBufferLock.cs);
    if (sent < n) {
        if (logKeys) LogF("... but SendInput() failed, sent %d events!", sent);
        // A refused batch is tried again a few times, then dropped, so that
        // one key the system will not take cannot hold back every later one.
        if (sent == 0 && ++SendRefusals < MaxSendRefusals) {
            LeaveCriticalSection(&KeyBufferLock.cs);
            return;
        }
        if (sent == 0) {
            LogF("*** SendInput() refused %d key events %d times: dropped", n, SendRefusals);
            sent = n;
        }
    }
    SendRefusals = 0;
    if (sent > KeyCount) sent = KeyCount;
    memmove(KeyQueue, KeyQueue + sent, static_cast<size_t>(KeyCount - sent) * sizeof(QueuedKey));
    KeyCount -= sent;
    LastSendTick = now;
    LeaveCriticalSection(&KeyBufferLock.cs);
}

void ReleasePendingKey() {
    if (!PendingRelease) return;
    uint32_t now = UpdateTickOffsets();
    if (now - LastReleaseCheck < 10) return;
    LastReleaseCheck = now;
    if (now - PendingTick > 100) SendKeyToFS(PendingRelease, 1);
}

bool KeyReleasePending() { return PendingRelease != 0; }

void ReleaseKeyFocus() { GiveBackFocus(); }
