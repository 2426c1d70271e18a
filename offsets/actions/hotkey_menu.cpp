#include "offsets/actions/hotkey_menu.h"

#include <cstring>

#include "core/log.h"
#include "core/settings/options.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/simlink/sim_connection.h"
#include "simconnect/simconnect.h"

namespace {

constexpr int MenuEntries = 56, MenuTextMax = 30;
char MenuTexts[MenuEntries][32];

void LogMenu(bool adding, bool sub, const char* main, const char* subText, int n) {
    if (LogExtrasFlag)
        LogF("%s %smenu entry:'%s%s%s' for hotkey entry #%d", adding ? "Adding" : "Removing", sub ? "sub" : "", main,
             sub ? ":" : "", subText, n);
}

}  // namespace

void SetHotkeyMenuEntry(uint8_t entry, const char* text) {
    int n = entry & 0x7F;
    if (n >= MenuEntries) return;
    DWORD id = 0xF900 + n;
    SimSendLock lock;
    if (!(entry & 0x80)) {
        if (MenuTexts[n][0]) {
            LogMenu(false, false, MenuTexts[n], "", n);
            if (SimConnectHandle) SimConnect_MenuDeleteItem(SimConnectHandle, id);
            MenuTexts[n][0] = 0;
            return;
        }
        strncpy(MenuTexts[n], text, MenuTextMax);
        MenuTexts[n][MenuTextMax] = 0;
        LogMenu(true, false, MenuTexts[n], "", n);
        if (SimConnectHandle) SimConnect_MenuAddItem(SimConnectHandle, MenuTexts[n], id, 0);
        return;
    }
    uint8_t s = uint8_t(text[0]);
    if (!s || !MenuTexts[n][0]) return;
    char sub[MenuTextMax + 1];
    strncpy(sub, text + 1, MenuTextMax);
    sub[MenuTextMax] = 0;
    DWORD subId = (DWORD(s) << 16) | (0xF980 + n);
    LogMenu(sub[0] != 0, true, MenuTexts[n], sub, n);
    if (!SimConnectHandle) return;
    if (sub[0]) SimConnect_MenuAddSubItem(SimConnectHandle, id, sub, subId, 0);
    else SimConnect_MenuDeleteSubItem(SimConnectHandle, id, subId);
}

const char* HotkeyMenuText(int n) { return n >= 0 && n < MenuEntries ? MenuTexts[n] : ""; }

void HotkeyEntriesTick() {
    for (int n = 0; n < MenuEntries; n++) {
        uint16_t at = uint16_t(0x3210 + 4 * n);
        uint8_t key = PeekOffset<uint8_t>(at), shifts = PeekOffset<uint8_t>(uint16_t(at + 1));
        if (key == 0xFF && !shifts) {
            if (MenuTexts[n][0]) SetHotkeyMenuEntry(uint8_t(n), "");
            PokeOffset<uint32_t>(at, 0);
        } else if (key == 0xFF) {
            // A menu-only entry lives while the simulator is not paused for a dialog.
            if (!PeekOffset<uint16_t>(0x0268)) PokeOffset<uint32_t>(at, PeekOffset<uint32_t>(at) - 0x100);
        } else if (MenuTexts[n][0]) {
            SetHotkeyMenuEntry(uint8_t(n), "");
        }
    }
}
