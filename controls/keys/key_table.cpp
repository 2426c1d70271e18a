#include "controls/keys/key_table.h"

#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "controls/buttons/button_table.h"
#include "controls/keys/key_codes.h"
#include "controls/profiles/profiles.h"
#include "core/log.h"
#include "core/settings/ini_cache.h"
#include "core/settings/options.h"
#include "offsets/ipc/ipc_services.h"
#include "wasm/input_events.h"

KeyTableData KeyTable;
char KeysSpecificName[256];
int KeysMatchLength, KeysMatchPosition;

namespace {

int RememberedShift = -1;   // of the last key-down that matched an entry with a release action

const char* SkipBlanks(const char* p) {
    while (*p == ' ' || *p == '\t') p++;
    return p;
}

// A field that is "0" or empty, directly before a control, is skipped.
bool SkippableField(const char* field) {
    field = SkipBlanks(field);
    if (*field == ',' || *field == 0) return true;
    if (*field != '0') return false;
    field = SkipBlanks(field + 1);
    return *field == ',' || *field == 0;
}

const char* NextField(const char* field) {
    const char* comma = strchr(field, ',');
    return comma ? comma + 1 : nullptr;
}

// Input events given by name get their index when the key acts.
uint32_t ResolveByName(uint32_t control, const char* name, bool keyUp) {
    if (!(control & 0x200000) || (control & 0x80000000u) || (control & 0xFFFF)) return control;
    int32_t index = FindInputEvent(name);
    if (index >= 0) return 0x200000 | static_cast<uint32_t>(index + 1);
    if (keyUp) LogF("**** Input Event '%s' for key up not found", name);
    return control;
}

int TakeKeyLine(int key, const AssignmentLine& line, void* highest) {
    if (KeyTable.count >= KeyEntriesLoaded) return 0;
    KeyEntry& e = KeyTable.entries[KeyTable.count];
    e = {};
    int error = ParseKeyLine(line.text, &e);
    if (error) return error;
    if (e.keptLine[0]) strcpy(e.keptLine, line.asRead);
    e.keyNumber = static_cast<uint32_t>(key + 1);
    strcpy(e.comment, line.comment);
    int* most = static_cast<int*>(highest);
    if (key > *most) *most = key;
    KeyTable.count++;
    return 0;
}

void FormatKeyAction(char* buffer, size_t size, const KeyEntry& e, bool release) {
    if (release)
        FormatControlParam(buffer, size, e.releaseControl, e.releaseParameter, e.releaseValue, e.releaseTarget,
                           e.releaseName);
    else
        FormatControlParam(buffer, size, e.pressControl, e.pressParameter, e.pressValue, e.pressTarget, e.pressName);
}

}  // namespace

int ParseKeyLine(const char* text, KeyEntry* e) {
    const char* p = SkipBlanks(text);
    if (*p == ';' || *p == 0) return 0;   // a comment entry
    int error = ParseOffsetCondition(&p, &e->condition);
    if (error) return error;
    if (*p == 'N' || *p == 'n') {
        e->flags |= KeyNoRepeat;
        p = SkipBlanks(p + 1);
    }
    int vk = atoi(p);
    if (vk < 1 || vk > 255) return 21;
    p = NextField(p);
    if (!p) return 22;
    uint32_t shift = static_cast<uint32_t>(atoi(p));
    p = NextField(p);
    if (!p) return 23;
    if (SkippableField(p)) {
        p = NextField(p);
        if (!p || !*SkipBlanks(p)) return 20;
    }
    e->vk = static_cast<uint16_t>(vk);
    e->shift = KeyBitsToCompact(ShiftNumberToKeyBits(shift));
    if (!ReadControlField(p, &e->pressControl, &e->pressParameter, &e->pressValue, &e->pressTarget, e->pressName)) {
        e->vk = 0;   // kept as read, never acts
        snprintf(e->keptLine, sizeof e->keptLine, "%s", text);
        return 0;
    }
    if (e->pressControl == 0 && e->pressTarget == 0) return 24;
    const char* release = NextField(p);   // the press parameter
    release = release ? NextField(release) : nullptr;
    if (release && SkippableField(release)) {
        const char* after = NextField(release);
        if (after && *SkipBlanks(after)) release = after;
    }
    if (release && *SkipBlanks(release) && !SkippableField(release)) {
        if (!ReadControlField(release, &e->releaseControl, &e->releaseParameter, &e->releaseValue, &e->releaseTarget,
                              e->releaseName)) {
            e->vk = 0;
            snprintf(e->keptLine, sizeof e->keptLine, "%s", text);
        }
    }
    return 0;
}

void ReadKeysSection(const char* aircraft, int writeBack) {
    if (!aircraft) {
        KeyTable.count = KeyTable.generalCount = 0;
        KeyTable.highestGeneral = KeyTable.highestSpecific = -1;
        KeysSpecificName[0] = 0;
        ReadNumberedLines("Keys", IniFilePath, 999, writeBack != 0, TakeKeyLine, &KeyTable.highestGeneral);
        KeyTable.generalCount = KeyTable.count;
        return;
    }
    KeyTable.count = KeyTable.generalCount;
    KeyTable.highestSpecific = -1;
    KeysSpecificName[0] = 0;
    char section[256], path[MAX_PATH];
    if (!FindAssignmentSection("Keys", aircraft, section, path, KeysSpecificName, &KeysMatchLength, &KeysMatchPosition))
        return;
    ReadNumberedLines(section, path, 999, writeBack != 0, TakeKeyLine, &KeyTable.highestSpecific);
}

