#include "offsets/keys/key_input.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "core/settings/options.h"
#include "controls/keys/key_send.h"
#include "controls/keys/key_table.h"
#include "offsets/ipc/ipc_services.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/keys/key_events.h"

namespace {

constexpr uint16_t HotKeyTable = 0x3210;
constexpr int HotKeyCount = 56;
constexpr uint16_t HotKeyChanges = 0x32FE;
constexpr uint8_t WaitForNextKey = 8, PassKeyOn = 2;

uint16_t Waiting[HotKeyCount];   // offsets of entries waiting for the next key
int WaitCount;

// The log line of one key message, written whole at its end (bit 62).
struct KeyLog {
    char text[1024] = "";
    bool on = LogOn(62);
    void Add(const char* format, ...) {
        if (!on) return;
        size_t used = strlen(text);
        va_list args;
        va_start(args, format);
        vsnprintf(text + used, sizeof text - used, format, args);
        va_end(args);
    }
    void Write() {
        if (on && text[0]) WriteLogLine(text);
        text[0] = 0;
    }
};

bool Down(int key) { return (GetKeyState(key) & 0x8000) != 0; }

void SetHotKeyResult(uint16_t entry, uint8_t value) {
    OffsetReadImage[entry + 3] = value;
    OffsetReadImage[HotKeyChanges]++;
}

bool ShiftsMatch(uint8_t entryShifts, int shifts) { return (entryShifts & 0x77) == (shifts & 0x77); }

bool IsEditingKey(uint32_t key) { return key == 8 || key == 9 || key == 13 || key == 27 || key == 46; }

uint32_t KeyCodeOf(WPARAM wParam, LPARAM lParam) {
    uint32_t key = static_cast<uint32_t>(wParam);
    if (key == VK_RETURN && (lParam & (1 << 24))) key = 135;   // Enter on the numeric pad
    return key;
}

// Waiting entries get this key as their result; true when the key message
// goes on to the hot keys and assignments, with *result for when it does not.
bool FeedWaitingHotKeys(uint32_t key, KeyLog& log, LRESULT* result) {
    if (!WaitCount || key < 2 || key > 255) return true;
    bool pass = true, first = true;
    for (int i = 0; i < WaitCount; i++) {
        uint16_t entry = Waiting[i];
        if (OffsetReadImage[entry] == key) {
            if (i == 0) return true;   // the waiting key itself, pressed again
            break;
        }
        SetHotKeyResult(entry, uint8_t(key));
        if (first) log.Add(", HotKey 3%03X Set", unsigned(entry - 0x3000));
        first = false;
        if (!(OffsetReadImage[entry + 2] & PassKeyOn)) pass = false;
    }
    WaitCount = 0;
    log.Write();
    *result = pass ? -1 : 0;
    return false;
}

// Hot keys of this key; false when any taker keeps it from the assignments.
bool MatchHotKeys(uint32_t key, int shifts, KeyLog& log) {
    bool pass = true;
    for (int n = 0; n < HotKeyCount; n++) {
        uint16_t entry = uint16_t(HotKeyTable + 4 * n);
        uint8_t* e = OffsetReadImage + entry;
        if (!e[0] || e[0] != key || !ShiftsMatch(e[1], shifts)) continue;
        if (!(e[1] & WaitForNextKey) || WaitCount >= HotKeyCount) {
            SetHotKeyResult(entry, 1);
            log.Add(", HotKey 3%03X Set", unsigned(entry - 0x3000));
        } else {
            Waiting[WaitCount++] = entry;
            log.Add(", HotKey 3%03X Waiting now %d", unsigned(entry - 0x3000), WaitCount);
        }
        if (!(e[2] & PassKeyOn)) pass = false;
    }
    return pass;
}

LRESULT OnKeyDown(WPARAM wParam, LPARAM lParam) {
    uint32_t key = KeyCodeOf(wParam, lParam);
    char repeat = (lParam & 0x40000000) ? 'Y' : 'N';
    long long lp = static_cast<long long>(lParam);
    if (int owner = KeyInputOwnerNow()) {
        if (IsEditingKey(key)) PromptKeystroke(owner, 0, int(key));
        if (LogOn(62))
            LogF("Not processing KEYDOWN as in UserInput mode: VK=%u, Waiting=%d, Repeat=%c, lParam=%lld (0x%llX)",
                 unsigned(key), WaitCount, repeat, lp, lp);
        return 0;
    }
    KeyLog log;
    log.Add("KEYDOWN: VK=%u, Waiting=%d, Repeat=%c, lParam=%lld (0x%llX)", unsigned(key), WaitCount, repeat, lp, lp);
    if (key > 255) {
        log.Add(" - not a key code, ignored");
        log.Write();
        return -1;
    }
    LRESULT result = 0;
    if (!FeedWaitingHotKeys(key, log, &result)) return result;
    int shifts = HotKeyShiftStates();
    uint8_t modifiers = AssignmentModifiers();
    log.Add(", Shifts=%d", shifts);
    bool passOn = false;
    bool pass = !PluginKeyEvent(true, key, shifts, repeat == 'Y', &passOn);
    if (!MatchHotKeys(key, shifts, log)) pass = false;
    if (!pass) {
        log.Add("- no pass through (not checking TAVRIX assignments)");
        log.Write();
        return 0;
    }
    if (!ProcessKeyAssignment(key, modifiers, 0, repeat == 'Y')) {
        log.Add(".. KeyDown received from FS but not programmed ");
        log.Write();
        StopKeyRepeat();
        return -1;
    }
    log.Add(".. This key is programmed in TAVRIX7 'Keys' options");
    log.Write();
    return 0;
}

LRESULT OnKeyUp(WPARAM wParam, LPARAM lParam) {
    if (KeyInputOwnerNow()) return 0;
    uint32_t key = KeyCodeOf(wParam, lParam);
    long long lp = static_cast<long long>(lParam);
    int shifts = HotKeyShiftStates();
    bool spurious = key == VK_SHIFT && SendingKeysNow();
    KeyLog log;
    log.Add("KEYUP: VK=%u, Waiting=%d%s, Shifts=%d, lparam=%lld (0x%llX)", unsigned(key), WaitCount,
            spurious ? ", Spurious so ignored!" : "", shifts, lp, lp);
    if (spurious || key > 255) {
        log.Write();
        return spurious ? 0 : -1;
    }
    bool passOn = false;
    bool pass = !PluginKeyEvent(false, key, shifts, false, &passOn);
    bool released = false;
    for (int i = 0; i < WaitCount; i++)
        if (OffsetReadImage[Waiting[i]] == key) {
            SetHotKeyResult(Waiting[i], 1);
            released = true;
        }
    if (released) WaitCount = 0;
    if (!pass) {
        log.Write();
        return 0;
    }
    if (!ProcessKeyAssignment(key, AssignmentModifiers(), 1, 0)) {
        log.Add(".. KeyUp received from FS but not programmed");
        log.Write();
        return -1;
    }
    log.Add(".. This key is programmed in TAVRIX7 'Keys' options");
    log.Write();
    return 0;
}

LRESULT OnChar(WPARAM wParam) {
    int owner = KeyInputOwnerNow();
    if (!owner) return -1;
    if (wParam >= ' ' && wParam < 0x7F) PromptKeystroke(owner, int(wParam), 0);
    return 0;
}

struct MouseRow {
    UINT message;
    int type;
    uint32_t buttonState;   // added to the low word of wParam; 0xFFFFFFFF: wParam as it is
};
const MouseRow MouseRows[] = {
    {WM_MOUSEMOVE, 14, 0xFFFFFFFF},   {WM_LBUTTONDOWN, 17, 0x10000}, {WM_LBUTTONUP, 17, 0},
    {WM_LBUTTONDBLCLK, 17, 0x30000},  {WM_RBUTTONDOWN, 18, 0x10000}, {WM_RBUTTONUP, 18, 0},
    {WM_RBUTTONDBLCLK, 18, 0x30000},  {WM_MBUTTONDOWN, 19, 0x10000}, {WM_MBUTTONUP, 19, 0},
    {WM_MBUTTONDBLCLK, 19, 0x30000},  {WM_MOUSEWHEEL, 15, 0xFFFFFFFF}, {WM_MOUSEHWHEEL, 16, 0xFFFFFFFF},
};

}  // namespace

