// The keyboard messages of the IPC window: the hot keys clients register at
// 0x3210, then the [Keys] assignments. Plug-in key events and text prompts
// claim keys before these once the plug-in host exists.
#include <windows.h>

#include <cstdint>
#include <cstring>

#include "controls/keys/key_codes.h"
#include "controls/keys/key_send.h"
#include "controls/keys/key_table.h"
#include "core/log.h"
#include "offsets/ipc/ipc_seams.h"
#include "offsets/ipc/offset_images.h"

namespace {

constexpr uint16_t HotKeyTable = 0x3210;
constexpr int HotKeyCount = 56;
constexpr uint16_t HotKeyChanges = 0x32FE;

uint16_t Waiting[HotKeyCount];   // offsets of entries waiting for the next key
int WaitingCount;

bool Down(int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; }

// Hot-key shift states: 1 LShift, 2 LCtrl, 4 LAlt, 16 Tab, 32 RShift, 64 Apps, 128 RCtrl, 256 RAlt.
uint32_t HotKeyShifts() {
    static const struct {
        int vk;
        uint32_t bit;
    } Keys[] = {{VK_LSHIFT, 1}, {VK_LCONTROL, 2}, {VK_LMENU, 4}, {VK_TAB, 16}, {VK_RSHIFT, 32},
                {VK_APPS, 64},  {VK_RCONTROL, 128}, {VK_RMENU, 256}};
    uint32_t s = 0;
    for (const auto& k : Keys)
        if (Down(k.vk)) s |= k.bit;
    return s;
}

// The same modifiers as the key table's compact bits.
uint32_t AssignmentShifts() {
    uint32_t bits = 0;
    for (const auto& m : ModifierRows)
        if (Down(m.vk)) bits |= m.keyCode;
    return KeyBitsToCompact(bits);
}

void SetHotKeyByte(uint16_t entry, uint8_t value) {
    PokeOffset<uint8_t>(entry + 3, value);
    PokeWriteImage<uint8_t>(entry + 3, value);
    uint8_t n = static_cast<uint8_t>(PeekOffset<uint8_t>(HotKeyChanges) + 1);
    PokeOffset<uint8_t>(HotKeyChanges, n);
    PokeWriteImage<uint8_t>(HotKeyChanges, n);
}

bool PassesOn(uint16_t entry) { return (PeekOffset<uint8_t>(entry + 2) & 2) != 0; }

LRESULT KeyDown(uint32_t vk, LPARAM lParam) {
    bool repeat = (lParam >> 30) & 1;
    bool log = LogOn(62);
    if (log)
        LogF("KEYDOWN: VK=%u, Waiting=%d, Repeat=%c, lParam=%lld (0x%llX)", vk, WaitingCount, repeat ? 'Y' : 'N',
             static_cast<long long>(lParam), static_cast<unsigned long long>(lParam));
    if (WaitingCount && vk >= 2 && vk <= 255) {
        bool passOn = true, first = true;
        int i = 0;
        for (; i < WaitingCount; i++) {
            uint16_t entry = Waiting[i];
            if (PeekOffset<uint8_t>(entry) == vk) break;
            SetHotKeyByte(entry, static_cast<uint8_t>(vk));
            if (log && first) LogF(", HotKey 3%03X Set", entry - 0x3000);
            first = false;
            passOn = passOn && PassesOn(entry);
        }
        if (i != 0 || i == WaitingCount) {
            WaitingCount = 0;
            return passOn ? -1 : 0;
        }
    }
    uint32_t shifts = HotKeyShifts();
    if (log) LogF(", Shifts=%u", shifts);
    bool passOn = true;
    for (int i = 0; i < HotKeyCount; i++) {
        uint16_t entry = static_cast<uint16_t>(HotKeyTable + 4 * i);
        if (PeekOffset<uint8_t>(entry) != vk || !vk) continue;
        uint8_t wanted = PeekOffset<uint8_t>(entry + 1);
        if ((wanted & 0x77) != (shifts & 0x77)) continue;
        if (!(wanted & 8) || WaitingCount >= HotKeyCount) {
            SetHotKeyByte(entry, 1);
            if (log) LogF(", HotKey 3%03X Set", entry - 0x3000);
        } else {
            Waiting[WaitingCount++] = entry;
            if (log) LogF(", HotKey 3%03X Waiting now %d", entry - 0x3000, WaitingCount);
        }
        passOn = passOn && PassesOn(entry);
    }
    if (!passOn) {
        if (log) WriteLogLine("- no pass through (not checking TAVRIX assignments)");
        return 0;
    }
    if (!ProcessKeyAssignment(vk, AssignmentShifts(), 0, repeat)) {
        if (log) WriteLogLine(".. KeyDown received from FS but not programmed ");
        return -1;
    }
    if (log) WriteLogLine(".. This key is programmed in TAVRIX7 'Keys' options");
    return 0;
}

LRESULT KeyUp(uint32_t vk, LPARAM lParam) {
    bool spurious = KeyShiftSent && (vk == VK_SHIFT || vk == VK_LSHIFT || vk == VK_RSHIFT);
    if (LogOn(62))
        LogF("KEYUP: VK=%u, Waiting=%d%s, Shifts=%u, lparam=%lld (0x%llX)", vk, WaitingCount,
             spurious ? ", Spurious so ignored!" : "", HotKeyShifts(), static_cast<long long>(lParam),
             static_cast<unsigned long long>(lParam));
    if (spurious) return 0;
    bool any = false;
    for (int i = 0; i < WaitingCount; i++) {
        if (PeekOffset<uint8_t>(Waiting[i]) != vk) continue;
        SetHotKeyByte(Waiting[i], 1);
        any = true;
    }
    if (any) WaitingCount = 0;
    if (!ProcessKeyAssignment(vk, AssignmentShifts(), 1, 0)) {
        if (LogOn(62)) WriteLogLine(".. KeyUp received from FS but not programmed");
        return -1;
    }
    if (LogOn(62)) WriteLogLine(".. This key is programmed in TAVRIX7 'Keys' options");
    return 0;
}

}  // namespace

LRESULT HandleInputMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
    uint32_t vk = static_cast<uint32_t>(wParam) & 0xFF;
    if (vk == VK_RETURN && (lParam & (1 << 24))) vk = 135;   // Enter on the numeric pad
    switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: return KeyDown(vk, lParam);
    case WM_KEYUP:
    case WM_SYSKEYUP: return KeyUp(vk, lParam);
    default: return -1;
    }
}
