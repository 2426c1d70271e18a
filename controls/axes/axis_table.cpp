#include "controls/axes/axis_table.h"

#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "controls/axes/axis_poll.h"
#include "controls/buttons/button_table.h"
#include "controls/calibration/calibration.h"
#include "controls/joysticks/joy_letters.h"
#include "controls/params.h"
#include "controls/profiles/profiles.h"
#include "core/addon_dlls.h"
#include "core/log.h"
#include "wasm/macros/macro_files.h"
#include "core/settings/ini_cache.h"
#include "core/settings/options.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/actions/operations.h"
#include "wasm/input_events.h"
#include "wasm/presets.h"

AxisEntry AxisTable[AxisEntries];
uint32_t AxisScanMask[AxisSlots], RawAxisScanMask[AxisSlots], IgnoredAxisMask[AxisSlots];
uint32_t OffsetAxisMaximum[3][6];
int32_t LastAxisValues[AxisEntries];
int AxisPollInterval = 10, RangeRepeatInterval = 100;
char SpecificAxesName[261];
int HighestAxisLine;
bool DefaultAxesApplied;
bool ExternalScannerMarked;

namespace {

// Error codes of a failing line, written into its " << ERROR %d! Line ignored >>" mark.
enum AxisLineError {
    ErrNoComma = 1, ErrForm, ErrDirectAction, ErrOffsetMode, ErrNoFreeRange, ErrNoTo, ErrNoEnterAction,
    ErrUnknownPreset
};

bool FirstRead = true;
volatile bool Rebuilding;
int SpecificLength, SpecificPosition;
struct KeptLine {
    int key;
    std::string text;
};
std::vector<KeptLine> FailedLines;   // written back at their own keys, marked

const char* SkipBlanks(const char* p) {
    while (*p == ' ' || *p == '\t') p++;
    return p;
}

int AxisOfLetter(char c) {
    const char* at = strchr(AxisLetters, toupper(static_cast<unsigned char>(c)));
    return c && at ? static_cast<int>(at - AxisLetters) : -1;
}

int32_t Decimal(const char*& p) {
    p = SkipBlanks(p);
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') p++;
    int64_t v = 0;
    while (isdigit(static_cast<unsigned char>(*p))) {
        if (v < 0x100000000LL) v = v * 10 + (*p - '0');
        p++;
    }
    if (negative) v = -v;
    return static_cast<int32_t>(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v);
}

// Splits at commas; fields keep their text up to the next comma.
std::vector<std::string> Fields(const char* text) {
    std::vector<std::string> out;
    std::string f;
    for (const char* p = text;; p++) {
        if (*p == ',' || !*p) {
            out.push_back(f);
            f.clear();
            if (!*p) break;
        } else {
            f += *p;
        }
    }
    return out;
}

bool IsOffsetSet(uint32_t a) {
    uint32_t outside = a & 0xFFFF0000u & ~0x03000000u;
    if (outside == 0 && (a & 0x7F000000)) return true;
    return (a & 0xFF000000u) && !(a & (0x80000000u | 0x08000000u | 0x02000000u | 0x01000000u | 0x00FF0000u));
}

bool InputEventAction(uint32_t a) { return (a & 0x200000) && !(a & 0x80000000u); }
bool NamedAction(uint32_t a) { return (a & 0x600000) && !(a & 0x80000000u); }

// The name after the field's first letter, cut at 64 characters.
void ActionName(const std::string& field, char* name) {
    std::string f = SkipBlanks(field.c_str());
    snprintf(name, 65, "%s", f.size() > 1 ? f.substr(1, 64).c_str() : "");
}

int ParseMain(int slot, int axis, const std::vector<std::string>& f, bool raw, AxisEntry& e) {
    const char* p = f[1].c_str();
    p = SkipBlanks(p);
    if (raw) p++;
    e.delta = Decimal(p);
    if (axis >= 8) e.delta = 0;
    if (*p == '/') {
        p++;
        int32_t delay = Decimal(p);
        if (delay >= 2 * AxisPollInterval && AxisPollInterval > 0) {
            int64_t n = (int64_t(delay) + AxisPollInterval / 2) / AxisPollInterval;
            if (n > 200) {
                n = 200;
                delay = 200 * AxisPollInterval;
            }
            e.delay = delay;
            e.delayLength = static_cast<uint16_t>(n / 2);
            e.delayPosition = 0;
            for (int32_t& d : e.delayLine) d = NoAxisValue;
        }
    }
    e.flags = raw ? AxisRawOrRepeating : 0;
    size_t at = 2;
    if (at < f.size()) {
        std::string kind = SkipBlanks(f[at].c_str());
        char k = static_cast<char>(toupper(kind.empty() ? 0 : static_cast<unsigned char>(kind[0])));
        if (k == 'D' || k == 'F') {
            if (k == 'D') e.flags |= AxisDirect;
            at++;
            for (int n = 0; n < 4 && at < f.size(); n++) {
                std::string field = SkipBlanks(f[at].c_str());
                char first = field.empty() ? 0 : field[0];
                if (first == '*' || first == '+' || first == '-' || first == 'R' || first == 'r') break;
                at++;
                uint32_t a = field.empty() ? 0 : ParseControlParam(field.c_str());
                char letter = static_cast<char>(toupper(static_cast<unsigned char>(first)));
                if (letter == 'P' && !a) return ErrUnknownPreset;
                if (a && (e.flags & AxisDirect) && a > 48) return ErrDirectAction;
                if (a && !(e.flags & AxisDirect)) {
                    bool offsetSet = IsOffsetSet(a);
                    if (e.flags & AxisOffsetMode) {
                        if (!offsetSet || (n != 0 && n != 2)) return ErrOffsetMode;
                    } else if (offsetSet) {
                        if (n != 0 && n != 2) return ErrOffsetMode;
                        e.flags |= AxisOffsetMode;
                    }
                }
                if (a & 0x400000) e.flags |= AxisPreset;
                e.actions[n] = a;
                if (NamedAction(a) && (letter == 'P' || letter == 'I')) ActionName(field, e.actionNames[n]);
            }
        }
    }
    for (; at < f.size(); at++) {
        const char* o = SkipBlanks(f[at].c_str());
        if (*o == '*') {
            e.scale = static_cast<float>(atof(o + 1));
        } else if (*o == '+' || *o == '-') {
            e.offset = Decimal(o);
        } else if (*o == 'R' || *o == 'r') {
            o++;
            int32_t n = Decimal(o);
            n = n < 0 ? 0 : n > 8 ? 8 : n;
            if (slot >= 16) OffsetAxisMaximum[slot - 16][axis] = (1u << (7 + n)) - 1;
        } else {
            break;
        }
    }
    for (uint32_t a : e.actions)
        if (a) e.flags |= AxisActionsSet;
    return 0;
}

int ParseRangeAction(const std::vector<std::string>& f, size_t at, uint32_t& action, char* name, int32_t& parameter,
                     double& value) {
    std::string field = SkipBlanks(f[at].c_str());
    char letter = static_cast<char>(toupper(field.empty() ? 0 : static_cast<unsigned char>(field[0])));
    action = field.empty() ? 0 : ParseControlParam(field.c_str());
    if (letter == 'P' && !action) return ErrUnknownPreset;
    name[0] = 0;
    if (NamedAction(action) && (letter == 'I' || letter == 'P')) ActionName(field, name);
    parameter = 0;
    value = 0;
    if (at + 1 < f.size()) {
        if (InputEventAction(action)) value = atof(SkipBlanks(f[at + 1].c_str()));
        else parameter = ParseParamValue(f[at + 1].c_str());
    }
    return 0;
}

int ParseRange(int slot, int axis, const std::vector<std::string>& f, AxisEntry& e) {
    const char* k = SkipBlanks(f[1].c_str());
    AxisRange r{};
    r.kind = toupper(static_cast<unsigned char>(k[0])) == 'U' ? 1 : toupper(static_cast<unsigned char>(k[0])) == 'D' ? 2 : 3;
    if (toupper(static_cast<unsigned char>(k[1])) == 'R') r.kind |= 4;
    if (e.delta == 0) e.delta = slot >= 16 ? 512 : axis < 8 ? 256 : 0;
    int free = -1;
    for (int n = 0; n < 10 && free < 0; n++)
        if (!e.ranges[n].kind) free = n;
    if (free < 0) return ErrNoFreeRange;
    if (f.size() < 4) return ErrNoTo;
    const char* p = f[2].c_str();
    int32_t a = Decimal(p);
    p = f[3].c_str();
    int32_t b = Decimal(p);
    r.from = a < b ? a : b;
    r.to = a < b ? b : a;
    if (f.size() < 5 || SkipBlanks(f[4].c_str())[0] == 0) return ErrNoEnterAction;
    if (int error = ParseRangeAction(f, 4, r.enter, r.enterName, r.enterParameter, r.enterValue)) return error;
    if (!r.enter) return ErrNoEnterAction;
    if (f.size() > 6)
        if (int error = ParseRangeAction(f, 6, r.leave, r.leaveName, r.leaveParameter, r.leaveValue)) return error;
    e.ranges[free] = r;
    e.flags |= AxisHasRanges;
    return 0;
}

void WriteKeepRange(char* text, size_t size, const AxisRange& r, bool enter) {
    uint32_t a = enter ? r.enter : r.leave;
    const char* name = enter ? r.enterName : r.leaveName;
    if (InputEventAction(a)) snprintf(text, size, ",I%s,%lf", name, enter ? r.enterValue : r.leaveValue);
    else if ((a & 0x400000) && !(a & 0x80000000u) && name[0])
        snprintf(text, size, ",P%s,%d", name, enter ? r.enterParameter : r.leaveParameter);
    else FormatAxisControlParam(text, a, enter ? r.enterParameter : r.leaveParameter);
}

void Describe(uint32_t a, char* text, size_t size) {
    DescribeButtonAction(1, a & 0x7F000000 ? a & 0xFF000000 : a, static_cast<uint16_t>(a & 0xFFFF), 0, text, size);
}

void JoystickText(int slot, char* text) { JoystickIdText(slot, text, 8); }

void ReadIgnoreThese() {
    char v[256];
    if (ReadIniKey("Axes", "IgnoreThese", "", v, 255, IniFilePath) <= 0 || !v[0]) return;
    for (const std::string& item : Fields(v)) {
        const char* s = SkipBlanks(item.c_str());
        int joystick = ParseJoystickId(s, 0, nullptr);
        const char* dot = strchr(s, '.');
        int axis = dot ? AxisOfLetter(dot[1]) : -1;
        if (joystick < 0 || joystick >= AxisSlots || axis < 0) break;
        IgnoredAxisMask[joystick] |= 1u << axis;
    }
    std::string out;
    for (int s = 0; s < AxisSlots; s++)
        for (int a = 0; a < AxesPerSlot; a++)
            if ((IgnoredAxisMask[s] >> a) & 1) {
                char j[8];
                JoystickText(s, j);
                if (!out.empty()) out += ", ";
                out += std::string(j) + "." + AxisLetters[a];
            }
    WriteIniKey("Axes", "IgnoreThese", out.empty() ? nullptr : out.c_str(), IniFilePath);
}

void TwoActionDefaults() {
    static const struct {
        int axis;
        uint32_t a1, a2;
    } Defaults[] = {{0, 4, 9}, {1, 10, 0}, {2, 5, 17}, {3, 18, 0}, {4, 6, 13}, {5, 14, 0}};
    for (const auto& d : Defaults) {
        AxisEntry& e = AxisTable[17 * AxesPerSlot + d.axis];
        if (e.flags) continue;
        e.flags = AxisActionsSet | AxisDirect;
        e.delta = 256;
        e.actions[0] = d.a1;
        e.actions[1] = d.a2;
        AxisScanMask[17] |= 1u << d.axis;
    }
    RawAxisScanMask[16] = RawAxisScanMask[17] = 0;
}

}  // namespace

