#include "controls/calibration/axis_output.h"
#include "controls/interception/axis_recognition.h"
#include "offsets/actions/commands.h"

#include <cstring>

#include "controls/added/added_controls.h"
#include "controls/buttons/button_scan.h"
#include "controls/control_send.h"
#include "core/log.h"
#include "core/settings/options.h"
#include "core/timers/ticks.h"
#include "lua_host/libs/ipc_display.h"
#include "offsets/ipc/ipc_services.h"
#include "offsets/overlay/overlay.h"
#include "offsets/actions/hotkey_menu.h"
#include "offsets/actions/operations.h"
#include "offsets/actions/action_common.h"
#include "wasm/macros/macro_actions.h"

namespace {

uint32_t Timer3109, Deadline310A, Timer310B, Deadline341A, Timer04A0;
bool LeverHold;
bool FreezeRunning;
int FreezeState;   // 0 counting, 1 waiting for the pause, -1 paused

uint32_t Now() { return TickNow ? TickNow : 1; }

bool ReverseAllowed() { return PeekOffset<uint16_t>(0x0366) != 0 && PeekOffset<int16_t>(0x0B00) < 0; }

}  // namespace

void FrictionWrite(uint32_t offset, uint32_t size) {
    if (offset != 0x7360 || size < 4) return;
    // No friction table exists in this simulator: every request changes nothing.
    PokeWriteImage<uint32_t>(0x7368, 0);
    TakeWritten(0x7360, 8);
    TakeWritten(0x7368, 4);
}

void OverlayRequestWrite(uint32_t offset, uint32_t size) {
    if (offset != 0x0024 || size < 4) return;
    AddOffsetOverlay(OffsetWriteImage + 0x0024, size > 256 ? 256 : size);
}

void FreezeWrite(uint32_t offset, uint32_t size) {
    if (Covers(offset, size, 0x3540)) SendNamed("FREEZE_LATITUDE_LONGITUDE_SET", OffsetWriteImage[0x3540] ? 1 : 0);
}

void TimedFreezeWrite(uint32_t offset, uint32_t size) {
    if (!Covers(offset, size, 0x3541)) return;
    TakeWritten(0x3541, 1);
    if (!OffsetWriteImage[0x3541]) {
        FreezeState = 0;
        SendNamed("FREEZE_LATITUDE_LONGITUDE_SET", 0);
    } else if (!FreezeRunning) {
        // While paused the hold waits for the pause to end.
        FreezeState = PeekOffset<uint16_t>(0x0264) ? 1 : 0;
    }
    FreezeRunning = OffsetWriteImage[0x3541] != 0;
}

void CountFreezeDown() {
    uint8_t left = PeekOffset<uint8_t>(0x3541);
    if (!left) {
        FreezeRunning = false;
        return;
    }
    if (FreezeState == 1) {
        if (!PeekOffset<uint16_t>(0x026C)) FreezeState = -1;
    } else if (FreezeState == 0) {
        PokeOffset<uint8_t>(0x3541, --left);
        if (!left) {
            FreezeRunning = false;
            SendNamed("FREEZE_LATITUDE_LONGITUDE_SET", 0);
        }
    } else if (PeekOffset<uint16_t>(0x026C)) {
        FreezeState = 0;
    }
    OffsetWriteImage[0x3541] = PeekOffset<uint8_t>(0x3541);
}

void ReverserWrite(uint32_t offset, uint32_t size) {
    if (Covers(offset, size, 0x0B4A) && ReverseAllowed()) {
        OffsetWriteImage[0x0B4A] = OffsetWriteImage[0x0B4A] ? 0 : 1;
        SendNamed("THROTTLE_REVERSE_THRUST_TOGGLE", 0);
    }
    if (Covers(offset, size, 0x0B4B) && ReverseAllowed()) {
        static const char* const toggles[4] = {"TOGGLE_THROTTLE1_REVERSE_THRUST", "TOGGLE_THROTTLE2_REVERSE_THRUST",
                                               "TOGGLE_THROTTLE3_REVERSE_THRUST", "TOGGLE_THROTTLE4_REVERSE_THRUST"};
        uint8_t c = OffsetWriteImage[0x0B4B] ^ OffsetReadImage[0x0B4B];
        for (int bit = 0; bit < 4; bit++)
            if (c & (1 << bit)) SendNamed(toggles[bit], 0);
        TakeWritten(0x0B4B, 1);
    }
}

