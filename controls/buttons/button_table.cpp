#include "controls/buttons/button_table.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "controls/joysticks/joy_letters.h"
#include "controls/keys/key_codes.h"
#include "controls/params.h"
#include "controls/profiles/profiles.h"
#include "core/log.h"
#include "core/settings/ini_cache.h"
#include "core/settings/options.h"
#include "offsets/ipc/offset_images.h"

ButtonTableData ButtonTable;
char ButtonsSpecificName[256];
char ButtonsSectionLabel[256];
int ButtonsMatchLength, ButtonsMatchPosition;

int ButtonPollInterval = 25;
bool EliminateTransients;
uint32_t ButtonRepeatInterval = 20;
uint32_t ButtonRepeatDelay = 10;
int InitialButtonJoystick = -1, InitialButtonNumber = -1;
IgnoreEntry IgnoreThese[IgnoreListSize];
int IgnoreTheseCount;
uint8_t ConditionJoysticks[16];
uint32_t AssignedVirtualButtons[300];
bool VirtualButtonsAssigned;
extern bool KeyboardFocus;

namespace {

const char* SkipBlanks(const char* p) {
    while (*p == ' ' || *p == '\t') p++;
    return p;
}

// Past a joystick written as a number or a letter.
const char* SkipJoystickToken(const char* p) {
    p = SkipBlanks(p);
    if (isalpha(static_cast<unsigned char>(*p))) return SkipBlanks(p + 1);
    if (*p == '-' || *p == '+') p++;
    while (isdigit(static_cast<unsigned char>(*p))) p++;
    return SkipBlanks(p);
}

bool JoystickTokenPresent(const char* p) {
    p = SkipBlanks(p);
    return isalnum(static_cast<unsigned char>(*p)) != 0;
}

void CopyBounded(char* dest, size_t size, const char* from, size_t length) {
    if (length >= size) length = size - 1;
    memcpy(dest, from, length);
    dest[length] = 0;
}

void JoystickText(int pc, int joystick, char* text, int size) {
    if (pc == 0 && joystick < 16)
        JoystickIdText(joystick, text, size);
    else
        snprintf(text, static_cast<size_t>(size), "%d", pc * 1000 + joystick);
}

void ResetScanMasks() {
    memset(ConditionJoysticks, 0, sizeof ConditionJoysticks);
    memset(AssignedVirtualButtons, 0, sizeof AssignedVirtualButtons);
    VirtualButtonsAssigned = false;
}

// ---- [Buttons] options ----

void ReadIgnoreThese(const char* value, bool writeBack) {
    IgnoreTheseCount = 0;
    const char* p = value;
    while (*p) {
        p = SkipBlanks(p);
        if (!*p) break;
        int joystick = ParseJoystickId(p, 1, nullptr);
        const char* dot = strchr(p, '.');
        if (joystick < 0 || !dot) break;
        const char* b = dot + 1;
        if (*b == '*') {
            // A whole joystick takes 40 entries; when they no longer fit, the item is refused.
            if (IgnoreTheseCount + 40 > IgnoreListSize) {
                LogF("*** IgnoreThese: %d.* does not fit in the %d entries: ignored", joystick, IgnoreListSize);
            } else {
                for (int i = 0; i < 40; i++)
                    IgnoreThese[IgnoreTheseCount++] = {static_cast<uint16_t>(joystick), static_cast<uint8_t>(i)};
            }
        } else {
            int button = atoi(b);
            if (button > 39 || button < 0 || IgnoreTheseCount >= IgnoreListSize) break;
            IgnoreThese[IgnoreTheseCount++] = {static_cast<uint16_t>(joystick), static_cast<uint8_t>(button)};
        }
        const char* comma = strchr(b, ',');
        if (!comma) break;
        p = comma + 1;
    }
    if (!writeBack || !value[0]) return;
    std::string text;
    for (int i = 0; i < IgnoreTheseCount; i++) {
        char joystick[16], item[40];
        JoystickText(0, IgnoreThese[i].joystick, joystick, sizeof joystick);
        snprintf(item, sizeof item, "%s.%d%s", joystick, IgnoreThese[i].button, i + 1 < IgnoreTheseCount ? ", " : "");
        text += item;
    }
    WriteIniKey("Buttons", "IgnoreThese", text.c_str(), IniFilePath);
}

void ReadButtonRepeat(const char* value, bool present, bool writeBack) {
    int rate = 43, delay = 9;   // 874 / 43 = 20 ms and a delay count of 10
    ButtonRepeatInterval = 20;
    ButtonRepeatDelay = 10;
    if (present) {
        rate = atoi(value);
        ButtonRepeatInterval = rate >= 1 && rate <= 100 ? 874u / static_cast<uint32_t>(rate) : 0;
        if (const char* comma = strchr(value, ',')) {
            delay = atoi(comma + 1);
            ButtonRepeatDelay = delay >= 1 && delay <= 100 ? static_cast<uint32_t>(delay + 1) : 0;
        }
    }
    if (!writeBack) return;
    // Written so that it reads back to the same interval and delay count.
    char text[32];
    snprintf(text, sizeof text, "%d,%d", rate, ButtonRepeatDelay ? static_cast<int>(ButtonRepeatDelay) - 1 : 0);
    WriteIniKey("Buttons", "ButtonRepeat", text, IniFilePath);
}

void ReadButtonOptions(bool writeBack) {
    char v[256];
    ReadIniKey("Buttons", "IgnoreThese", "", v, 255, IniFilePath);
    ReadIgnoreThese(v, writeBack);
    ButtonPollInterval = 25;
    if (ReadIniKey("Buttons", "PollInterval", "", v, 255, IniFilePath)) {
        ButtonPollInterval = atoi(v);
        if (ButtonPollInterval < 0) ButtonPollInterval = 0;
    }
    if (writeBack) {
        char n[16];
        snprintf(n, sizeof n, "%d", ButtonPollInterval);
        WriteIniKey("Buttons", "PollInterval", n, IniFilePath);
    }
    KeyboardFocus = true;
    if (ReadIniKey("Buttons", "KeyboardFocus", "", v, 255, IniFilePath)) KeyboardFocus = _strnicmp(v, "YES", 3) == 0;
    EliminateTransients = false;
    if (ReadIniKey("Buttons", "EliminateTransients", "", v, 255, IniFilePath))
        EliminateTransients = _strnicmp(v, "YES", 3) == 0;
    InitialButtonJoystick = InitialButtonNumber = -1;
    if (ReadIniKey("Buttons", "InitialButton", "", v, 255, IniFilePath)) {
        int joystick = atoi(v);
        const char* comma = strchr(v, ',');
        int button = comma ? atoi(comma + 1) : -1;
        if (joystick >= 0 && joystick < 300 && ((button >= 0 && button <= 31) || (button >= 132 && button <= 227))) {
            InitialButtonJoystick = joystick;
            InitialButtonNumber = button;
        }
    }
    bool present = ReadIniKey("Buttons", "ButtonRepeat", "", v, 255, IniFilePath) > 0;
    ReadButtonRepeat(v, present, writeBack);
    if (writeBack) WriteIniKey("Buttons", nullptr, nullptr, IniFilePath);
}

// "joystick , button" as lines and conditions write them; error codes of the
// caller's kind: badJoystick, then noComma; -1 for a joystick that cannot be read.
int ReadJoystickButton(const char** text, int badJoystick, int noComma, int* id, int* button) {
    const char* p = *text;
    if (!JoystickTokenPresent(p)) return -1;
    *id = ParseJoystickId(p, 1, nullptr);
    if (*id < 0) return -1;
    if (*id % 1000 >= 300 || *id / 1000 > 127) return badJoystick;
    p = SkipJoystickToken(p);
    if (*p != ',') return noComma;
    p = SkipBlanks(p + 1);
    *button = atoi(p);
    while (isdigit(static_cast<unsigned char>(*p))) p++;
    *text = SkipBlanks(p);
    return 0;
}

// Reads compound conditions "(F+j,b)" into the entry.
int ReadConditions(const char** text, ButtonEntry* e) {
    const char* p = SkipBlanks(*text);
    int n = 0;
    while (*p == '(') {
        if (n >= MaxButtonConditions) return 11;
        p = SkipBlanks(p + 1);
        uint8_t flags = 0;
        if (*p == 'F' || *p == 'f') flags |= ConditionFlag, p = SkipBlanks(p + 1);
        if (*p == '+' || *p == '-') {
            if (*p == '-') flags |= ConditionOff;
            p = SkipBlanks(p + 1);
        }
        int id, button;
        if (int error = ReadJoystickButton(&p, 12, 13, &id, &button)) return error;
        if (!((button >= 0 && button <= 31) || (button >= 132 && button <= 227))) return 15;
        if (*p != ')') return 14;
        p = SkipBlanks(p + 1);
        ButtonCondition& c = e->conditions[n];
        c.pc = static_cast<uint8_t>(id / 1000);
        c.joystick = static_cast<uint16_t>((id % 1000) | 0x8000);
        c.button = static_cast<uint8_t>(button);
        e->conditionFlags[n] = flags;
        if (c.pc == 0 && id < 16 && !(flags & ConditionFlag)) ConditionJoysticks[id] = 1;
        n++;
    }
    *text = p;
    return 0;
}

const char* const LuaActionNames[] = {"", "Kill", "Set", "Clear", "Toggle", "Debug", "Value"};

void NameFromSection(const char* section, int number, char* name, size_t size, const char* missing) {
    char key[16];
    snprintf(key, sizeof key, "%d", number);
    if (!ReadIniKey(section, key, "", name, static_cast<uint32_t>(size), IniFilePath)) snprintf(name, size, "%s", missing);
}

}  // namespace

