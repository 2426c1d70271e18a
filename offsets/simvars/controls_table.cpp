#include "offsets/simvars/controls_table.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/control_lists.h"
#include "core/settings/ini_cache.h"
#include "core/log.h"
#include "core/settings/options.h"
#include "offsets/simvars/controls_data.h"

ControlsRow* ControlsTable;
int32_t ControlsTableRows;

namespace {

constexpr int ControlsLogBit = 45;

// Numbers of the axis-control list, resolved from the built-in names before
// main runs (the name lists are constant data, ready before any initialiser).
std::vector<uint32_t> ResolveAxisList() {
    std::vector<uint32_t> numbers;
    for (int32_t i = 0; i < AxisControlCount; i++) {
        const AxisControlEntry& e = AxisControlList[i];
        uint32_t number = e.name ? ControlNumberByName(e.name) : e.number;
        if (number) numbers.push_back(number);
    }
    return numbers;
}

const std::vector<uint32_t> AxisNumbers = ResolveAxisList();

// The table is kept for the run; calloc rather than the tracked allocator,
// whose 4-byte size prefix would leave the name pointers misaligned.
bool AllocateTable(int32_t rows) {
    if (ControlsTable && ControlsTableRows == rows) {
        memset(ControlsTable, 0, sizeof(ControlsRow) * (rows + 1));
        return true;
    }
    free(ControlsTable);
    ControlsTableRows = 0;
    ControlsTable = static_cast<ControlsRow*>(calloc(static_cast<size_t>(rows) + 1, sizeof(ControlsRow)));
    if (!ControlsTable) return false;
    ControlsTableRows = rows;
    return true;
}

void LogNamedRows() {
    WriteLogLine("---------------- Event List  -----------------");
    for (int32_t i = 0; i < ControlsTableRows; i++)
        if (ControlsTable[i].name) LogF("   %05u  %s", ControlsTable[i].number, ControlsTable[i].name);
    WriteLogLine("---------------------------------------------------------");
}

void MarkAxisControls() {
    for (uint32_t number : AxisNumbers) {
        if (ControlsRow* row = ControlsTableRow(number)) {
            row->flags |= ControlAxisFlag;
            row->previous = NoPreviousValue;
        }
    }
}

// A build number from the settings: plain decimal digits only, so that the
// file name made from it can only ever name a controls list.
bool ParseBuild(const char* text, uint32_t* build) {
    uint64_t value = 0;
    const char* p = text;
    if (!isdigit(static_cast<unsigned char>(*p))) return false;
    for (; isdigit(static_cast<unsigned char>(*p)); p++) {
        value = value * 10 + (*p - '0');
        if (value > UINT32_MAX) return false;
    }
    while (*p == ' ' || *p == '\t') p++;
    if (*p) return false;
    *build = static_cast<uint32_t>(value);
    return true;
}

bool ListFilePath(char* path, size_t size, const char* folder, uint32_t build) {
    int n = snprintf(path, size, "%s\\Controls List for MSFS Build %u.txt", folder, build);
    return n > 0 && static_cast<size_t>(n) < size;
}

void AppendRowLine(std::string& text, const ControlsRow& row) {
    char line[160];
    snprintf(line, sizeof line, "%u   %s%s\r\n", row.number, row.name, row.msfs2024Only ? " (MSFS2024 only)" : "");
    text += line;
}

std::string ListFileText() {
    std::vector<const ControlsRow*> named;
    for (int32_t i = 0; i < ControlsTableRows; i++)
        if (ControlsTable[i].name) named.push_back(&ControlsTable[i]);
    std::string text = "NUMERIC LIST OF CONTROLS FOR CURRENT MSFS BUILD\r\n(alphabetic list follows)\r\n\r\n";
    for (const ControlsRow* row : named) AppendRowLine(text, *row);
    text += "\r\nALPHABETIC LIST OF CONTROLS FOR CURRENT MSFS BUILD\r\n\r\n";
    // Stable, so that a name two controls share keeps number order.
    std::stable_sort(named.begin(), named.end(), [](const ControlsRow* a, const ControlsRow* b) {
        return CompareControlNames(a->name, b->name) < 0;
    });
    for (const ControlsRow* row : named) AppendRowLine(text, *row);
    text += "\r\n**************************************************************\r\n";
    return text;
}

bool WriteWholeFile(const char* path, const std::string& text) {
    HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    BOOL ok = WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(h);
    return ok && written == text.size();
}

void SetListBuildKey(const char* value) {
    WriteIniKey("General", "ControlsListBuild", value, IniFilePath);
    WriteIniKey("General", nullptr, nullptr, IniFilePath);
}

}  // namespace

