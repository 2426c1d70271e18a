#include "controls/dispatcher/dispatcher.h"

#include <cstdio>

#include "controls/added/added_controls.h"
#include "controls/control_send.h"
#include "controls/dispatcher/pm_requests.h"
#include "core/log.h"
#include "lua_host/plugins/plugin_commands.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/simlink/sim_connection.h"
#include "offsets/simlink/sim_dispatch.h"
#include "offsets/simvars/controls_table.h"
#include "wasm/input_events.h"
#include "wasm/macros/macro_actions.h"
#include "wasm/presets.h"

namespace {

constexpr uint32_t OffsetControlBits = 0x7F000000;
constexpr uint32_t LuaControlFlag = 0x80000000;
constexpr uint32_t InputEventControlFlag = 0x200000;
constexpr uint32_t MacroControlFlag = 0x800000;
constexpr uint32_t PauseOn = 65794, PauseOff = 65795, PauseSet = 66055;

uint32_t DeferredNumber;
int32_t DeferredParameter;

// ---- offset operations ------------------------------------------------------------

enum : uint32_t {
    OpSet = 0x00000000,
    OpSetBits = 0x04000000,
    OpClearBits = 0x08000000,
    OpToggleBits = 0x0C000000,
    OpUnsignedInc = 0x10000000,
    OpUnsignedDec = 0x20000000,
    OpSignedInc = 0x30000000,
    OpSignedDec = 0x40000000,
    OpCyclicInc = 0x50000000,
    OpCyclicDec = 0x60000000,
    OpFloat32Set = 0x70000000,
    OpFloat64Set = 0x74000000,
    OpFloat32Inc = 0x78000000,
    OpFloat64Inc = 0x7C000000,
};

uint32_t OperationSize(uint32_t control) {
    uint32_t code = (control >> 24) & 3;
    return code == 3 ? 4 : code;
}

// The float operations read (to add) and write only the float itself.
template <typename T>
void FloatOperation(uint32_t target, int32_t parameter, bool add) {
    if (target + sizeof(T) > OffsetAreaSize) return;
    T v = 0;
    if (add) ReadOffsets(target, sizeof v, &v, SourceInternal, false);
    v = (add ? v : T(0)) + T(parameter) / T(1000);
    WriteOffsetsInternal(target, sizeof v, &v, 1);
}

void OffsetControl(uint32_t control, int32_t parameter, uint32_t target) {
    uint32_t size = OperationSize(control);
    uint32_t op = control & 0x7C000000;
    if (size == 0 && (control & 0xF3000000) != 0x70000000) return;
    if (LogOn(62))
        LogF("IPC Offsets Control: Ctrl=x%04X, Length=%u, Offset=%04X, Param=x%X", unsigned(control >> 16),
             unsigned(size), unsigned(target), unsigned(parameter));
    switch (op) {
        case OpFloat32Set: return FloatOperation<float>(target, parameter, false);
        case OpFloat64Set: return FloatOperation<double>(target, parameter, false);
        case OpFloat32Inc: return FloatOperation<float>(target, parameter, true);
        case OpFloat64Inc: return FloatOperation<double>(target, parameter, true);
    }
    if (target + size > OffsetAreaSize) return;   // the operation stays inside the area
    uint32_t current = 0;
    if (op != OpSet) {
        ReadOffsets(target, size, &current, SourceInternal, false);
        // The PM MCP words at 0x5406-0x540F fall back to their old home at 0x04E0-0x04E9.
        if (target >= 0x5406 && target <= 0x540F && (current & 0xFFFF) == 0)
            ReadOffsets(target - 0x4F26, size, &current, SourceInternal, false);
    }
    uint32_t result = OffsetOperationResult(control, static_cast<uint32_t>(parameter), current);
    WriteOffsetsInternal(target, size, &result, 1);
}

// ---- rate holds ------------------------------------------------------------------

struct HoldRecord {
    uint16_t offset;
    double (*current)(uint8_t flags);
    double setScale;   // parameter to target
};

double AngleAt(uint16_t offset) { return PeekOffset<int32_t>(offset) * 360.0 / 4294967296.0; }
double CurrentBank(uint8_t) { return AngleAt(0x057C); }
double CurrentPitch(uint8_t) { return AngleAt(0x0578); }
double CurrentMach(uint8_t) { return PeekOffset<uint16_t>(0x11C6) / 20480.0; }
double CurrentSpeed(uint8_t flags) {
    if (flags & 8) return PeekOffset<uint32_t>(0x02B4) * 3600.0 * 3.28084 / 398204272.64;
    return PeekOffset<uint16_t>(0x02BC) / 128.0;
}

// In control-number order: bank, Mach, pitch, speed (the records lie in another order).
const HoldRecord Holds[4] = {
    {0x0718, CurrentBank, 1.0},
    {0x0748, CurrentMach, 0.01},
    {0x0700, CurrentPitch, 1.0},
    {0x0730, CurrentSpeed, 1.0},
};

void WriteHold(const HoldRecord& h, bool active, const double* target) {
    if (target) WriteOffsetsInternal(h.offset, 8, target, 1);
    uint8_t enable = active ? 0xFF : 0;
    WriteOffsetsInternal(h.offset + 8u, 1, &enable, 1);
}

void RateHold(uint32_t control, int32_t parameter) {
    const HoldRecord& h = Holds[(control - 1930) / 4];
    uint32_t operation = control & 3;
    if (operation == 1) operation = PeekOffset<uint8_t>(h.offset + 8) ? 2 : 3;
    double target;
    switch (operation) {
        case 2:
            WriteHold(h, false, nullptr);
            break;
        case 3:
            target = h.current(PeekOffset<uint8_t>(h.offset + 9));
            WriteHold(h, true, &target);
            break;
        default:
            target = parameter * h.setScale;
            WriteHold(h, true, &target);
            break;
    }
}

// ---- the other decisions -------------------------------------------------------------

void LuaCommand(uint32_t control, int32_t parameter, int extra) {
    uint32_t file = (control >> 16) & 0x7F, command = control & 0xFFFF;
    if (file == 0 || command > 6) return;   // no file 0; commands above 6 do nothing
    const char* listed = LuaFileName(file);
    if (!listed) return;   // no Lua file of that number
    char name[MAX_PATH];
    snprintf(name, sizeof name, "%s.lua", listed);
    static const PluginCommand commands[] = {RunPlugin,   KillPlugin,  SetPluginFlag,  ClearPluginFlag,
                                             TogglePluginFlag, DebugPlugin, SetPluginValue};
    RunPluginCommand(commands[command], name, parameter, 0, extra);
}

void Preset(uint32_t control, int32_t parameter) {
    uint32_t index = control & 0xFFFFF;
    if (index >= static_cast<uint32_t>(PresetCount > 0 ? PresetCount : 0)) {
        if (LogOn(62)) LogF("*** Preset number %u refused: %d presets loaded", unsigned(index), int(PresetCount));
        return;
    }
    ExecutePresetByIndex(index, parameter);
}

void Macro(uint32_t control, int32_t parameter, int extra) {
    uint32_t file = (control >> 16) & 0x7F;
    if (file == 0) return;   // RunMacro ends too when the file has no actions
    RunMacro(control, parameter, extra);
}

bool PauseHeld(uint32_t control) {
    return PauseToggleState != 0 && (control == PauseSet || control == PauseOn || control == PauseOff);
}

void SimulatorControl(uint32_t control, int32_t parameter) {
    ExSendEvent(control, static_cast<uint32_t>(parameter), 0);
    const char* name = ControlName(control);
    bool axis = InAxisControlList(control);
    if (axis ? (LogOn(62) || LogOn(7)) : LogOn(62))
        LogF("%s: Ctrl=%d, Param=%d %s", axis ? "FS Axis Control Sent" : "FS Control Sent", static_cast<int>(control),
             static_cast<int>(parameter), name ? name : "");
}

void ProgramControl(uint32_t control, int32_t parameter, int runNow) {
    if ((LogOn(62) && control > 999) || LogOn(5))
        LogF("TAVRIX Control Action: Ctrl=%d, Param=%d", static_cast<int>(control), static_cast<int>(parameter));
    if (control >= 2994 && control <= 2999) return PmQueueValue(control, parameter);
    if (control >= 1001 && control <= 1157) return RunAddedControl(control, parameter, runNow);
    if (control >= 1930 && control <= 1945) return RateHold(control, parameter);
    if (control >= 2000 && control <= 2191) return PmRequestBit(control);
    if (control >= 2950 && control <= 2993) return PmWord0510Bit(control);
}

}  // namespace