void ReadNumberedLines(const char* section, const char* file, int lastKey, bool writeBack,
                       int (*take)(int key, const AssignmentLine& line, void* context), void* context) {
    bool changed = false;
    for (int key = 0; key <= lastKey; key++) {
        char keyText[16], value[256];
        snprintf(keyText, sizeof keyText, "%d", key);
        if (!ReadIniKey(section, keyText, "", value, 199, file)) continue;
        AssignmentLine line;
        SplitAssignmentLine(value, &line);
        int error = take(key, line, context);
        // With write-back a rejected line is marked; any other line loses an old mark.
        char marked[300];
        if (error > 0)
            snprintf(marked, sizeof marked, "%s << ERROR %d! Line ignored >>", line.asRead, error);
        else
            snprintf(marked, sizeof marked, "%s", line.asRead);
        if (writeBack && strcmp(marked, value) != 0) {
            WriteIniKey(section, keyText, marked, file);
            changed = true;
        }
    }
    if (changed) WriteIniKey(section, nullptr, nullptr, file);
}

bool FindAssignmentSection(const char* kind, const char* aircraft, char* section, char* path, char* name,
                           int* length, int* position) {
    snprintf(section, 256, "%s", kind);
    snprintf(path, MAX_PATH, "%s", IniFilePath);
    int l = 0, at = 0;
    if (!FindSpecificSection(section, aircraft, &l, &at, path)) return false;
    snprintf(name, 256, "%s", aircraft);
    *length = l;
    *position = at;
    return true;
}

