// The added controls that act on the program itself, on other programs on the
// PC or the network, and on traffic: push-to-talk broadcasts, the LAN key ring,
// window focus, the log switches, program requests, a pause, the steering
// speed, the message display switch and traffic density.
#include <windows.h>

#include <cstring>

#include "controls/added/added_controls.h"
#include "options_ui/wasm_tools/wasm_tools.h"
#include "controls/added/added_handlers.h"
#include "controls/control_send.h"
#include "controls/dispatcher/dispatcher.h"
#include "core/log.h"
#include "core/offset_features.h"
#include "core/settings/options.h"
#include "core/window/main_window.h"
#include "lan_server/broadcast/lan_display.h"
#include "lua_host/plugins/plugin_commands.h"
#include "offsets/simtext/sim_text.h"
#include "offsets/ipc/ipc_windows.h"
#include "offsets/ipc/offset_images.h"

int32_t MaxSteerSpeed = 60;
int32_t MaxSteerSpeedMps = 60 * 1852 / 3600;
bool AlternativeSteerBlend;

namespace {

constexpr UINT WM_SENDKEY = 1154;              // to the LAN server's window
constexpr UINT LanKeyTimeoutMs = 1000;         // that window may be foreign or hung
constexpr int32_t LongestPauseMs = 5000;       // the caller is usually the GUI thread
constexpr uint32_t ZuluYearSet = 66078, ZuluDaySet = 66077, ZuluHoursSet = 66075, ZuluMinutesSet = 66076;

// ---- push to talk and voice programs ---------------------------------------------------

struct Broadcast {
    uint32_t control;
    const char* name;
    WPARAM wParam;
    bool notify;   // SendNotifyMessage; else PostMessage
};

const Broadcast Broadcasts[] = {
    {1001, "5x5 Keys Start Record", 0, true},    {1001, "RW Keys Start Record", 0x58, true},
    {1002, "5x5 Keys Stop Record", 0, true},     {1002, "RW Keys Stop Record", 0x58, true},
    {1068, "SBPrivVoice Start Record", 0, true}, {1069, "SBPrivVoice Stop Record", 0, true},
    {1115, "IYP Mic Start Listening", 0, false}, {1116, "IYP Mic Stop Listening", 0, false},
    {1117, "IYP CFWM Active", 0, false},         {1118, "IYP CFWM Inactive", 0, false},
};

struct LanKey {
    uint32_t control;
    WPARAM key;
};
const LanKey LanKeys[] = {{1001, 1}, {1002, 2}, {1068, 5}, {1069, 6}, {1115, 9}, {1116, 10}, {1117, 7}, {1118, 8}};

// ---- log switches -----------------------------------------------------------------------

struct LogSwitchBit {
    uint32_t parameterBit;
    int logBit;   // -1: the plug-in debug switch
};
const LogSwitchBit LogSwitchBits[] = {
    {0x1, 1}, {0x2, 2}, {0x4, 3}, {0x8, 62}, {0x10, 61}, {0x20, 60}, {0x40, 63}, {0x100, 4}, {0x80, -1},
};

void ChangeBits(uint64_t& word, uint64_t bits, uint32_t number) {
    if (number == 1131) word |= bits;
    else if (number == 1132) word &= ~bits;
    else word ^= bits;
}

void FocusWindow(HWND window) {
    SetForegroundWindow(window);
    SetFocus(window);
}

// Traffic density: the value is logged and the simulator's own UTC date and
// time are sent again, which makes it apply the new density.
void SetTrafficDensity(int kind, int32_t value, int mode) {
    static const char* kinds[3] = {"Airline", "GA", "Ships/Ferries"};
    int32_t n = value < 0 ? 0 : value > 100 ? 100 : value;
    if (mode == 1 && value <= 0) n = 100;
    if (LogOn(4)) LogF("Setting %s traffic density = %d", kinds[kind], static_cast<int>(n));
    if (n <= 0) return;
    ExSendEvent(ZuluYearSet, PeekOffset<uint16_t>(0x0240), 0);
    ExSendEvent(ZuluDaySet, PeekOffset<uint16_t>(0x023E), 0);
    ExSendEvent(ZuluHoursSet, PeekOffset<uint8_t>(0x023B), 0);
    ExSendEvent(ZuluMinutesSet, PeekOffset<uint8_t>(0x023C), 0);
}

}  // namespace