uint32_t OffsetOperationResult(uint32_t control, uint32_t p, uint32_t v) {
    uint32_t size = OperationSize(control);
    uint32_t m = size == 1 ? 0xFF : 0xFFFF;
    int32_t step = static_cast<int32_t>(p & 0xFFFF);
    int32_t low = static_cast<int32_t>(v & m);
    switch (control & 0x7C000000) {
        case OpSet: return p;
        case OpSetBits: return v | p;
        case OpClearBits: return v & ~p;
        case OpToggleBits: return v ^ p;
        case OpUnsignedInc: {
            int32_t limit = static_cast<int32_t>(p >> 16);
            int32_t r = low + step;
            return static_cast<uint32_t>(r > limit ? limit : r);
        }
        case OpUnsignedDec: {
            int32_t limit = static_cast<int32_t>(p >> 16);
            int32_t r = low - step;
            return static_cast<uint32_t>(r < limit ? limit : r);
        }
        case OpSignedInc:
        case OpSignedDec: {
            int32_t sv = size == 1 ? static_cast<int8_t>(v) : static_cast<int16_t>(v);
            int32_t limit = static_cast<int16_t>(p >> 16);
            if ((control & 0x7C000000) == OpSignedInc) {
                int32_t r = sv + step;
                return static_cast<uint32_t>(r > limit ? limit : r);
            }
            int32_t r = sv - step;
            return static_cast<uint32_t>(r < limit ? limit : r);
        }
        case OpCyclicInc: {
            uint32_t r = (v & m) + (p & m);
            return r > ((p >> 16) & m) ? 0 : r;
        }
        case OpCyclicDec: {
            uint32_t s = p & m;
            return (v & m) < s ? (v & m) + ((p >> 16) & m) : (v & m) - s;
        }
        default: return v;
    }
}