bool IsOffsetControl(uint32_t control) { return (control & 0x7F000000) != 0; }

void SplitAssignmentLine(const char* value, AssignmentLine* line) {
    *line = {};
    CopyBounded(line->asRead, sizeof line->asRead, value, strnlen(value, 198));
    if (char* error = strstr(line->asRead, " << ERROR")) *error = 0;
    strcpy(line->text, line->asRead);
    if (char* description = strstr(line->text, "-{")) {
        line->described = true;
        *description = 0;
    }
    if (char* semicolon = strchr(line->text, ';')) {
        CopyBounded(line->comment, sizeof line->comment, semicolon + 1, strlen(semicolon + 1));
        size_t n = strlen(line->comment);
        while (n && (line->comment[n - 1] == ' ' || line->comment[n - 1] == '\t')) line->comment[--n] = 0;
        if (semicolon != line->text) *semicolon = 0;
    }
    size_t n = strlen(line->text);
    while (n && (line->text[n - 1] == ' ' || line->text[n - 1] == '\t')) line->text[--n] = 0;
}

bool ReadControlField(const char* field, uint32_t* control, uint32_t* parameter, double* value, uint16_t* target,
                      char* name) {
    field = SkipBlanks(field);
    char letter = static_cast<char>(toupper(static_cast<unsigned char>(*field)));
    uint32_t c = ParseControlParam(field);
    if (letter == 'P' && c == 0) return false;
    name[0] = 0;
    if ((c & 0x600000) && !(c & 0x80000000u) && (letter == 'I' || letter == 'P')) {
        size_t n = 0;
        while (field[1 + n] && field[1 + n] != ',' && n < 64) n++;
        CopyBounded(name, 65, field + 1, n);
    }
    *target = 0;
    if (IsOffsetControl(c)) {
        *target = static_cast<uint16_t>(c & 0xFFFF);
        c &= 0xFF000000;
    }
    *control = c;
    *parameter = 0;
    *value = 0;
    if (const char* comma = strchr(field, ',')) {
        if ((c & 0x200000) && !(c & 0x80000000u) && !IsOffsetControl(c))
            *value = strtod(comma + 1, nullptr);
        else
            *parameter = static_cast<uint32_t>(ParseParamValue(comma + 1));
    }
    return true;
}