bool AxesBeingRebuilt() { return Rebuilding; }

int ParseAxisLine(const char* line) {
    const char* p = SkipBlanks(line);
    int joystick = ParseJoystickId(p, 0, nullptr);
    if (joystick < 0 || joystick >= AxisSlots) return -1;
    if (isalpha(static_cast<unsigned char>(*p))) p++;
    else
        while (isdigit(static_cast<unsigned char>(*p))) p++;
    int axis = AxisOfLetter(*p);
    if (axis < 0) return -1;
    p++;
    if (*SkipBlanks(p) != ',') return ErrNoComma;
    std::vector<std::string> f = Fields(SkipBlanks(p));
    if (f.size() < 2) return ErrNoComma;
    AxisEntry& entry = AxisTable[joystick * AxesPerSlot + axis];
    char kind = static_cast<char>(toupper(static_cast<unsigned char>(SkipBlanks(f[1].c_str())[0])));
    // Parsed into a copy: a failing line changes nothing that good lines set.
    static AxisEntry work;
    work = entry;
    if (kind == 'U' || kind == 'D' || kind == 'B') {
        if (int error = ParseRange(joystick, axis, f, work)) return error;
        entry = work;
        return 0;
    }
    bool raw = kind == 'R';
    if ((raw && AxisScanMask[joystick]) || (!raw && RawAxisScanMask[joystick])) return ErrForm;
    uint32_t keptRanges = work.flags & AxisHasRanges;
    memset(work.actions, 0, sizeof work.actions);
    memset(work.actionNames, 0, sizeof work.actionNames);
    work.delay = 0;
    work.delayLength = work.delayPosition = 0;
    work.scale = 0;
    work.offset = 0;
    if (int error = ParseMain(joystick, axis, f, raw, work)) return error;
    work.flags |= keptRanges;   // range lines read before keep their records
    entry = work;
    (raw ? RawAxisScanMask : AxisScanMask)[joystick] |= 1u << axis;
    return 0;
}