void VoiceControl(uint32_t number, int32_t, int) {
    HWND lan = MainWindowHandle ? FindWindowExA(MainWindowHandle, nullptr, "REVI98duz", nullptr) : nullptr;
    for (const Broadcast& b : Broadcasts) {
        if (b.control != number) continue;
        UINT message = RegisterWindowMessageA(b.name);
        if (!message) continue;
        if (b.notify)
            SendNotifyMessageA(HWND_BROADCAST, message, b.wParam, 0);
        else
            PostMessageA(HWND_BROADCAST, message, b.wParam, 0);
    }
    if (!lan) lan = FindWindowA("REVI98duz", nullptr);
    if (!lan) return;
    for (const LanKey& k : LanKeys) {
        if (k.control != number) continue;
        // A window found by class may belong to anyone or hang: never wait long.
        DWORD_PTR result;
        SendMessageTimeoutA(lan, WM_SENDKEY, k.key, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, LanKeyTimeoutMs, &result);
    }
}

void KeySendControl(uint32_t, int32_t parameter, int) {
    if (parameter < 1 || parameter > 255) return;
    uint8_t counter = OffsetReadImage[0x330F];
    OffsetReadImage[0x3310 + (counter & 15)] = static_cast<uint8_t>(parameter);
    OffsetReadImage[0x330F] = static_cast<uint8_t>(counter + 1);
    if (LogOn(62)) LogF("SendKey buffer[%d] = %d", counter & 15, static_cast<int>(parameter));
}

void FocusControl(uint32_t number, int32_t, int) {
    if (number == 1156) {
        if (!MainWindowHandle) return;
        SetForegroundWindow(MainWindowHandle);
        Sleep(100);
        FocusWindow(MainWindowHandle);
        return;
    }
    if (RunningOnClientPC || !SimWindowHandle) return;
    if (IsIconic(SimWindowHandle))
        ShowWindow(SimWindowHandle, SW_RESTORE);
    else
        SetForegroundWindow(SimWindowHandle);
    Sleep(100);
    FocusWindow(SimWindowHandle);
}

void LogSwitchControl(uint32_t number, int32_t parameter, int) {
    uint64_t bits = 0, debug = DebugLua;
    for (const LogSwitchBit& b : LogSwitchBits) {
        if (!(static_cast<uint32_t>(parameter) & b.parameterBit)) continue;
        if (b.logBit < 0)
            ChangeBits(debug, 1, number);
        else
            bits |= LogBit(b.logBit);
    }
    ChangeBits(LogOptions, bits, number);
    DebugLua = static_cast<uint32_t>(debug & 1);
}

void ConsoleControl(uint32_t number, int32_t, int) {
    if (number == 1135) {
        if (ConsoleOpen) ConsoleLogWindow(1);
        return;
    }
    if (ConsoleOpen) ConsoleLogWindow(1);
    ConsoleLogWindow(0);
    if (SimWindowHandle) {
        SetFocus(SimWindowHandle);
        SetForegroundWindow(SimWindowHandle);
    }
}

void LogFileControl(uint32_t number, int32_t parameter, int) {
    uint64_t p = static_cast<uint32_t>(parameter) & 0x0FFFFFFF;
    switch (number) {
        case 1136:
            if (parameter == 0) {
                LogOptions &= 0xF;
                LogCustomFlag = false;
            } else {
                LogOptions |= p << 4;
                LogCustomFlag = true;
            }
            break;
        case 1137:
            LogOptions |= 1;
            if (ConsoleOpen) ConsoleLogWindow(0);
            StartNewLogFile(0);
            break;
        case 1138: LogOptions = (LogOptions & ~(uint64_t(0x0FFFFFFF) << 32)) | (p << 32); break;
    }
}

void KillAllPluginsControl(uint32_t, int32_t, int) { KillAllPlugins(); }

void ProgramRequestControl(uint32_t number, int32_t, int) {
    if (!InternalWindowHandle) return;
    switch (number) {
        case 1092: PostMessageA(InternalWindowHandle, WM_RESIMCONNECT, 0xFADEFADE, 0); break;
        case 1147: PostMessageA(InternalWindowHandle, WM_RESCANTRAFFIC, 0, 0); break;
        case 1154: PostMessageA(InternalWindowHandle, WM_AUTOSAVENOW, 0, 0); break;
        case 1155: PostMessageA(InternalWindowHandle, WM_WASMRELOAD, 0, 0); break;
        case 1157: PostMessageA(InternalWindowHandle, WM_RESCANJOYSTICKS, 0, 0); break;
    }
}

