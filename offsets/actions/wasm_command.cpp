#include "offsets/actions/wasm_command.h"

#include <cmath>
#include <cstring>

#include "core/log.h"
#include "offsets/simlink/sim_dispatch.h"
#include "offsets/actions/action_common.h"
#include "wasm/client/wapi_logger.h"
#include "wasm/client/wasm_client.h"
#include "wasm/input_events.h"
#include "wasm/presets.h"

namespace {

constexpr uint32_t CommandArea = 0x7C50, ValueArea = 0x7C90, AreaSize = 64;

// The 64 bytes of an area as text, ended inside the area whatever was written.
void AreaText(uint32_t at, char (&out)[AreaSize + 1]) {
    memcpy(out, OffsetWriteImage + at, AreaSize);
    out[AreaSize] = 0;
}

// The name after a two-character prefix such as "L:" or "P:".
const char* AfterPrefix(const char* text) { return strlen(text) >= 2 ? text + 2 : ""; }

void SetLvarCommand(const char* name, const char* value) {
    int id = WapiInstance->GetLvarIdFromName(name);
    if (id < 0) {
        WapiLogger::GetInstance()->Error("Error setting Client Data lvar value: %s=%s (No lvar with that name found)", name,
                                         value);
        return;
    }
    WapiInstance->SetLvarFromText(static_cast<uint16_t>(id), value);
}

void ActivateHvarCommand(const char* text) {
    int id = WapiInstance->GetHvarIdFromName(text);
    if (id < 0) {
        WapiLogger::GetInstance()->Error("Error activating hvar '%s': No hvar with that name found", text);
        return;
    }
    WapiInstance->ActivateHvar(id);
}

void InputEventCommand(const char* text) {
    // The first input event, in list order, whose name begins the text.
    for (uint32_t i = 0; i < InputEventTableCount; i++) {
        size_t n = strnlen(InputEventTable[i].name, sizeof InputEventTable[i].name);
        if (n && strncmp(text, InputEventTable[i].name, n) == 0) {
            ExecuteInputEvent(i + 1, std::trunc(PeekWriteImage<double>(ValueArea)));
            return;
        }
    }
    LogF("*** Input Event written to offset 0x7C50 not found: '%s'", text);
}

void PresetCommand(const char* name) {
    int32_t index = FindPreset(name);
    if (index < 0) {
        LogF("*** Preset written to offset 0x7C50 not found: '%s'", name);
        return;
    }
    ExecutePresetByIndex(static_cast<uint32_t>(index), PeekWriteImage<int32_t>(ValueArea));
}

}  // namespace

void WasmCommandWrite(uint32_t offset, uint32_t size) {
    if (!Covers(offset, size, CommandArea) || !WapiInstance) return;
    char text[AreaSize + 1];
    AreaText(CommandArea, text);
    if (strncmp(text, "L:", 2) == 0) {
        char value[AreaSize + 1];
        AreaText(ValueArea, value);
        SetLvarCommand(text + 2, value);
    } else if (text[0] == 'H') {
        ActivateHvarCommand(text);
    } else if (text[0] == 'I') {
        InputEventCommand(AfterPrefix(text));
    } else if (text[0] == 'P') {
        PresetCommand(AfterPrefix(text));
    } else {
        WapiInstance->ExecuteCalculatorCode(text);
    }
}