int FormatAxisControl(char* text, uint32_t a) {
    if (a & 0x7F000000) return sprintf(text, ",x%08X", a);
    if (a & 0x80000000u) {
        uint32_t low = a & 0xFFFF;
        return sprintf(text, ",L%u:%c", (a >> 16) & 127, "RKSCTDVX"[low < 7 ? low : 7]);
    }
    if (a & 0x800000) return sprintf(text, ",M%u:%u", (a >> 16) & 127, a & 0xFFFF);
    if (a & 0x400000) {
        int32_t n = static_cast<int32_t>(a & 0xFFFF);
        return sprintf(text, ",P%s", n < PresetCount && PresetTable ? PresetTable[n].name : "");
    }
    return sprintf(text, ",%u", a);
}

int FormatAxisControlParam(char* text, uint32_t a, int32_t p) {
    if (a & 0x7F000000) {
        static const int Widths[4] = {0, 2, 4, 8};
        static const uint32_t Masks[4] = {0, 0xFF, 0xFFFF, 0xFFFFFFFF};
        int size = (a & 0x70000000) ? 3 : (a >> 24) & 3;
        return sprintf(text, ",x%08X,x%0*X", a, Widths[size], static_cast<uint32_t>(p) & Masks[size]);
    }
    if (a & 0x80000000u) {
        uint32_t low = a & 0xFFFF;
        return sprintf(text, ",L%u:%c,%d", (a >> 16) & 127, "RKSCTDVX"[low < 7 ? low : 7], p);
    }
    if (a & 0x800000) return sprintf(text, ",M%u:%u,%d", (a >> 16) & 127, a & 0xFFFF, p);
    if (a & 0x400000) {
        int32_t n = static_cast<int32_t>(a & 0xFFFF);
        return sprintf(text, ",P%s,%d", n < PresetCount && PresetTable ? PresetTable[n].name : "", p);
    }
    return sprintf(text, ",%u,%d", a, p);
}