void SendKeyRingWrite(uint32_t offset, uint32_t size) {
    if (!Covers(offset, size, 0x320F)) return;
    uint8_t counter = PeekOffset<uint8_t>(0x330F);
    PokeOffset<uint8_t>(uint16_t(0x3310 + (counter & 15)), OffsetWriteImage[0x320F]);
    PokeOffset<uint8_t>(0x330F, uint8_t(counter + 1));
    if (LogExtrasFlag) LogF("SendKey buffer[%d] = %d", counter & 15, OffsetWriteImage[0x320F]);
}

void HotkeyMenuWrite(uint32_t offset, uint32_t size) {
    if (!Covers(offset, size, 0x2FE0)) return;
    uint8_t entry = OffsetWriteImage[0x2FE0];
    int n = entry & 0x7F;
    if (n >= 56 || !PeekOffset<uint8_t>(uint16_t(0x3210 + 4 * n + 1))) return;
    char text[32];
    memcpy(text, OffsetWriteImage + 0x2FE1, 31);
    text[31] = 0;
    SetHotkeyMenuEntry(entry, text);
}

void VirtualButtonWrite(uint32_t offset, uint32_t size) {
    if (Covers(offset, size, 0x29F0)) {
        uint8_t bit = OffsetWriteImage[0x29F0], letter = OffsetWriteImage[0x29F1], action = OffsetWriteImage[0x29F2];
        // Bit numbers above 31 name no button of the 32-bit word.
        if (bit < 32 && letter >= 0x40 && letter <= 0x48) {
            uint16_t at = uint16_t(0x3340 + 4 * (letter - 0x40));
            uint32_t word = PeekOffset<uint32_t>(at), mask = 1u << bit;
            if (action == 0) word ^= mask;
            else if (action == 1) word |= mask;
            else if (action == 2) word &= ~mask;
            PokeOffset<uint32_t>(at, word);
        }
    }
    // Any action value, valid or not, asks for the scan.
    RequestVirtualButtonScan();
}

void VirtualButtonWordsWrite(uint32_t offset, uint32_t size) {
    // The scan reads the read image: the words written are its input.
    uint32_t first = offset > 0x3340 ? offset : 0x3340, end = offset + size < 0x3364 ? offset + size : 0x3364;
    if (first < end) TakeWritten(first, end - first);
    RequestVirtualButtonScan();
}

void HotkeyEntryWrite(uint32_t offset, uint32_t size) {
    if (!LogOn(62)) return;
    for (uint32_t at = 0x3210; at < 0x32F0; at += 4)
        if (Covers(offset, size, at) || (offset > at && offset < at + 4))
            LogF("HotKey entry at %04X, VK=%d, Shifts=%d, Flags=%d, Result=%d", at, OffsetWriteImage[at], OffsetWriteImage[at + 1],
                 OffsetWriteImage[at + 2], OffsetWriteImage[at + 3]);
}

void AltimeterWrite(uint32_t offset, uint32_t size) {
    if (!Covers(offset, size, 0x3542)) return;
    TakeWritten(0x3542, 2);
    UpdatePressureAltitude();
}

void FlightFileWrite(uint32_t offset, uint32_t size) {
    if (!Covers(offset, size, 0x3F00)) return;
    OffsetWriteImage[0x3FFF] = 0;
    char text[0x3FFF - 0x3F04 + 1];
    memcpy(text, OffsetWriteImage + 0x3F04, sizeof text);
    LoadOrSaveFlightByOffset(PeekWriteImage<uint16_t>(0x3F00), text, sizeof text);
}

void FuelTransferWrite(uint32_t offset, uint32_t size) {
    if (!Covers(offset, size, 0x2F58)) return;
    static const char* const modes[4] = {"SET_FUEL_TRANSFER_OFF", "SET_FUEL_TRANSFER_AUTO", "SET_FUEL_TRANSFER_FORWARD",
                                         "SET_FUEL_TRANSFER_AFT"};
    SendNamed(modes[OffsetWriteImage[0x2F58] & 3], 0);
}

void ViewWrite(uint32_t offset, uint32_t size) {
    if (!Covers(offset, size, 0x3126)) return;
    uint8_t v = OffsetWriteImage[0x3126];
    if (v <= 8) ExSendEvent(ControlNumber("VIEW_FORWARD") + v, 0, 0);
    else if (v == 9) SendNamed("VIEW_UP", 0);
    else if (v <= 17) ExSendEvent(0x1024F + v, 0, 0);
    else SendNamed("VIEW_RESET", 0);
}

bool ClientThrottleDisconnectHeld() { return LeverHold && Deadline310A; }

