#include "wasm/input_events.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "controls/profiles/profiles.h"
#include "core/log.h"
#include "core/settings/ini_cache.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/simlink/sim_connection.h"
#include "offsets/simlink/sim_dispatch.h"
#include "wasm/offset_fields/offset_fields.h"

namespace {

constexpr int InputEventOffsetKeys = 256;
constexpr size_t MaxInputEventName = 63;

// Offsets ever bound: every client write asks, and most offsets never were.
// The table's rows still decide (a new list starts unbound).
uint32_t EverBound[65536 / 32];

InputEventRecord* BoundTo(uint32_t offset) {
    offset &= 0xFFFF;
    if (!(EverBound[offset / 32] & (1u << (offset % 32)))) return nullptr;
    for (uint32_t i = 0; i < InputEventTableCount; i++)
        if (InputEventTable[i].offset >= 0 && uint32_t(InputEventTable[i].offset) == offset) return &InputEventTable[i];
    return nullptr;
}

void SendInputEvent(const InputEventRecord& r, double value) {
    SimSendLock lock;
    if (SimConnectHandle) SimConnect_SetInputEvent(SimConnectHandle, r.hash, 8, &value);
}

// The log line of a write by the field's type.
void LogOffsetExecution(const InputEventRecord& r, uint32_t offset, int32_t code, double v) {
    const char* head = "Executing Input Event '%s' from offset 0x%4X with ";
    char format[160];
    switch (code) {
        case -4: snprintf(format, sizeof format, "%sunsigned int value %%u", head); break;
        case 4: snprintf(format, sizeof format, "%sint value %%d", head); break;
        case -2: snprintf(format, sizeof format, "%sunsigned short value %%u", head); break;
        case 2: snprintf(format, sizeof format, "%sshort value %%d", head); break;
        case -1: snprintf(format, sizeof format, "%sunsigned byte value %%u", head); break;
        case 1: snprintf(format, sizeof format, "%sbyte value %%d", head); break;
        case 16: snprintf(format, sizeof format, "%sfloat value %%f", head); break;
        default: snprintf(format, sizeof format, "%sdouble value %%lf", head); break;
    }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    if (code == 8 || code == 16)
        LogF(format, r.name, unsigned(offset), v);
    else if (code < 0)
        LogF(format, r.name, unsigned(offset), unsigned(WholeNumber64(v)));
    else
        LogF(format, r.name, unsigned(offset), int(WholeNumber32(v)));
#pragma GCC diagnostic pop
}

}  // namespace

bool InputEventListEmpty() { return InputEventTableCount == 0; }

int InputEventCount() { return int(InputEventTableCount); }

void InputEventLine(int index, bool withParams, char* line, size_t size) {
    if (!size) return;
    line[0] = 0;
    AcquireSRWLockShared(&InputEventTableLock);
    if (index >= 0 && uint32_t(index) < InputEventTableCount && InputEventTable) {
        const InputEventRecord& r = InputEventTable[index];
        if (withParams)
            snprintf(line, size, "    %.63s<%.7s>=%lf", r.name, r.params, r.value);
        else
            snprintf(line, size, "    %.63s=%lf", r.name, r.value);
    }
    ReleaseSRWLockShared(&InputEventTableLock);
}

int32_t FindInputEvent(const char* name) {
    if (!name) return -1;
    for (uint32_t i = 0; i < InputEventTableCount; i++)
        if (_stricmp(InputEventTable[i].name, name) == 0) return static_cast<int32_t>(i);
    return -1;
}

void ExecuteInputEvent(uint32_t number, double value) {
    if (number == 0) {
        WriteLogLine("**** Cannot execute empty Input Event");
        return;
    }
    // A number from a client or an old assignment may point past the list the
    // simulator gave for this aircraft.
    if (number > InputEventTableCount) {
        LogF("**** Cannot execute Input Event %u: only %u input events are known", unsigned(number),
             unsigned(InputEventTableCount));
        return;
    }
    const InputEventRecord& r = InputEventTable[number - 1];
    if (LogOn(62)) LogF("Executing InputEvent '%s' [%u] with parameter %lf", r.name, unsigned(number), value);
    SendInputEvent(r, value);
}

void LoadInputEventOffsets(const char* aircraftName) {
    char section[256] = "InputEventOffsets", path[MAX_PATH];
    snprintf(path, sizeof path, "%s", IniFilePath);
    if (aircraftName) {
        int length = 0, position = 0;
        if (!FindSpecificSection(section, aircraftName, &length, &position, path)) return;
    }
    ReadOffsetBindings(section, path, InputEventOffsetKeys, "Input Event", [](const OffsetBinding& b) {
        const char* name = b.name;
        if (strncmp(name, "I:", 2) == 0 || strncmp(name, "B:", 2) == 0) name += 2;
        if (strlen(name) > MaxInputEventName) {
            LogF("**** Input Event name '%.63s...' longer than %d characters: cannot add to offset %s", name,
                 int(MaxInputEventName), b.offsetText);
            return;
        }
        int32_t row = FindInputEvent(name);
        if (row < 0) {
            LogF("**** Cannot add unknown input event '%s' to offset %s", name, b.offsetText);
            return;
        }
        LogF("**** Adding Input Event '%s' to offset 0x%04X", name, unsigned(b.offset));
        EverBound[b.offset / 32] |= 1u << (b.offset % 32);
        InputEventTable[row].offset = static_cast<int32_t>(b.offset);
        InputEventTable[row].sizeCode = b.sizeCode;
    });
}

bool InputEventOffsetBound(uint32_t offset) { return BoundTo(offset) != nullptr; }

void WriteInputEventFromOffset(uint32_t offset) {
    InputEventRecord* r = BoundTo(offset);
    if (!r) return;
    int32_t code = r->sizeCode;
    double v = ReadFieldAsDouble(OffsetWriteImage, offset, code);
    if (LogOn(62)) LogOffsetExecution(*r, offset, code, v);
    if (SimVersion == 2024) {
        uint32_t at = FieldStart(offset, code);
        memcpy(OffsetReadImage + at, OffsetWriteImage + at, FieldSize(code));
    }
    SendInputEvent(*r, v);
}