int ParseButtonLine(const char* text, ButtonEntry* e) {
    const char* p = SkipBlanks(text);
    if (*p == ';' || *p == 0) return 0;
    int error = ParseOffsetCondition(&p, &e->condition);
    if (error) return error;
    char type = static_cast<char>(toupper(static_cast<unsigned char>(*p)));
    static const char Types[] = "PURHC";
    static const uint8_t TypeFlags[] = {0, ButtonOnRelease, ButtonRepeats, ButtonHeld, ButtonCompound};
    const char* at = type ? strchr(Types, type) : nullptr;
    if (!at) return 9;
    e->flags = TypeFlags[at - Types];
    p++;
    if (type == 'C') {
        char second = static_cast<char>(toupper(static_cast<unsigned char>(*p)));
        if (second != 'P' && second != 'U' && second != 'R') return 10;
        if (second == 'U') e->flags |= ButtonOnRelease;
        if (second == 'R') e->flags |= ButtonRepeats;
        p++;
        error = ReadConditions(&p, e);
        if (error) return error;
    }
    int id, button;
    error = ReadJoystickButton(&p, 16, 20, &id, &button);
    if (error) return error;
    if (button < 0 || button >= 228) return 17;
    if (*p != ',') return 18;
    p = SkipBlanks(p + 1);
    if (!*p) return 20;
    e->pc = static_cast<uint8_t>(id / 1000);
    e->joystick = static_cast<uint16_t>((id % 1000) | 0x8000);
    e->button = static_cast<uint8_t>(button);
    char action = static_cast<char>(toupper(static_cast<unsigned char>(*p)));
    if (action == 'K') {
        p++;
        uint32_t vk = static_cast<uint32_t>(atoi(p)) & 0xFFFF;
        const char* comma = strchr(p, ',');
        uint32_t shift = comma ? static_cast<uint32_t>(atoi(comma + 1)) : 0;
        e->control = vk | ShiftNumberToKeyBits(shift);
        return 0;
    }
    if (action == 'C') {
        p++;
    } else if (action != 'M' && action != 'P' && action != 'I') {
        return 19;
    }
    e->flags |= ButtonControl;
    if (!ReadControlField(p, &e->control, &e->parameter, &e->value, &e->targetOffset, e->name)) {
        // A preset that does not exist: the line stays as it is and never runs.
        e->joystick = 0;
        CopyBounded(e->keptLine, sizeof e->keptLine, text, strlen(text));
    }
    return 0;
}

