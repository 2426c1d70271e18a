#include "offsets/keys/key_events.h"

#include <windows.h>

#include "core/log.h"
#include "core/settings/options.h"
#include "core/window/main_window.h"
#include "offsets/ipc/ipc_windows.h"
#include "offsets/simlink/sim_connection.h"

const KeyListRow KeyList[] = {
    {0x08, "Backspace", "VK_BACK"}, {0x0C, "VK_NUMPAD05", "VK_CLEAR"}, {0x0D, "VK_RETURN", "VK_RETURN"},
    {0x0E, "VK_0x0E", nullptr}, {0x0F, "VK_0x0F", nullptr}, {0x13, "VK_PAUSE", nullptr},
    {0x14, "Caps_Lock", "VK_CAPITAL"}, {0x15, "VK_KANA", nullptr}, {0x16, "VK_0x16", "VK_IME_ON"},
    {0x17, "VK_JUNJA", nullptr}, {0x18, "VK_FINAL", nullptr}, {0x19, "VK_KANJI", nullptr},
    {0x1A, "VK_0x1A", "VK_IME_OFF"}, {0x1B, "Esc", "VK_ESCAPE"}, {0x1C, "VK_CONVERT", nullptr},
    {0x1D, "VK_NONCONVERT", nullptr}, {0x1E, "VK_ACCEPT", nullptr}, {0x1F, "VK_MODECHANGE", nullptr},
    {0x20, "Space", "VK_SPACE"}, {0x21, "VK_PRIOR", nullptr}, {0x22, "VK_NEXT", nullptr},
    {0x23, "VK_END", nullptr}, {0x24, "VK_HOME", nullptr}, {0x25, "VK_LEFT", nullptr},
    {0x26, "VK_UP", nullptr}, {0x27, "VK_RIGHT", nullptr}, {0x28, "VK_DOWN", nullptr},
    {0x29, "VK_SELECT", nullptr}, {0x2A, "VK_PRINT", nullptr}, {0x2B, "VK_EXECUTE", nullptr},
    {0x2C, "Sys_Req", "VK_SNAPSHOT"}, {0x2D, "VK_INSERT", nullptr}, {0x2E, "VK_DELETE", nullptr},
    {0x2F, "VK_HELP", nullptr},
    {0x30, "0", nullptr}, {0x31, "1", nullptr}, {0x32, "2", nullptr}, {0x33, "3", nullptr}, {0x34, "4", nullptr},
    {0x35, "5", nullptr}, {0x36, "6", nullptr}, {0x37, "7", nullptr}, {0x38, "8", nullptr}, {0x39, "9", nullptr},
    {0x41, "A", nullptr}, {0x42, "B", nullptr}, {0x43, "C", nullptr}, {0x44, "D", nullptr}, {0x45, "E", nullptr},
    {0x46, "F", nullptr}, {0x47, "G", nullptr}, {0x48, "H", nullptr}, {0x49, "I", nullptr}, {0x4A, "J", nullptr},
    {0x4B, "K", nullptr}, {0x4C, "L", nullptr}, {0x4D, "M", nullptr}, {0x4E, "N", nullptr}, {0x4F, "O", nullptr},
    {0x50, "P", nullptr}, {0x51, "Q", nullptr}, {0x52, "R", nullptr}, {0x53, "S", nullptr}, {0x54, "T", nullptr},
    {0x55, "U", nullptr}, {0x56, "V", nullptr}, {0x57, "W", nullptr}, {0x58, "X", nullptr}, {0x59, "Y", nullptr},
    {0x5A, "Z", nullptr},
    {0x60, "VK_NUMPAD0", nullptr}, {0x61, "VK_NUMPAD1", nullptr}, {0x62, "VK_NUMPAD2", nullptr},
    {0x63, "VK_NUMPAD3", nullptr}, {0x64, "VK_NUMPAD4", nullptr}, {0x65, "VK_NUMPAD5", nullptr},
    {0x66, "VK_NUMPAD6", nullptr}, {0x67, "VK_NUMPAD7", nullptr}, {0x68, "VK_NUMPAD8", nullptr},
    {0x69, "VK_NUMPAD9", nullptr}, {0x6A, "VK_MULTIPLY", nullptr}, {0x6B, "VK_ADD", nullptr},
    {0x6C, "VK_SEPARATOR", nullptr}, {0x6D, "VK_SUBTRACT", nullptr}, {0x6E, "VK_DECIMAL", nullptr},
    {0x6F, "VK_DIVIDE", nullptr},
    {0x70, "F1", "VK_F1"}, {0x71, "F2", "VK_F2"}, {0x72, "F3", "VK_F3"}, {0x73, "F4", "VK_F4"},
    {0x74, "F5", "VK_F5"}, {0x75, "F6", "VK_F6"}, {0x76, "F7", "VK_F7"}, {0x77, "F8", "VK_F8"},
    {0x78, "F9", "VK_F9"}, {0x79, "F10", "VK_F10"}, {0x7A, "F11", "VK_F11"}, {0x7B, "F12", "VK_F12"},
    {0x7C, "F13", "VK_F13"}, {0x7D, "F14", "VK_F14"}, {0x7E, "F15", "VK_F15"}, {0x7F, "F16", "VK_F16"},
    {0x80, "F17", "VK_F17"}, {0x81, "F18", "VK_F18"}, {0x82, "F19", "VK_F19"}, {0x83, "F20", "VK_F20"},
    {0x84, "F21", "VK_F21"}, {0x85, "F22", "VK_F22"}, {0x86, "F23", "VK_F23"}, {0x87, "F24", "VK_F24"},
    {0x90, "Pause", "VK_PAUSE"},
    {0xBA, "VK_SEMICOLON", nullptr}, {0xBB, "VK_PLUS", nullptr}, {0xBC, "VK_COMMA", nullptr},
    {0xBD, "VK_MINUS", nullptr}, {0xBE, "VK_PERIOD", nullptr}, {0xBF, "VK_SLASH", nullptr},
    {0xC0, "VK_TILDE", nullptr}, {0xDB, "VK_LBRACKET", nullptr}, {0xDC, "VK_BACKSLASH", nullptr},
    {0xDD, "VK_RBRACKET", nullptr}, {0xDE, "VK_QUOTE", nullptr}, {0xDF, "VK_0xDF", nullptr},
    {0xE0, "VK_0xE0", nullptr},
};
const int KeyListCount = sizeof KeyList / sizeof KeyList[0];

