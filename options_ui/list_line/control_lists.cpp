#include "options_ui/list_line/control_lists.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "controls/added/added_list.h"
#include "controls/buttons/button_table.h"
#include "core/settings/options.h"
#include "offsets/simlink/sim_connection.h"
#include "offsets/simlink/sim_dispatch.h"
#include "offsets/simvars/controls_table.h"
#include "options_ui/key_capture/key_capture.h"
#include "options_ui/list_line/list_line.h"
#include "options_ui/preset_picker/preset_picker.h"
#include "resources/assignment_ids.h"
#include "resources/resource_ids.h"
#include "wasm/custom_events/custom_events.h"
#include "wasm/macros/macro_files.h"
#include "wasm/presets.h"

namespace {

char NameText[200];
bool DuplicatesRemoved;
bool CustomOpen;

constexpr uint32_t PresetFlag = 0x400000, InputEventFlag = 0x200000, CustomLine = 0x1FFFF;

const char* const MacroSuffixes[8] = {"", " set", " inc", " dec", " tgl", " cyc", "", ""};
const char* const LuaVerbs[7] = {"", "Kill", "Set", "Clear", "Toggle", "Debug", "Value"};

// A name from disk copied bounded: the macro name need not end inside its field.
void CopyName(char* to, size_t size, const char* from, size_t most) {
    size_t n = strnlen(from, most);
    if (n >= size) n = size - 1;
    memcpy(to, from, n);
    to[n] = 0;
}

const char* MacroName(uint32_t control) {
    uint32_t file = (control >> 16) & 0x7F;
    if (!MacroFileTable || !file) return nullptr;
    if (control & 0x80000000u) {
        uint32_t letter = control & 0xFFFF;
        if (letter >= 7) return nullptr;
        const MacroFileRow& row = MacroFileTable[file + 127];
        if (!row.name[0]) return nullptr;
        char fileName[MacroFileNameSize + 1];
        CopyName(fileName, sizeof fileName, row.name, MacroFileNameSize);
        snprintf(NameText, sizeof NameText, "Lua%s %s", LuaVerbs[letter], fileName);
        return NameText;
    }
    const MacroFileRow& row = MacroFileTable[file - 1];
    if (!row.actions) return nullptr;
    for (int i = 0; i < row.count; i++) {
        const MacroAction& a = row.actions[i];
        if (!a.control || a.macroNumber != (control & 0xFFFF)) continue;
        char fileName[MacroFileNameSize + 1], macro[MacroNameSize + 1];
        CopyName(fileName, sizeof fileName, row.name, MacroFileNameSize);
        CopyName(macro, sizeof macro, a.name, MacroNameSize);
        snprintf(NameText, sizeof NameText, "%s: %s%s", fileName, macro, MacroSuffixes[MacroOperationOf(a.code) >> 5]);
        return NameText;
    }
    return nullptr;
}

void AddLine(HWND combo, const char* line) { SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line)); }

void AddSimulatorControls(HWND combo, int axisMode) {
    if (!ControlsTable) return;
    for (int i = 0; i < ControlsTableRows; i++) {
        const ControlsRow& r = ControlsTable[i];
        if (!r.number || !r.name || !r.name[0]) continue;
        if (SimVersion == 2020 && r.msfs2024Only) continue;
        if (axisMode > 0 && r.number != 65697 && !InAxisControlList(r.number)) continue;
        AddLine(combo, FormatListLine(r.name, r.number));
    }
    if (DuplicatesRemoved) return;
    // An added control the simulator also has is offered and named once, as the simulator's.
    DuplicatesRemoved = true;
    for (int i = 0; i < AddedControlCount; i++)
        if (AddedControlList[i].number && ControlsTableName(AddedControlList[i].number))
            AddedControlList[i].number = 0;
}

void AddAddedControls(HWND combo, int axisMode) {
    for (int i = 0; i < AddedControlCount; i++) {
        const AddedControlRow& r = AddedControlList[i];
        if (!r.number || !r.name) continue;
        if (axisMode > 0 && !r.takesValue) continue;
        if (axisMode < 0 && r.kind != -3) continue;
        if (r.number >= 2000 && r.number <= 2999 && !ShowPMcontrols) continue;
        uint32_t shown = IsOffsetControl(r.number) ? r.number & 0xFF000000u : r.number;
        AddLine(combo, FormatListLine(r.name, shown));
    }
}

}  // namespace