void FormatKeyLine(const KeyEntry& e, char* buffer, unsigned size) {
    char condition[48], press[160], release[160] = "";
    FormatOffsetCondition(condition, sizeof condition, e.condition);
    FormatKeyAction(press, sizeof press, e, false);
    if (e.releaseControl || e.releaseTarget) {
        release[0] = ',';
        FormatKeyAction(release + 1, sizeof release - 1, e, true);
    }
    snprintf(buffer, size, "%s%s%u,%u,%s%s", condition, (e.flags & KeyNoRepeat) ? "N" : "", e.vk,
             CompactToShiftNumber(static_cast<uint8_t>(e.shift)), press, release);
}

void WriteKeysSection() {
    int kept = 0, general = 0;
    std::vector<uint8_t> ownedGeneral(1000), ownedSpecific(1000);
    for (int i = 0; i < KeyTable.count; i++) {
        KeyEntry& e = KeyTable.entries[i];
        bool isGeneral = i < KeyTable.generalCount;
        if (e.keyNumber && e.keyNumber <= 1000) (isGeneral ? ownedGeneral : ownedSpecific)[e.keyNumber - 1] = 1;
        if ((e.flags & KeyEntryDeleted) || !e.keyNumber) continue;
        if (kept != i) KeyTable.entries[kept] = e;
        kept++;
        if (isGeneral) general++;
    }
    KeyTable.count = kept;
    KeyTable.generalCount = general;
    std::vector<std::string> texts;
    for (int i = 0; i < kept; i++) {
        const KeyEntry& e = KeyTable.entries[i];
        char line[600];
        if (e.keptLine[0]) {
            snprintf(line, sizeof line, "%s", e.keptLine);
        } else if (!e.pressControl && !e.pressTarget) {
            snprintf(line, sizeof line, ";%s", e.comment);
        } else {
            char body[400], pressText[200], releaseText[200] = "";
            FormatKeyLine(e, body, sizeof body);
            DescribeButtonAction(ButtonControl, e.pressControl, e.pressTarget, e.pressParameter, pressText,
                                 sizeof pressText);
            if (e.releaseControl || e.releaseTarget) {
                strcpy(releaseText, ", Release=");
                DescribeButtonAction(ButtonControl, e.releaseControl, e.releaseTarget, e.releaseParameter,
                                     releaseText + 10, sizeof releaseText - 10);
            }
            snprintf(line, sizeof line, "%s%s%s \t-{%s: Press=%s%s }-", body, e.comment[0] ? " ;" : "", e.comment,
                     KeyCodeName(e.vk | CompactToKeyBits(static_cast<uint8_t>(e.shift))), pressText, releaseText);
        }
        texts.push_back(line);
    }
    std::vector<NumberedLine> lines;
    for (int i = 0; i < general; i++)
        lines.push_back({static_cast<int>(KeyTable.entries[i].keyNumber) - 1, texts[static_cast<size_t>(i)].c_str()});
    WriteAssignmentSection("Keys", IniFilePath, lines.data(), static_cast<int>(lines.size()), ownedGeneral.data(), 1000);
    if (!KeysSpecificName[0] && kept == general) return;
    char section[256] = "Keys", path[MAX_PATH];
    snprintf(path, sizeof path, "%s", IniFilePath);
    ProfilePath(section, sizeof section, KeysSpecificName, KeysMatchLength, KeysMatchPosition, path);
    if (strcmp(section, "Keys") == 0 && strcmp(path, IniFilePath) == 0) return;
    lines.clear();
    for (int i = general; i < kept; i++)
        lines.push_back({static_cast<int>(KeyTable.entries[i].keyNumber) - 1, texts[static_cast<size_t>(i)].c_str()});
    WriteAssignmentSection(section, path, lines.data(), static_cast<int>(lines.size()), ownedSpecific.data(), 1000);
}

int ProcessKeyAssignment(uint32_t vk, uint32_t shift, int keyUp, int autoRepeat) {
    if (keyUp && RememberedShift < 0) return 0;
    bool matched = false;
    for (int i = 0; i < KeyTable.count; i++) {
        KeyEntry& e = KeyTable.entries[i];
        if ((e.flags & KeyEntryDeleted) || e.vk != vk || !e.vk) continue;
        uint32_t wanted = keyUp ? static_cast<uint32_t>(RememberedShift) : shift;
        if (e.shift != wanted) continue;
        matched = true;
        if (!CheckOffsetCondition(e.condition)) continue;
        if (!keyUp) {
            e.pressControl = ResolveByName(e.pressControl, e.pressName, false);
            if (!(autoRepeat && (e.flags & KeyNoRepeat)))
                DispatchControl(e.pressControl, static_cast<int32_t>(e.pressParameter), e.pressValue,
                                e.pressTarget, 0, autoRepeat ? 1 : 0);
            if (e.releaseControl || e.releaseTarget) RememberedShift = static_cast<int>(shift);
        } else if (e.releaseControl || e.releaseTarget) {
            e.releaseControl = ResolveByName(e.releaseControl, e.releaseName, true);
            DispatchControl(e.releaseControl, static_cast<int32_t>(e.releaseParameter),
                            e.releaseValue, e.releaseTarget, 0, 0);
        }
    }
    if (matched) return 1;
    RememberedShift = -1;
    return 0;
}
