#include "offsets/simlink/simvar_log.h"

#include <windows.h>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/log.h"
#include "offsets/simlink/sim_frames.h"
#include "offsets/simvars/simvar_table.h"
#include "options_ui/monitor/monitor.h"

namespace {

const char* const ExceptionNames[] = {
    nullptr, "ERROR", "SIZE_MISMATCH", "UNRECOGNIZED_ID", "UNOPENED", "VERSION_MISMATCH",
    "TOO_MANY_GROUPS", "NAME_UNRECOGNIZED", "TOO_MANY_EVENT_NAMES", "EVENT_ID_DUPLICATE", "TOO_MANY_MAPS",
    "TOO_MANY_OBJECTS", "TOO_MANY_REQUESTS", "WEATHER_INVALID_PORT", "WEATHER_INVALID_METAR",
    "WEATHER_UNABLE_TO_GET_OBSERVATION", "WEATHER_UNABLE_TO_CREATE_STATION", "WEATHER_UNABLE_TO_REMOVE_STATION",
    "INVALID_DATA_TYPE", "INVALID_DATA_SIZE", "DATA_ERROR", "INVALID_ARRAY", "CREATE_OBJECT_FAILED",
    "LOAD_FLIGHTPLAN_FAILED", "OPERATION_INVALID_FOR_OBJECT_TYPE", "ILLEGAL_OPERATION", "ALREADY_SUBSCRIBED",
    "INVALID_ENUM", "DEFINITION_ERROR", "DUPLICATE_ID", "DATUM_ID", "OUT_OF_BOUNDS", "ALREADY_CREATED",
    "OBJECT_OUTSIDE_REALITY_BUBBLE", "OBJECT_CONTAINER", "OBJECT_AI", "OBJECT_ATC", "OBJECT_SCHEDULE",
};
constexpr uint32_t ExceptionNameCount = sizeof ExceptionNames / sizeof ExceptionNames[0];

// Characters of the string definitions 15-20.
const uint32_t StringSizes[] = {8, 32, 64, 128, 256, 260};

constexpr uint32_t WeatherObservationUnavailable = 15;

// A row of the live table, or null for an index the table does not have.
const SimVarEntry* RowAt(int32_t row) {
    if (!SimVarTable || row < 0 || row >= SimVarRowCount) return nullptr;
    return &SimVarTable[row];
}

const char* RowName(const SimVarEntry* row) { return row && row->name ? row->name : ""; }

// Reads a value of T from the datum's value bytes, 0 when they are too few.
template <typename T>
T ValueAt(const uint8_t* value, uint32_t size, uint32_t at = 0) {
    T v{};
    if (at + sizeof(T) <= size) memcpy(&v, value + at, sizeof(T));
    return v;
}

void FormatWriteValue(char* out, size_t room, uint32_t size, const uint8_t* value) {
    switch (size) {
    case 8: snprintf(out, room, "dbl=%.6f]", ValueAt<double>(value, 8)); return;
    case 4: {
        float f = ValueAt<float>(value, 4);
        int32_t i = ValueAt<int32_t>(value, 4);
        snprintf(out, room, "flt=%.6f, int=%d, 0x%08X]", f, i, uint32_t(i));
        return;
    }
    case 2: {
        int16_t s = ValueAt<int16_t>(value, 2);
        snprintf(out, room, "short int=%d, 0x%04X]", s, uint16_t(s));
        return;
    }
    default: break;
    }
    uint32_t n = size < 16 ? size : 16;
    size_t used = 0;
    for (uint32_t i = 0; i < n && used + 4 < room; i++) used += snprintf(out + used, room - used, "%02X ", value[i]);
    out[used] = 0;
    // The last blank (or, with no bytes, the opening bracket) closes the list.
    if (used) out[used - 1] = ']';
}

void FormatReceivedValue(char* out, size_t room, uint32_t type, const uint8_t* value, uint32_t size) {
    switch (type) {
    case SvInt32: {
        int32_t i = ValueAt<int32_t>(value, size);
        snprintf(out, room, "INT32: %d (0x%08X)", i, uint32_t(i));
        return;
    }
    case SvInt64: {
        int64_t i = ValueAt<int64_t>(value, size);
        snprintf(out, room, "INT64: %lld (0x%016llX)", (long long)i, (unsigned long long)i);
        return;
    }
    case SvFloat32: snprintf(out, room, "FLT32: %.12g", ValueAt<float>(value, size)); return;
    case SvFloat64: snprintf(out, room, "FLT64: %.12g", ValueAt<double>(value, size)); return;
    case SvString8: case SvString32: case SvString64: case SvString128: case SvString256: case SvString260: {
        uint32_t chars = StringSizes[type - SvString8];
        // The simulator fills the whole field; a full one has no terminator.
        uint32_t limit = chars < size ? chars : size;
        int n = int(strnlen(reinterpret_cast<const char*>(value), limit));
        snprintf(out, room, "STR%u: \"%.*s\"", chars, n, reinterpret_cast<const char*>(value));
        return;
    }
    case SvLatLonAlt:
        snprintf(out, room, "FLT64 Lat=%.10g, Lon=%.10g, Alt=%.10g", ValueAt<double>(value, size),
                 ValueAt<double>(value, size, 8), ValueAt<double>(value, size, 16));
        return;
    case SvXyz:
        snprintf(out, room, "FLT64 X/P=%.10g, Z/B=%.10g, Y/H=%.10g", ValueAt<double>(value, size),
                 ValueAt<double>(value, size, 16), ValueAt<double>(value, size, 8));
        return;
    default:
        snprintf(out, room, "INT32=%d, FLT32=%.8g, FLT64=%.8g, Other=[%02X, %02X %02X %02X]",
                 ValueAt<int32_t>(value, size), ValueAt<float>(value, size), ValueAt<double>(value, size),
                 ValueAt<uint8_t>(value, size), ValueAt<uint8_t>(value, size, 1), ValueAt<uint8_t>(value, size, 2),
                 ValueAt<uint8_t>(value, size, 3));
        return;
    }
}

}  // namespace