void SetDefaultAxes() {
    DefaultAxesApplied = true;
    AxisTable[16 * AxesPerSlot + 0] = AxisEntry{};
    AxisTable[16 * AxesPerSlot + 1] = AxisEntry{};
    AxisScanMask[16] = AxisScanMask[17] = 0;
    RawAxisScanMask[16] = RawAxisScanMask[17] = 0;
    static const struct {
        int slot, axis;
        uint32_t action;
        bool always;
    } Defaults[] = {{16, 0, 1, true},  {16, 1, 2, true},  {16, 3, 3, true},  {16, 4, 7, true},
                    {16, 5, 8, true},  {17, 0, 4, false}, {17, 2, 5, false}, {17, 4, 6, false}};
    for (const auto& d : Defaults) {
        AxisEntry& e = AxisTable[d.slot * AxesPerSlot + d.axis];
        if (!d.always && e.flags) continue;
        e.flags = AxisActionsSet | AxisDirect;
        e.delta = 256;
        e.actions[0] = d.action;
        AxisScanMask[d.slot] |= 1u << d.axis;
    }
}

// The macro and plug-in file lists still have to be built.
static bool MacroListsPending = true;

void ReadAxesSection(const char* aircraft) {
    // The polling is halted and the running pass finished before the table changes.
    Rebuilding = true;
    WaitForAxisPass();
    if (FirstRead) {
        for (int32_t& v : LastAxisValues) v = NoAxisValue;
        FirstRead = false;
    }
    MarkArbitrationForClearing();
    memset(AxisScanMask, 0, sizeof AxisScanMask);
    memset(RawAxisScanMask, 0, sizeof RawAxisScanMask);
    memset(IgnoredAxisMask, 0, sizeof IgnoredAxisMask);
    memset(AxisTable, 0, sizeof AxisTable);
    FailedLines.clear();
    char v[256];
    AxisPollInterval = 10;
    if (ReadIniKey("Axes", "PollInterval", "", v, 32, IniFilePath) > 0 && v[0]) {
        const char* p = v;
        AxisPollInterval = Decimal(p);
    }
    if (AxisPollInterval < 5) AxisPollInterval = 5;
    snprintf(v, sizeof v, "%d", AxisPollInterval);
    WriteIniKey("Axes", "PollInterval", v, IniFilePath);
    ReadIgnoreThese();
    // Stored now: the lines below may load other sections into the cache.
    WriteIniKey("Axes", nullptr, nullptr, IniFilePath);
    char section[256] = "Axes", path[MAX_PATH];
    snprintf(path, sizeof path, "%s", IniFilePath);
    int length = 0, position = 0;
    bool specific = aircraft && aircraft[0] && FindSpecificSection(section, aircraft, &length, &position, path);
    if (!specific) {
        snprintf(section, sizeof section, "Axes");
        snprintf(path, sizeof path, "%s", IniFilePath);
    }
    HighestAxisLine = 0;
    bool any = false;
    RangeRepeatInterval = 100;
    if (ReadIniKey(section, "RangeRepeatRate", "", v, 32, path) <= 0 || !v[0]) {
        WriteIniKey(section, "RangeRepeatRate", "10", path);
        WriteIniKey(section, nullptr, nullptr, path);
    } else {
        const char* p = v;
        int32_t r = Decimal(p);
        if (r >= 1 && r <= 100) RangeRepeatInterval = 1000 / r;
    }
    for (int n = 0; n <= 1024; n++) {
        char key[8];
        snprintf(key, sizeof key, "%d", n);
        if (ReadIniKey(section, key, "", v, 199, path) <= 0 || !v[0]) continue;
        any = true;
        if (n > HighestAxisLine) HighestAxisLine = n;
        AssignmentLine line;
        SplitAssignmentLine(v, &line);
        int error = ParseAxisLine(line.text);
        if (error > 0) {
            char marked[300];
            snprintf(marked, sizeof marked, "%s << ERROR %d! Line ignored >>", line.asRead, error);
            FailedLines.push_back({n, marked});
        }
    }
    if (specific && any) {
        snprintf(SpecificAxesName, sizeof SpecificAxesName, "%s", aircraft);
        SpecificLength = length;
        SpecificPosition = position;
    } else {
        SpecificAxesName[0] = 0;
    }
    if (Ga28rChainBound()) SetDefaultAxes();
    else if (ExternalScannerMarked) TwoActionDefaults();
    for (AxisEntry& e : AxisTable) e.settle = 0;
    SetDirectAxisList();
    SetToeBrakeValue(0, 0);
    SetToeBrakeValue(1, 0);
    WriteIniKey(section, nullptr, nullptr, path);
    // The macro and plug-in lists are built once, with the first general read.
    if (!specific && MacroListsPending) {
        MacroListsPending = false;
        FreeMacroFiles();
        ScanLuaAndMacroFiles(0);
        ScanLuaAndMacroFiles(1);
    }
    Rebuilding = false;
    WriteAxesSection(0);
}