void AutoSaveToggleControl(uint32_t, int32_t, int) { AutoSaveSwitch = !AutoSaveSwitch; }

// The wait blocks its caller, mostly the GUI thread: it is capped so that a
// mistyped parameter cannot freeze the program.
void PauseControl(uint32_t number, int32_t parameter, int) {
    int32_t ms = parameter < 0 ? 0 : parameter;
    if (ms > LongestPauseMs) {
        LogF("Control %d: pause of %d ms cut to %d ms", static_cast<int>(number), static_cast<int>(ms),
             static_cast<int>(LongestPauseMs));
        ms = LongestPauseMs;
    }
    // Sleep may come back a little early on a loaded machine: the rest is slept
    // until the tick count shows the whole pause.
    ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(ms);
    for (ULONGLONG now = GetTickCount64(); now < until; now = GetTickCount64())
        Sleep(static_cast<DWORD>(until - now));
}

void PanelVarsControl(uint32_t, int32_t, int) {
    char title[257];
    memcpy(title, OffsetReadImage + 0x3D00, 256);
    title[256] = 0;
    LogF("Aircraft=\"%s\"", title);
    LogPanelLvars();
}

void DisplayToggleControl(uint32_t, int32_t, int) {
    SimTextsEnabled = !SimTextsEnabled;
    if (!SimTextsEnabled)
        ClearSimDisplays(1);
    else if (InternalWindowHandle)
        PostMessageA(InternalWindowHandle, WM_SHOWMESSAGE,
                     static_cast<WPARAM>(PeekWriteImage<int16_t>(SimMessagePending ? 0x8480 : 0x32FA)),
                     SimMessagePending ? 1 : 0);
    SimMessagePending = false;
    PokeOffset<uint16_t>(0x330C, PeekOffset<uint16_t>(0x330C) & ~8);
}

void SteerSpeedControl(uint32_t, int32_t parameter, int) {
    if (parameter == 0) {
        if (LogOn(4)) WriteLogLine("Attempt to set MaxSteerSpeed to zero - ignoring");
        return;
    }
    int32_t value = parameter;
    if (value < 0) {
        AlternativeSteerBlend = true;
        value = -value;
    }
    if (value > 500) value = 500;
    if (value == MaxSteerSpeed) return;
    MaxSteerSpeed = value;
    MaxSteerSpeedMps = value * 1852 / 3600;
    if (LogOn(4)) LogF("MaxSteerSpeed set to %d", static_cast<int>(value));
}

void TrafficDensityControl(uint32_t number, int32_t parameter, int runNow) {
    if (!runNow) {
        DeferControl(number, parameter);
        if (LogOn(62)) WriteLogLine(".... Delayed to be executed synchronously");
        return;
    }
    switch (number) {
        case 1008: return SetTrafficDensity(0, parameter, 0);
        case 1009: return SetTrafficDensity(0, parameter, 1);
        case 1074:
        case 1075:
        case 1076: return SetTrafficDensity(static_cast<int>(number - 1074), parameter, 2);
        default: return;   // 1077, 1078: handlers nothing in this program installs
    }
}

void CursorToggleControl(uint32_t, int32_t, int) {
    // Bounded: the display count is the thread's own, but a count far off zero
    // must not keep the GUI thread here.
    int count = ShowCursor(TRUE);
    if (count > 0)
        for (int i = 0; count >= 0 && i < 1000; i++) count = ShowCursor(FALSE);
    else
        for (int i = 0; count < 0 && i < 1000; i++) count = ShowCursor(TRUE);
}

// 1144: a menu published for LAN clients is marked removed; its block keeps
// the text, only the type becomes the menu's.
void RemoteMenuClearControl(uint32_t, int32_t, int) {
    if (!DisplayKindShown(2)) return;
    SimTextRecordData block{};
    memcpy(&block, OffsetReadImage + 0xB004, 2044);
    block.type = 0x200;
    BroadcastDisplayText(&block, 0, 1);
    if (LogOn(9) || LogOn(47)) WriteLogLine("***DISP*** Text/menu general clear broadcast");
}

// Controls whose features this build lacks (the weather plan file, the traffic
// freeze) leave a trace with LogButtonsKeys.
void UnavailableControl(uint32_t number, int32_t, int) {
    const char* name = ControlName(number);
    if (LogOn(62)) LogF("Control %d: %s not available in this build", int(number), name ? name : "this control");
}