void BuildControlsList() {
    uint32_t highest = FirstControlNumber;
    for (int32_t i = 0; i < ControlNameCount; i++) highest = std::max(highest, ControlNameList[i].number);
    int32_t rows = static_cast<int32_t>(highest - FirstControlNumber + 1);
    if (!AllocateTable(rows)) return;
    for (int32_t i = 0; i < rows; i++) ControlsTable[i].number = FirstControlNumber + i;
    for (int32_t i = 0; i < ControlNameCount; i++) {
        ControlsRow& row = ControlsTable[ControlNameList[i].number - FirstControlNumber];
        row.name = ControlNameList[i].name;
        row.msfs2024Only = ControlNameList[i].msfs2024Only;
    }

    if (LogOn(ControlsLogBit)) LogNamedRows();
    char value[256];
    ReadGeneralKey("AllowSendToFSCalibration", value, sizeof value);
    if (ValueIsNo(value)) {
        WriteLogLine("Not allowing calibration when not assigned with 'Send direct to TAVRIX Calibration'");
    } else {
        WriteLogLine("Allowing calibration when not assigned with 'Send direct to TAVRIX Calibration'");
        MarkAxisControls();
    }
    if (LogOn(ControlsLogBit)) WriteLogLine("---------------------------------------------------------");

    for (int32_t i = 0; i < rows; i++)
        if (ControlListHolds(StopTheseList, ControlsTable[i].number)) ControlsTable[i].flags |= ControlStoppedFlag;
    // The selection keys the interception rebuilds into sequences come to the
    // program first (group 3), so that it can send them on in order.
    static const uint32_t Sequences[][2] = {{65554, 65554}, {66389, 66389}, {66483, 66483}, {65538, 65541}, {66172, 66181}};
    for (const auto& range : Sequences)
        for (uint32_t n = range[0]; n <= range[1]; n++)
            if (ControlsRow* row = ControlsTableRow(n)) row->flags |= ControlSequenceFlag;
}

void WriteControlsListFile(uint32_t build, const char* documentsFolder) {
    char documents[MAX_PATH];
    if (documentsFolder) {
        if (strlen(documentsFolder) >= sizeof documents) return;
        strcpy(documents, documentsFolder);
    } else if (FAILED(SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents))) {
        return;
    }
    char folder[MAX_PATH], path[MAX_PATH];
    int n = snprintf(folder, sizeof folder, "%s\\TAVRIX7", documents);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof folder || !ListFilePath(path, sizeof path, folder, build)) return;

    char remembered[256];
    ReadGeneralKey("ControlsListBuild", remembered, sizeof remembered);
    uint32_t oldBuild = 0;
    bool known = ParseBuild(remembered, &oldBuild);
    if (remembered[0] && (!known || oldBuild != build)) {
        char oldPath[MAX_PATH];
        if (known && ListFilePath(oldPath, sizeof oldPath, folder, oldBuild)) DeleteFileA(oldPath);
        SetListBuildKey(nullptr);
    }
    if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) return;
    if (!ControlsTable) return;

    LogF("Generating controls file list: '%s'", path);
    CreateDirectoryA(folder, nullptr);
    // A file that could not be written is not remembered, so the next start tries again.
    if (!WriteWholeFile(path, ListFileText())) return;
    char text[16];
    snprintf(text, sizeof text, "%u", build);
    SetListBuildKey(text);
}

ControlsRow* ControlsTableRow(uint32_t number) {
    if (!ControlsTable || number < FirstControlNumber) return nullptr;
    uint32_t index = number - FirstControlNumber;
    return index < static_cast<uint32_t>(ControlsTableRows) ? &ControlsTable[index] : nullptr;
}

const char* ControlsTableName(uint32_t number) {
    ControlsRow* row = ControlsTableRow(number);
    return row ? row->name : nullptr;
}

uint32_t ControlNumberByName(const char* name) {
    if (!name) return 0;
    for (int32_t i = 0; i < ControlNameCount; i++)
        if (strcmp(ControlNameList[i].name, name) == 0) return ControlNameList[i].number;
    return 0;
}

bool InAxisControlList(uint32_t number) {
    return std::find(AxisNumbers.begin(), AxisNumbers.end(), number) != AxisNumbers.end();
}

int CompareControlNames(const char* a, const char* b) {
    // As _stricmp: letters compare as lower case, so '_' sorts before them.
    for (;; a++, b++) {
        int ca = tolower(static_cast<unsigned char>(*a)), cb = tolower(static_cast<unsigned char>(*b));
        if (ca != cb || ca == 0) return ca - cb;
    }
}

void* ControlsTableAddress() { return ControlsTable; }