int HotKeyShiftStates() {
    int s = 0;
    bool rightAlt = Down(VK_RMENU);
    if (Down(VK_LSHIFT)) s |= 1;
    if (Down(VK_LCONTROL) && !(IgnoreAltGrande && rightAlt)) s |= 2;
    if (Down(VK_LMENU)) s |= 4;
    if (Down(VK_TAB)) s |= 16;
    if (Down(VK_RSHIFT)) s |= 32;
    if (Down(VK_APPS)) s |= 64;
    if (Down(VK_RCONTROL)) s |= 128;
    if (rightAlt) s |= 256;
    return s;
}

uint8_t AssignmentModifiers() {
    int s = HotKeyShiftStates();
    uint8_t m = 0;
    if (s & 4) m |= 1;
    if (s & 2) m |= 2;
    if (s & 1) m |= 4;
    if (s & 16) m |= 8;
    if (s & 256) m |= 16;
    if (s & 64) m |= 32;
    if (s & 128) m |= 64;
    if (s & 32) m |= 128;
    return m;
}

void ClearWaitingHotKeys() { WaitCount = 0; }
int WaitingHotKeyCount() { return WaitCount; }

LRESULT HandleInputMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        return OnKeyDown(wParam, lParam);
    case WM_KEYUP:
    case WM_SYSKEYUP:
        return OnKeyUp(wParam, lParam);
    case WM_CHAR:
        return OnChar(wParam);
    }
    for (const MouseRow& r : MouseRows) {
        if (r.message != message) continue;
        uint32_t v1 = r.buttonState == 0xFFFFFFFF ? uint32_t(wParam) : (LOWORD(wParam) + r.buttonState);
        return PluginMouseEvent(r.type, v1, uint32_t(lParam)) ? 0 : -1;
    }
    return -1;
}