void MarkAssignedVirtualButtons(int index) {
    const ButtonEntry& e = ButtonTable.entries[index];
    if (e.pc != 0 || !e.joystick) return;
    int j = e.joystick & 0x7FFF;
    if (j >= 16 && j < 300) {
        AssignedVirtualButtons[j] |= 1u << (e.button & 31);
        VirtualButtonsAssigned = true;
    }
    for (int c = 0; c < MaxButtonConditions && e.conditions[c].joystick; c++) {
        int k = e.conditions[c].joystick & 0x7FFF;
        if (e.conditions[c].pc == 0 && k >= 16 && k < 300) {
            AssignedVirtualButtons[k] |= 1u << (e.conditions[c].button & 31);
            VirtualButtonsAssigned = true;
        }
    }
}

namespace {

// Takes one line of a button section into the table: 0 or its error.
int TakeButtonLine(int key, const AssignmentLine& line, void* highest) {
    if (ButtonTable.count >= ButtonEntriesLoaded) return 0;
    ButtonEntry& e = ButtonTable.entries[ButtonTable.count];
    e = {};
    int error = ParseButtonLine(line.text, &e);
    if (error) return error;
    e.keyNumber = static_cast<uint32_t>(key + 1);
    strcpy(e.comment, line.comment);
    if (e.keptLine[0]) strcpy(e.keptLine, line.asRead);
    int* most = static_cast<int*>(highest);
    if (key > *most) *most = key;
    MarkAssignedVirtualButtons(ButtonTable.count);
    ButtonTable.count++;
    return 0;
}

void LogAircraftLine(const char* section) {
    char title[257];
    memcpy(title, OffsetReadImage + 0x3D00, 256);
    title[256] = 0;
    if (!title[0]) return;
    if (UseAirLocForProfiles && ProfileMode != 0)
        LogF("Aircraft=\"%s\" (using AIR file folder name '%s' for profiles)", title, section);
    else
        LogF("Aircraft=\"%s\"", section);
}

}  // namespace

void ReadButtonsSection(const char* aircraft, int writeBack) {
    if (!aircraft) {
        ButtonTable.count = ButtonTable.generalCount = 0;
        ButtonTable.highestGeneral = ButtonTable.highestSpecific = -1;
        ButtonsSpecificName[0] = 0;
        ResetScanMasks();
        ReadButtonOptions(writeBack != 0);
        ReadNumberedLines("Buttons", IniFilePath, MaxButtonAssignments, writeBack != 0, TakeButtonLine,
                          &ButtonTable.highestGeneral);
        ButtonTable.generalCount = ButtonTable.count;
        return;
    }
    // The assignments of the previous aircraft go, whether or not this one has its own.
    ButtonTable.count = ButtonTable.generalCount;
    ButtonTable.highestSpecific = -1;
    ButtonsSpecificName[0] = 0;
    ResetScanMasks();
    for (int i = 0; i < ButtonTable.count; i++) {
        MarkAssignedVirtualButtons(i);
        const ButtonEntry& e = ButtonTable.entries[i];
        for (int c = 0; c < MaxButtonConditions && e.conditions[c].joystick; c++)
            if (e.conditions[c].pc == 0 && (e.conditions[c].joystick & 0x7FFF) < 16 &&
                !(e.conditionFlags[c] & ConditionFlag))
                ConditionJoysticks[e.conditions[c].joystick & 0x7FFF] = 1;
    }
    char section[256], path[MAX_PATH];
    if (!FindAssignmentSection("Buttons", aircraft, section, path, ButtonsSpecificName, &ButtonsMatchLength,
                               &ButtonsMatchPosition))
        return;
    LogAircraftLine(section);
    // For the log: the section's own name, or the profile's when its file holds it.
    const char* dot = strchr(section, '.');
    snprintf(ButtonsSectionLabel, sizeof ButtonsSectionLabel, "%s", dot ? dot + 1 : CurrentProfileName);
    ReadNumberedLines(section, path, MaxButtonAssignments, writeBack != 0, TakeButtonLine, &ButtonTable.highestSpecific);
}