void AxisTimerWrite(uint32_t offset, uint32_t size) {
    if (Covers(offset, size, 0x3109)) Timer3109 = Now();
    if (Covers(offset, size, 0x310A)) {
        Deadline310A = Now() + 15000;
        if (OffsetWriteImage[0x310A] & 0x10) SetEngineLeverOffsets(1, 0, 0);
        LeverHold = (OffsetWriteImage[0x310A] & 8) != 0;
    }
    if (Covers(offset, size, 0x310B)) Timer310B = Now();
    if (Covers(offset, size, 0x310A) || Covers(offset, size, 0x310B)) MaskDisconnectedAxes();
}

void TimedDisconnectWrite(uint32_t offset, uint32_t size) {
    if (!Covers(offset, size, 0x341A)) return;
    if (!Deadline341A || OffsetWriteImage[0x341A]) {
        Deadline341A = Now() + 21000;
    } else {
        // Releasing a running disconnect is undone; it ends a little later instead.
        UndoWritten(0x341A, 1);
        if (int32_t(Deadline341A - Now()) > 5000) Deadline341A = Now() + 5000;
    }
}

void TrimTakeOverWrite(uint32_t offset, uint32_t size) {
    if (!Covers(offset, size, 0x04A0)) return;
    if (OffsetWriteImage[0x04A0]) Timer04A0 = Now();
    RestoreTrimsOnRelease(OffsetWriteImage[0x04A0]);
}

void ExpireTimedWrites() {
    uint32_t now = Now();
    if (Timer3109 && now - Timer3109 > 11000) {
        Timer3109 = 0;
        OffsetReadImage[0x3109] &= uint8_t(~2);
        OffsetWriteImage[0x3109] &= uint8_t(~2);
    }
    if (Deadline310A && int32_t(now - Deadline310A) >= 0) {
        Deadline310A = 0;
        // While the added throttle controls hold the throttles off, only the bits 0x37 stay.
        uint16_t kept = ThrottlesDisconnectedByControls() ? PeekOffset<uint16_t>(0x310A) & 0x37 : 0;
        PokeOffset<uint16_t>(0x310A, kept);
        PokeWriteImage<uint16_t>(0x310A, kept);
        LeverHold = false;
    }
    if (Timer310B && now - Timer310B > 11000) {
        Timer310B = 0;
        OffsetReadImage[0x310B] = OffsetWriteImage[0x310B] = 0;
    }
    if (Deadline341A && int32_t(now - Deadline341A) >= 0) {
        Deadline341A = 0;
        OffsetReadImage[0x341A] = OffsetWriteImage[0x341A] = 0;
    }
    if (Timer04A0 && now - Timer04A0 > 11000) {
        Timer04A0 = 0;
        OffsetReadImage[0x04A0] = OffsetWriteImage[0x04A0] = 0;
        RestoreTrimsOnRelease(0);
    }
}

void KeyOrControlWrite(uint32_t offset, uint32_t size) {
    if (offset < 0x3300 && offset + size > 0x3100) SendKeyOrControlOffset(offset, size);
}

void DisplayTextWrite(uint32_t, uint32_t) {
    TakeWritten(0x9800, 1024);
    // The text ends before the control bytes at 0x9BFD-0x9BFF, whatever was written.
    char text[0x9BFD - 0x9800 + 1];
    memcpy(text, OffsetReadImage + 0x9800, sizeof text - 1);
    text[sizeof text - 1] = 0;
    uint8_t control = PeekOffset<uint8_t>(0x9BFD);
    int32_t line = (control & 0x7F) > 64 ? 64 : (control & 0x7F);
    DisplayTextLines(text, PeekOffset<int16_t>(0x9BFE), line - 32, (control & 0x80) != 0, nullptr);
    SetDisplayOwner(nullptr);
}

void MacroCommandWrite(uint32_t offset, uint32_t size) {
    if (!Covers(offset, size, 0x0D70) || fInOptions) return;
    // The command is ended inside the side buffer, never read beyond it.
    char text[SideBufferSize + 1];
    memcpy(text, OffsetSideBuffer, SideBufferSize);
    text[SideBufferSize] = 0;
    ExecuteMacroCommand(text, PeekWriteImage<int32_t>(0x0D6C), 0);
}

void SlewWrite(uint32_t offset, uint32_t size) {
    if (Covers(offset, size, 0x05DC)) SendNamed(PeekWriteImage<uint16_t>(0x05DC) ? "SLEW_ON" : "SLEW_OFF", 0);
}