const char* GetControlDisplayName(uint32_t control, int pad) {
    const char* text = nullptr;
    uint32_t listed = IsOffsetControl(control) ? control & 0xFF000000u : control;
    if (!(control & 0xFE0000u) && (control < 0x8000 || control > 0xFFFF)) {
        if (const char* name = AddedControlName(listed)) {
            CopyName(NameText, sizeof NameText, name, sizeof NameText - 1);
            text = NameText;
        }
    }
    if (!text && ((control >> 16) & 0x7F) && (control & 0x800000u)) text = MacroName(control);
    if (!text) {
        if (const char* name = CustomEventName(control)) {
            snprintf(NameText, sizeof NameText, ":%.64s", name);
            text = NameText;
        }
    }
    if (!text) {
        if (control >= 100000) return nullptr;
        snprintf(NameText, sizeof NameText, " <%d>", static_cast<int>(control));
        text = NameText;
    }
    if (!pad) return text;
    char copy[sizeof NameText];
    memcpy(copy, text, sizeof copy);
    return FormatListLine(copy, listed);
}

void FillAxisControlList(HWND combo, HWND dialog, int axisMode, int presetsMode) {
    char text[136] = {};
    GetWindowTextA(combo, text, sizeof text);
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    bool done = false;
    if (presetsMode && IsDlgButtonChecked(dialog, 5029) == BST_CHECKED) {
        FillPresetCombo(combo, 1);
        done = true;
    } else if (!presetsMode && IsDlgButtonChecked(dialog, IDC_AS_PRESETS) == BST_CHECKED) {
        FillPresetCombo(combo, 0);
        done = true;
    } else if (!presetsMode && IsDlgButtonChecked(dialog, IDC_AS_INPUT_EVENTS) == BST_CHECKED) {
        AcquireSRWLockShared(&InputEventTableLock);
        for (uint32_t i = 0; InputEventTable && i < InputEventTableCount; i++) {
            char name[65];
            CopyName(name, sizeof name, InputEventTable[i].name, 64);
            AddLine(combo, FormatListLine(name, (i + 1) | InputEventFlag));
        }
        ReleaseSRWLockShared(&InputEventTableLock);
        done = true;
    }
    if (!done) {
        if (axisMode >= 0) AddSimulatorControls(combo, axisMode);
        AddAddedControls(combo, axisMode);
        if (axisMode >= 0) FillMacroCombo(combo);
    }
    if (!text[0]) return;
    LRESULT at = SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
    if (at == CB_ERR) {
        at = SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        AddLine(combo, "");
    }
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
}

void FormatParamText(uint32_t control, uint32_t parameter, char* text, size_t size) {
    if (IsOffsetControl(control)) {
        static const int Bytes[4] = {0, 1, 2, 4};
        uint32_t top = control >> 24, kind = top >> 4;
        int bytes = Bytes[top & 3];
        uint32_t mask = bytes == 1 ? 0xFFu : bytes == 2 ? 0xFFFFu : 0xFFFFFFFFu;
        if (kind == 0) {
            snprintf(text, size, "x%0*X", bytes * 2, parameter & mask);
        } else if (kind <= 6) {
            uint32_t step = parameter & (bytes == 4 ? 0xFFFFu : mask);
            int limit = kind <= 2 ? static_cast<int>(parameter >> 16) : static_cast<int16_t>(parameter >> 16);
            snprintf(text, size, "%d/%d", static_cast<int>(step), limit);
        } else {
            snprintf(text, size, "%d", static_cast<int>(parameter));
        }
        return;
    }
    if (control >= 1070 && control <= 1072) {
        snprintf(text, size, "%d+%d", static_cast<int>(parameter & 0xFF), static_cast<int>(parameter >> 8));
        return;
    }
    snprintf(text, size, "%d", static_cast<int>(parameter));
}

void ShowParamText(HWND dialog, int field, uint32_t control, uint32_t parameter) {
    char text[40];
    FormatParamText(control, parameter, text, sizeof text);
    SetDlgItemTextA(dialog, field, text);
}

