#include "offsets/actions/action_common.h"

#include <cstdlib>
#include <cstring>
#include <map>

#include "controls/control_send.h"
#include "offsets/simvars/controls_table.h"

uint32_t ImageValue(const uint8_t* image, uint32_t offset, uint32_t n) {
    uint32_t v = 0;
    if (n > 4) n = 4;
    if (offset + n <= OffsetAreaSize) memcpy(&v, image + offset, n);
    return v;
}

void TakeWritten(uint32_t offset, uint32_t n) {
    if (offset + n <= OffsetAreaSize) memcpy(OffsetReadImage + offset, OffsetWriteImage + offset, n);
}

void UndoWritten(uint32_t offset, uint32_t n) {
    if (offset + n <= OffsetAreaSize) memcpy(OffsetWriteImage + offset, OffsetReadImage + offset, n);
}

uint32_t ControlNumber(const char* name) {
    // Names are string literals: their address is a stable key.
    static std::map<const char*, uint32_t> known;
    auto it = known.find(name);
    if (it != known.end() && it->second) return it->second;
    // "#n" names a control by number where the table has no name for it.
    uint32_t number = name[0] == '#' ? uint32_t(strtoul(name + 1, nullptr, 10)) : ControlNumberByName(name);
    known[name] = number;
    return number;
}

void SendNamed(const char* name, int32_t parameter, bool axis) {
    uint32_t control = ControlNumber(name);
    if (control) ExSendEvent(control, static_cast<DWORD>(parameter), axis ? -1 : 0);
}