const char* SimConnectExceptionName(uint32_t code) {
    if (code < ExceptionNameCount && ExceptionNames[code]) return ExceptionNames[code];
    return "????";
}

void LogSimVarWrite(int32_t row, uint32_t definitionId, uint32_t size, const void* value) {
    const SimVarEntry* entry = RowAt(row);
    char line[512];
    int n = snprintf(line, sizeof line, "SimWrite[%d]: %04X=\"%s\", DDef=%08X, Ref=%d, Size=%d [", row,
                     entry ? entry->offset : 0, RowName(entry), definitionId, entry ? int(entry->lastSendId) : 0,
                     int(size));
    if (size == 0) {
        line[n - 1] = ']';
    } else {
        FormatWriteValue(line + n, sizeof line - n, size, static_cast<const uint8_t*>(value));
    }
    WriteLogLine(line);
}

void LogSimVarReceived(int32_t row, const void* item, uint32_t available, bool fromSim) {
    const SimVarEntry* entry = RowAt(row);
    if (!entry) return;
    char also[40] = "";
    size_t used = 0;
    for (uint32_t offset : {entry->secondOffset, entry->thirdOffset})
        if (offset) used += snprintf(also + used, sizeof also - used, " [also %04X]", offset);
    uint32_t type = entry->definitionId <= SimVarDefinitionCount ? SimVarDefinitions[entry->definitionId].dataType : 0;
    const uint8_t* value = static_cast<const uint8_t*>(item) + 4;
    uint32_t size = available > 4 ? available - 4 : 0;
    char text[400];
    FormatReceivedValue(text, sizeof text, type, value, size);
    char line[600];
    snprintf(line, sizeof line, "%s: %04X=\"%s\"%s\r\n            %s", fromSim ? "SimRead" : "PanelRd", entry->offset,
             RowName(entry), also, text);
    WriteLogLine(line);
}

void LogSimConnectException(const void* message, const char* text) {
    const uint8_t* m = static_cast<const uint8_t*>(message);
    uint32_t code, sendId, index;
    memcpy(&code, m + 12, 4);
    memcpy(&sendId, m + 16, 4);
    memcpy(&index, m + 20, 4);
    if (!LogOn(14)) {
        if (!text) return;
        if (code == WeatherObservationUnavailable) {
            // Missing observations are normal while the simulator settles.
            bool settled = StartEverythingTick && GetTickCount() - StartEverythingTick >= 20000;
            if (!settled || !LogOn(1)) return;
        }
    }
    char part[48];
    if (code == 5)
        snprintf(part, sizeof part, "Version %u.%u:", index >> 16, index >= 60000 ? index & 0xFFFF : 60905u);
    else
        snprintf(part, sizeof part, "Index param %d on", int32_t(index));
    char line[512];
    snprintf(line, sizeof line, "Exception %u \"%s\", Ref %d, %s %s", code, SimConnectExceptionName(code),
             int32_t(sendId), part, text ? text : "unknown request!");
    WriteLogLine(line);
}

int IsMonitoredSimVarRow(int32_t row) {
    const SimVarEntry* entry = RowAt(row);
    if (!entry) return 0;
    if (LogOn(27) && (entry->offset == 0x0BB2 || entry->offset == 0x0BB6)) return 1;
    bool watched = MonitorWatchesOffset(entry->offset) || (entry->secondOffset && MonitorWatchesOffset(entry->secondOffset)) ||
                   (entry->thirdOffset && MonitorWatchesOffset(entry->thirdOffset));
    return watched ? 1 : 0;
}