namespace {

constexpr uint32_t KeyDownEvent = 100003, KeyUpEvent = 100004;
constexpr uint32_t KeyGroup = 4, KeyInputGroup = 10;

UINT_PTR RepeatTimer;
uint32_t RepeatKey;
bool FirstRepeat;

HHOOK Hook;
uint32_t LastHookKey;
int HookDownCount;

void SendKeyMessage(UINT message, uint32_t key, LPARAM lParam) {
    if (MainWindowHandle) SendMessageA(MainWindowHandle, message, key, lParam);
}

char Printable(uint32_t key) { return key >= ' ' && key < 0x7F ? char(key) : '?'; }

VOID CALLBACK KeyRepeatTimerProc(HWND, UINT, UINT_PTR, DWORD) {
    if (!RepeatTimer) return;
    if (LogOn(62))
        LogF("EV_KEYDOWN received: 0x%X (%c): repeat set (rate=%d/%d)", unsigned(RepeatKey), Printable(RepeatKey),
             InitialKeyRepeatRate, SubsequentKeyRepeatRate);
    SendKeyMessage(WM_KEYDOWN, RepeatKey, 0x40000000);
    // The key message may have stopped the repeat (a key nobody wants).
    if (!RepeatTimer || !FirstRepeat) return;
    FirstRepeat = false;
    KillTimer(nullptr, RepeatTimer);
    RepeatTimer = SetTimer(nullptr, 0, UINT(SubsequentKeyRepeatRate), KeyRepeatTimerProc);
}

// Keys typed into other programs are theirs: only the simulator's window and
// the program's own are watched.
bool KeysAreForUs() {
    HWND front = GetForegroundWindow();
    if (!front) return false;
    DWORD process = 0, simProcess = 0;
    GetWindowThreadProcessId(front, &process);
    if (SimWindowHandle) GetWindowThreadProcessId(SimWindowHandle, &simProcess);
    return process == GetCurrentProcessId() || (simProcess && process == simProcess);
}

LRESULT CALLBACK KeyboardHookProc(int code, WPARAM message, LPARAM data) {
    if (code >= 0 && data) {
        auto* k = reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
        uint32_t key = k->vkCode;
        LPARAM lParam = 0;
        if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) {
            HookDownCount++;
            if (key == LastHookKey && HookDownCount >= 2) lParam = 0x40000000;
        } else if (message == WM_KEYUP || message == WM_SYSKEYUP) {
            HookDownCount = 0;
        }
        LastHookKey = key;
        if (KeysAreForUs()) {
            // Out of the chain while the key is handled, so that keys the
            // handler sends itself are not taken again.
            UnhookWindowsHookEx(Hook);
            SendKeyMessage(UINT(message), key, lParam);
            Hook = SetWindowsHookExA(WH_KEYBOARD_LL, KeyboardHookProc, GetModuleHandleA(nullptr), 0);
        }
    }
    return CallNextHookEx(Hook, code, message, data);
}

}  // namespace