void FormatControlParam(char* buffer, size_t size, uint32_t control, uint32_t parameter, double value,
                        uint16_t targetOffset, const char* name) {
    if (IsOffsetControl(control)) {
        // The bit and set operations take a value of the offset's size; the
        // others pack a step and a limit into all 32 bits, which must survive.
        static const int Digits[] = {8, 2, 4, 8};
        bool sized = ((control >> 26) & 31) < 4;
        int digits = sized ? Digits[(control >> 24) & 3] : 8;
        uint32_t mask = digits == 8 ? 0xFFFFFFFF : (1u << (digits * 4)) - 1;
        snprintf(buffer, size, "x%08X,x%0*X", (control & 0xFF000000) | targetOffset, digits, parameter & mask);
    } else if (control & 0x80000000u) {
        static const char Actions[] = "RKSCTDV";
        snprintf(buffer, size, "L%u:%c,%d", (control >> 16) & 127, Actions[(control & 0xFFFF) % 7],
                 static_cast<int32_t>(parameter));
    } else if (control & 0x200000) {
        snprintf(buffer, size, "I%s,%lf", name ? name : "", value);
    } else if (control & 0x400000) {
        snprintf(buffer, size, "P%s,%d", name ? name : "", static_cast<int32_t>(parameter));
    } else if (control & 0x800000) {
        snprintf(buffer, size, "M%u:%u,%d", (control >> 16) & 127, control & 0xFFFF, static_cast<int32_t>(parameter));
    } else {
        snprintf(buffer, size, "%u,%d", control, static_cast<int32_t>(parameter));
    }
}

void FormatButtonCondition(const ButtonEntry& e, int index, char* buffer, size_t size) {
    const ButtonCondition& c = e.conditions[index];
    char joystick[16];
    JoystickText(c.pc, c.joystick & 0x7FFF, joystick, sizeof joystick);
    snprintf(buffer, size, "(%s%c%s,%d)", (e.conditionFlags[index] & ConditionFlag) ? "F" : "",
             (e.conditionFlags[index] & ConditionOff) ? '-' : '+', joystick, c.button);
}

void FormatButtonLine(const ButtonEntry& e, char* buffer, size_t size) {
    char condition[48];
    FormatOffsetCondition(condition, sizeof condition, e.condition);
    char type[4] = {};
    if (e.flags & ButtonCompound) {
        type[0] = 'C';
        type[1] = (e.flags & ButtonOnRelease) ? 'U' : (e.flags & ButtonRepeats) ? 'R' : 'P';
    } else {
        type[0] = (e.flags & ButtonOnRelease) ? 'U' : (e.flags & ButtonRepeats) ? 'R' : (e.flags & ButtonHeld) ? 'H' : 'P';
    }
    std::string conditions;
    for (int c = 0; (e.flags & ButtonCompound) && c < MaxButtonConditions && e.conditions[c].joystick; c++) {
        char one[48];
        FormatButtonCondition(e, c, one, sizeof one);
        conditions += one;
    }
    char joystick[16], action[160];
    JoystickText(e.pc, e.joystick & 0x7FFF, joystick, sizeof joystick);
    if (e.flags & ButtonControl)
        FormatControlParam(action, sizeof action, e.control, e.parameter, e.value, e.targetOffset, e.name);
    else
        snprintf(action, sizeof action, "%u,%u", e.control & 0xFFFF, KeyBitsToShiftNumber(e.control));
    snprintf(buffer, size, "%s%s%s%s,%d,%c%s", condition, type, conditions.c_str(), joystick, e.button,
             (e.flags & ButtonControl) ? 'C' : 'K', action);
}