void WriteAxesSection(int clearOnly) {
    char section[300] = "Axes", path[MAX_PATH];
    snprintf(path, sizeof path, "%s", IniFilePath);
    if (SpecificAxesName[0]) ProfilePath(section, sizeof section, SpecificAxesName, SpecificLength, SpecificPosition, path);
    if (HighestAxisLine == 0 && !clearOnly) {
        WriteIniKey(section, "RangeRepeatRate", "10", path);
        WriteIniKey(section, nullptr, nullptr, path);
    }
    // Keys we own: numbered lines whose joystick part is readable.
    std::vector<uint8_t> owned(1100), notOurs(1100);
    for (int n = 0; n <= HighestAxisLine && n < 1025; n++) {
        char key[8], v[256];
        snprintf(key, sizeof key, "%d", n);
        if (ReadIniKey(section, key, "", v, 199, path) <= 0) continue;
        if (clearOnly || ParseJoystickId(v, 0, nullptr) >= 0) owned[static_cast<size_t>(n)] = 1;
        else notOurs[static_cast<size_t>(n)] = 1;
    }
    std::vector<std::string> texts;
    std::vector<int> keys;
    std::vector<uint8_t> used = notOurs;
    if (!clearOnly)
        for (const KeptLine& k : FailedLines) {
            texts.push_back(k.text);
            keys.push_back(k.key);
            used[static_cast<size_t>(k.key)] = 1;
        }
    int counter = 0, last = 0;
    auto nextFree = [&]() {
        while (counter < 1024 && used[static_cast<size_t>(counter)]) counter++;
        used[static_cast<size_t>(counter)] = 1;
        last = counter > last ? counter : last;
        return counter;
    };
    int slots = Ga28rChainBound() ? 16 : AxisSlots;
    for (int s = 0; s < slots && !clearOnly; s++)
        for (int a = 0; a < AxesPerSlot; a++) {
            const AxisEntry& e = AxisTable[s * AxesPerSlot + a];
            if (!(e.flags & (AxisActionsSet | AxisHasRanges))) continue;
            char j[8], line[1200], comment[600];
            JoystickText(s, j);
            bool normal = (AxisScanMask[s] >> a) & 1, raw = (RawAxisScanMask[s] >> a) & 1;
            if (normal || raw) {
                int len = snprintf(line, sizeof line, "%s%c,%s%d", j, AxisLetters[a], raw ? "R" : "", e.delta);
                if (e.delay) len += snprintf(line + len, sizeof line - len, "/%d", e.delay);
                if (e.flags & AxisActionsSet) {
                    len += snprintf(line + len, sizeof line - len, ",%c", e.flags & AxisDirect ? 'D' : 'F');
                    for (int n = 0; n < 4; n++) {
                        uint32_t act = e.actions[n];
                        if (e.actionNames[n][0] && NamedAction(act))
                            len += snprintf(line + len, sizeof line - len, ",%c%s", InputEventAction(act) ? 'I' : 'P',
                                            e.actionNames[n]);
                        else len += FormatAxisControl(line + len, act);
                    }
                }
                if (e.scale != 0) len += snprintf(line + len, sizeof line - len, ",*%.7g", e.scale);
                if (e.offset) len += snprintf(line + len, sizeof line - len, ",%+d", e.offset);
                if (s >= 16 && OffsetAxisMaximum[s - 16][a] > 127) {
                    int h = 0;
                    for (uint32_t m = OffsetAxisMaximum[s - 16][a]; m > 127; m >>= 1) h++;
                    len += snprintf(line + len, sizeof line - len, ",R%d", h);
                }
                int clen = snprintf(comment, sizeof comment, "\t-{ ");
                if (e.delay) clen += snprintf(comment + clen, sizeof comment - clen, "After %d msecs: ", e.delay);
                if (e.flags & AxisActionsSet) {
                    const char* how = e.flags & AxisDirect ? "DIRECT: " : (e.actions[0] & 0x7F000000) ? "TAVRIX: " : "TO SIM: ";
                    clen += snprintf(comment + clen, sizeof comment - clen, "%s", how);
                    bool first = true;
                    for (uint32_t act : e.actions) {
                        if (!act) continue;
                        char d[200];
                        if (e.flags & AxisDirect) snprintf(d, sizeof d, "%s", act <= 48 ? CalibrationAxisNames[act - 1] : "??? Unknown!");
                        else Describe(act, d, sizeof d);
                        clen += snprintf(comment + clen, sizeof comment - clen, "%s%s", first ? "" : ", ", d);
                        first = false;
                    }
                }
                if (clen > 4) snprintf(line + len, sizeof line - len, "%s }-", comment);
                keys.push_back(nextFree());
                texts.push_back(line);
            }
            for (const AxisRange& r : e.ranges) {
                if (!r.kind) continue;
                int len = snprintf(line, sizeof line, "%s%c,%c%s,%d,%d", j, AxisLetters[a], "?UDB"[r.kind & 3],
                                   (r.kind & 4) ? "R" : "", r.from, r.to);
                WriteKeepRange(line + len, sizeof line - len, r, true);
                len = static_cast<int>(strlen(line));
                if (r.leave) WriteKeepRange(line + len, sizeof line - len, r, false);
                len = static_cast<int>(strlen(line));
                int clen = snprintf(comment, sizeof comment, "\t-{ ");
                char d[200];
                if (r.enter) {
                    Describe(r.enter, d, sizeof d);
                    clen += snprintf(comment + clen, sizeof comment - clen, "Entering=%s", d);
                }
                if (r.leave) {
                    Describe(r.leave, d, sizeof d);
                    clen += snprintf(comment + clen, sizeof comment - clen, "%sLeaving=%s", r.enter ? ", " : "", d);
                }
                if (clen > 4) snprintf(line + len, sizeof line - len, "%s }-", comment);
                keys.push_back(nextFree());
                texts.push_back(line);
            }
        }
    if (last > HighestAxisLine) HighestAxisLine = last;
    std::vector<NumberedLine> lines;
    for (size_t n = 0; n < texts.size(); n++) lines.push_back({keys[n], texts[n].c_str()});
    WriteAssignmentSection(section, path, lines.data(), static_cast<int>(lines.size()), owned.data(),
                           static_cast<int>(owned.size()));
    SetDirectAxisList();
    SetToeBrakeValue(0, 0);
    SetToeBrakeValue(1, 0);
}