int32_t CaptureKeyIntoField(HWND dialog, int edit) {
    HWND field = GetDlgItem(dialog, edit);
    char prompt[40] = "PRESS KEY";
    LoadStringA(GetModuleHandleA(nullptr), IDS_PRESS_KEY, prompt, sizeof prompt);
    SendMessageA(field, EM_SETREADONLY, FALSE, 0);
    SetWindowTextA(field, prompt);
    SetFocus(field);
    int32_t code = CaptureKeyPress(dialog);
    SendMessageA(field, EM_SETREADONLY, TRUE, 0);
    return code;
}

uint32_t ListTextNumber(HWND dialog, int id) {
    char text[200] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return ListLineNumber(text);
}

void ListTextName(HWND dialog, int id, char* name, size_t size) {
    char text[200] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    text[strcspn(text, "\r\n")] = 0;
    size_t n = strlen(text);
    while (n && text[n - 1] == ' ') text[--n] = 0;
    CopyName(name, size, text, n);
}

void SelectListLine(HWND dialog, int id, const char* line) {
    HWND combo = GetDlgItem(dialog, id);
    LRESULT at = SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(line));
    if (at == CB_ERR) at = SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
}

bool PresetIndexValid(uint32_t index) { return PresetTable && index < static_cast<uint32_t>(PresetCount); }

bool InputEventIndexValid(uint32_t index) {
    AcquireSRWLockShared(&InputEventTableLock);
    bool valid = InputEventTable && index >= 1 && index <= InputEventTableCount;
    ReleaseSRWLockShared(&InputEventTableLock);
    return valid;
}

bool InputEventNameAt(uint32_t index, char* name, size_t size) {
    AcquireSRWLockShared(&InputEventTableLock);
    bool valid = InputEventTable && index >= 1 && index <= InputEventTableCount;
    if (valid) CopyName(name, size, InputEventTable[index - 1].name, 64);
    ReleaseSRWLockShared(&InputEventTableLock);
    return valid;
}

bool IsPresetControl(uint32_t c) { return (c & PresetFlag) && !(c & 0x80000000u); }
bool IsInputEventControl(uint32_t c) { return (c & InputEventFlag) && !(c & 0x80000000u) && !(c & PresetFlag); }

bool ListedControlUsable(uint32_t c) {
    if (IsPresetControl(c)) return PresetIndexValid(c & 0x3FFFFF);
    if (IsInputEventControl(c)) return InputEventIndexValid(c & 0xFFFF);
    return true;
}

int64_t TakeListChoice(HWND dialog, int list, bool lostFocus) {
    char text[200] = {};
    HWND combo = GetDlgItem(dialog, list);
    if (lostFocus) {
        GetWindowTextA(combo, text, sizeof text);
        SendMessageA(combo, CB_RESETCONTENT, 0, 0);
        if (text[0]) SelectListLine(dialog, list, text);
    } else {
        LRESULT at = SendMessageA(combo, CB_GETCURSEL, 0, 0);
        if (at != CB_ERR &&
            SendMessageA(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(at), 0) < static_cast<LRESULT>(sizeof text))
            SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
    }
    uint32_t number = ListLineNumber(text);
    if (number != CustomLine) return number;
    if (CustomOpen) return -1;
    CustomOpen = true;
    number = static_cast<uint32_t>(DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_CUSTOM_VALUE),
                                                   dialog, CustomValueDlg, 0));
    CustomOpen = false;
    if (number) {
        char shown[24];
        snprintf(shown, sizeof shown, " <%u>", number);
        SelectListLine(dialog, list, FormatListLine(shown, number));
    }
    return number;
}

uint32_t FindPresetIntoList(HWND dialog, int list) {
    char name[65];
    ListTextName(dialog, list, name, sizeof name);
    INT_PTR result = RunPresetPicker(dialog, name);
    if (result < 0) return 0;
    uint32_t index = static_cast<uint32_t>(result) & 0x3FFFFF;
    if (!PresetIndexValid(index)) {
        MessageBeep(MB_ICONEXCLAMATION);
        return 0;
    }
    const char* line = FormatListLine(PresetTable[index].name, static_cast<uint32_t>(result));
    SelectListLine(dialog, list, line);
    return ListLineNumber(line);
}