void DispatchControl(uint32_t control, int32_t parameter, double value, uint32_t offset, int runNow, int extra) {
    uint64_t logOptionsOnEntry = LogOptions;
    if (control & OffsetControlBits) {
        OffsetControl(control, parameter, offset);
    } else if (control & LuaControlFlag) {
        uint32_t command = control & 0xFFFF;
        LuaCommand(control, parameter, extra);
        if (command > 6) return;
    } else if (control & InputEventControlFlag) {
        ExecuteInputEvent(control & 0xFFFFF, value);
    } else if (control & PresetControlFlag) {
        Preset(control, parameter);
    } else if (control & MacroControlFlag) {
        Macro(control, parameter, extra);
    } else if (control >= 0x8000 && SimConnectConnected() && !PauseHeld(control)) {
        SimulatorControl(control, parameter);
    } else {
        ProgramControl(control, parameter, runNow);
    }
    if (LogOptions != logOptionsOnEntry)
        LogF("LogOptions changed, now %08X %08X", unsigned(LogOptions >> 32), unsigned(LogOptions & 0xFFFFFFFF));
}

void DeferControl(uint32_t control, int32_t parameter) {
    DeferredNumber = control;
    DeferredParameter = parameter;
}

void RunDeferredControl() {
    if (!DeferredNumber) return;
    uint32_t control = DeferredNumber;
    DeferredNumber = 0;
    DispatchControl(control, DeferredParameter, 0.0, 0, 1, 0);
}