void DescribeButtonAction(uint8_t flags, uint32_t control, uint16_t targetOffset, uint32_t parameter, char* buffer,
                          size_t size) {
    if (!(flags & ButtonControl)) {
        snprintf(buffer, size, "Key press: %s", KeyCodeName(control));
        return;
    }
    if (IsOffsetControl(control)) {
        static const char* const Operations[] = {"Offset Set", "Offset Setbits", "Offset Clrbits", "Offset Togglebits",
                                                 "Offset Incr", "", "", "", "Offset Decr", "", "", "",
                                                 "Offset Incr", "", "", "", "Offset Decr", "", "", "",
                                                 "Offset Cyclic Inc", "", "", "", "Offset Cyclic Dec", "", "", "",
                                                 "Offset Float32 Set", "Offset Float64 Set", "Offset Float32 Inc",
                                                 "Offset Float64 Inc"};
        uint32_t code = (control >> 26) & 31;
        const char* name = Operations[code][0] ? Operations[code] : "Offset control";
        int n = snprintf(buffer, size, "%s, offset %04X", name, targetOffset);
        if (code >= 4 && code < 20 && n > 0)
            snprintf(buffer + n, size - static_cast<size_t>(n), " (%s=%d, Limit=%d)", (code & 8) ? "Decr" : "Incr",
                     static_cast<int>(parameter & 0xFFFF), static_cast<int>(parameter >> 16));
        else if (code >= 28 && n > 0)
            snprintf(buffer + n, size - static_cast<size_t>(n), " (%.06f)", static_cast<int32_t>(parameter) / 1000.0);
        return;
    }
    if (control & 0x80000000u) {
        char file[128];
        NameFromSection("LuaFiles", static_cast<int>((control >> 16) & 127), file, sizeof file, "ERROR: unknown Lua!");
        uint32_t action = control & 0xFFFF;
        int n = snprintf(buffer, size, "Lua%s %s", action < 7 ? LuaActionNames[action] : "", file);
        if (action >= 2 && action <= 4 && n > 0)
            snprintf(buffer + n, size - static_cast<size_t>(n), " (Flag %u)", parameter);
        return;
    }
    if (control & 0x200000) {
        snprintf(buffer, size, "Input Event #%u", control & 0xFFFFF);
        return;
    }
    if (control & 0x400000) {
        snprintf(buffer, size, "Preset #%u", control & 0xFFFFF);
        return;
    }
    if (control & 0x800000) {
        char file[128];
        NameFromSection("MacroFiles", static_cast<int>((control >> 16) & 127), file, sizeof file,
                        "ERROR: unknown Macro!");
        snprintf(buffer, size, "Macro %s: %u", file, control & 0xFFFF);
        return;
    }
    if (control == 1006) {
        snprintf(buffer, size, "KEYSEND %u for Lanvex", parameter);
        return;
    }
    if (control >= 0x11000 && control < 0x20000) {
        snprintf(buffer, size, "Custom control: %u", control);
        return;
    }
    if (control >= 1003 && control <= 1005) {
        snprintf(buffer, size, "%s: Joy %u Button %u", ControlName(control), parameter >> 8, parameter & 0xFF);
        return;
    }
    snprintf(buffer, size, "%s", ControlName(control));
}

void WriteAssignmentSection(const char* section, const char* file, const NumberedLine* lines, int count,
                            const uint8_t* ownedKeys, int ownedSize) {
    std::vector<char> old(IniCacheSize);
    EnterIniCacheLock();
    DWORD got = GetPrivateProfileSectionA(section, old.data(), static_cast<DWORD>(old.size()), file);
    std::string others;
    struct Kept {
        int key;
        std::string text;
    };
    std::vector<Kept> numbered;
    for (DWORD i = 0; i < got && old[i];) {
        std::string entry(&old[i]);
        i += static_cast<DWORD>(entry.size()) + 1;
        size_t eq = entry.find('=');
        std::string key = entry.substr(0, eq);
        bool number = !key.empty() && key.find_first_not_of("0123456789") == std::string::npos && key.size() < 6;
        if (!number) {
            others += entry;
            others += '\0';
            continue;
        }
        int k = atoi(key.c_str());
        if (k < ownedSize && ownedKeys[k]) continue;   // ours: written below or deleted
        numbered.push_back({k, eq == std::string::npos ? "" : entry.substr(eq + 1)});
    }
    for (int i = 0; i < count; i++) numbered.push_back({lines[i].key, lines[i].text});
    std::stable_sort(numbered.begin(), numbered.end(), [](const Kept& a, const Kept& b) { return a.key < b.key; });
    std::string text = others;
    for (const Kept& k : numbered) {
        text += std::to_string(k.key) + "=" + k.text;
        text += '\0';
    }
    text += '\0';
    WritePrivateProfileSectionA(section, text.data(), file);
    LeaveIniCacheLock();
    InvalidateIniCache();
}