void RequestKeyboardInput() {
    WriteLogLine("Requesting keyboard input...");
    SimSendLock lock;
    HANDLE h = SimConnectHandle;
    if (!h) return;
    if (FAILED(SimConnect_MapClientEventToSimEvent(h, KeyDownEvent, "")))
        WriteLogLine("**** Failed registering client event EV_KEYDOWN");
    if (FAILED(SimConnect_MapClientEventToSimEvent(h, KeyUpEvent, "")))
        WriteLogLine("**** Failed registering client event EV_KEYUP");
    if (TrapMSFSKeys) WriteLogLine("**** Attempting to trap MSFS keys ****");
    if (FAILED(SimConnect_AddClientEventToNotificationGroup(h, KeyGroup, KeyDownEvent, TrapMSFSKeys)))
        WriteLogLine("**** Failed adding client event EV_KEYDOWN to notification group");
    if (FAILED(SimConnect_AddClientEventToNotificationGroup(h, KeyGroup, KeyUpEvent, TrapMSFSKeys)))
        WriteLogLine("**** Failed adding client event EV_KEYUP to notification group");
    if (FAILED(SimConnect_SetNotificationGroupPriority(h, KeyGroup, TrapMSFSKeys ? 10000000 : 1)))
        WriteLogLine("**** Failed setting notification group 10 priority");
    if (UseKeyboardHook && !RunningOnClientPC) return;
    for (int i = 0; i < KeyListCount; i++) {
        const KeyListRow& row = KeyList[i];
        const char* name = SimVersion == 2024 && row.name2024 ? row.name2024 : row.name2020;
        if (FAILED(SimConnect_MapInputEventToClientEvent_EX1(h, KeyInputGroup, name, KeyDownEvent, row.code, KeyUpEvent,
                                                             row.code, TrapMSFSKeys)))
            LogF("**** Failed requesting notification for input key string '%s'", row.name2020);
    }
}

void StopKeyRepeat() {
    if (RepeatTimer) KillTimer(nullptr, RepeatTimer);
    RepeatTimer = 0;
}

// The event data comes from outside: only virtual keys are taken.
static bool ReportedKey(const char* event, uint32_t key) {
    if (key > 255) {
        LogF("**** %s with key code %u ignored: not a virtual key", event, unsigned(key));
        return false;
    }
    if (LogOn(62)) LogF("%s received: 0x%X (%c)", event, unsigned(key), Printable(key));
    return true;
}

void OnKeyDownReport(uint32_t key) {
    if (!ReportedKey("EV_KEYDOWN", key)) return;
    StopKeyRepeat();
    RepeatKey = key;
    SendKeyMessage(WM_KEYDOWN, key, 0);
    if (UseKeyboardHook || key == VK_ESCAPE) return;
    FirstRepeat = true;
    RepeatTimer = SetTimer(nullptr, 0, UINT(InitialKeyRepeatRate), KeyRepeatTimerProc);
}

void OnKeyUpReport(uint32_t key) {
    if (!ReportedKey("EV_KEYUP", key)) return;
    StopKeyRepeat();
    FirstRepeat = false;
    SendKeyMessage(WM_KEYUP, key, 0);
}

void InstallKeyboardHook() {
    if (!UseKeyboardHook || Hook) return;
    Hook = SetWindowsHookExA(WH_KEYBOARD_LL, KeyboardHookProc, GetModuleHandleA(nullptr), 0);
    if (!Hook) LogF("**** Keyboard hook not installed (error %lu)", GetLastError());
}

void RemoveKeyboardHook() {
    if (Hook) UnhookWindowsHookEx(Hook);
    Hook = nullptr;
}

bool KeyboardHookInstalled() { return Hook != nullptr; }