void WriteButtonsSection() {
    // Compact: deleted and empty entries go (their keys with them).
    int kept = 0, general = 0;
    constexpr int KeySpace = 10000;
    std::vector<uint8_t> ownedGeneral(KeySpace), ownedSpecific(KeySpace);
    for (int i = 0; i < ButtonTable.count; i++) {
        ButtonEntry& e = ButtonTable.entries[i];
        bool isGeneral = i < ButtonTable.generalCount;
        if (e.keyNumber && e.keyNumber <= KeySpace) (isGeneral ? ownedGeneral : ownedSpecific)[e.keyNumber - 1] = 1;
        bool empty = !e.joystick && !e.comment[0] && !e.keptLine[0];
        if (e.flags == ButtonDeleted || empty || !e.keyNumber) continue;
        if (kept != i) ButtonTable.entries[kept] = e;
        kept++;
        if (isGeneral) general++;
    }
    ButtonTable.count = kept;
    ButtonTable.generalCount = general;
    std::vector<std::string> texts(static_cast<size_t>(kept));
    for (int i = 0; i < kept; i++) {
        const ButtonEntry& e = ButtonTable.entries[i];
        char line[512];
        if (e.keptLine[0]) {
            snprintf(line, sizeof line, "%s", e.keptLine);
        } else if (!e.joystick) {
            snprintf(line, sizeof line, ";%s", e.comment);
        } else {
            char body[256], description[200];
            FormatButtonLine(e, body, sizeof body);
            DescribeButtonAction(e.flags, e.control, e.targetOffset, e.parameter, description, sizeof description);
            snprintf(line, sizeof line, "%s%s%s \t-{%s}-", body, e.comment[0] ? " ;" : "", e.comment, description);
        }
        texts[static_cast<size_t>(i)] = line;
    }
    std::vector<NumberedLine> lines;
    for (int i = 0; i < general; i++)
        lines.push_back({static_cast<int>(ButtonTable.entries[i].keyNumber) - 1, texts[static_cast<size_t>(i)].c_str()});
    WriteAssignmentSection("Buttons", IniFilePath, lines.data(), static_cast<int>(lines.size()), ownedGeneral.data(),
                           KeySpace);
    if (!ButtonsSpecificName[0] && ProfileMode == 0 && kept == general) return;
    char section[256] = "Buttons", path[MAX_PATH];
    snprintf(path, sizeof path, "%s", IniFilePath);
    ProfilePath(section, sizeof section, ButtonsSpecificName, ButtonsMatchLength, ButtonsMatchPosition, path);
    if (strcmp(section, "Buttons") == 0 && strcmp(path, IniFilePath) == 0) return;
    lines.clear();
    for (int i = general; i < kept; i++) {
        lines.push_back({static_cast<int>(ButtonTable.entries[i].keyNumber) - 1, texts[static_cast<size_t>(i)].c_str()});
        if (LogOn(62)) {
            if (i == general)
                WriteLogLine(ProfileMode ? "[Buttons] now profile-specific:" : "[Buttons] now aircraft-specific:");
            LogF("   %d=%s", ButtonTable.entries[i].keyNumber - 1, texts[static_cast<size_t>(i)].c_str());
        }
    }
    WriteAssignmentSection(section, path, lines.data(), static_cast<int>(lines.size()), ownedSpecific.data(), KeySpace);
}
