#include "options_ui/misc/zapper_controls.h"

#include <cstdio>
#include <initializer_list>
#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "core/settings/options.h"
#include "resources/resource_ids.h"

namespace {

const char* const TcasIdNames[] = {"Tail", "Flight", "Type", "Title", "Type+", "Model"};
constexpr int MaxSoundEntries = 499;

void SetNumber(HWND dialog, int id, double value) {
    char text[32];
    snprintf(text, sizeof text, "%.2f", value);
    SetDlgItemTextA(dialog, id, text);
}

double ReadRange(HWND dialog, int id, double fallback) {
    char text[9] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    double range = atof(text);
    return range <= 0 ? fallback : range;
}

void FillSoundList(HWND dialog) {
    HWND list = GetDlgItem(dialog, IDC_ZAP_SOUND);
    SendMessageA(list, CB_RESETCONTENT, 0, 0);
    SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("None"));
    char pattern[MAX_PATH];
    snprintf(pattern, sizeof pattern, "%s", IniFilePath);
    char* slash = strrchr(pattern, '\\');
    snprintf(slash ? slash + 1 : pattern, sizeof pattern - (slash ? slash + 1 - pattern : 0), "sound\\*wav");
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(pattern, &found);
    int count = 0;
    if (find != INVALID_HANDLE_VALUE) {
        do {
            char name[MAX_PATH];
            snprintf(name, sizeof name, "%s", found.cFileName);
            if (char* dot = strrchr(name, '.')) *dot = 0;
            SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
        } while (++count < MaxSoundEntries && FindNextFileA(find, &found));
        FindClose(find);
    }
    if (count == 0 || count >= MaxSoundEntries) {
        char line[MAX_PATH + 64];
        snprintf(line, sizeof line, "Find First Zapper SND File failed (%lu): %s\n", GetLastError(), pattern);
        WriteLogLine(line);
    }
    const char* file = strrchr(ZapSoundFile, '\\');
    file = file ? file + 1 : ZapSoundFile;
    char current[256];
    snprintf(current, sizeof current, "%s", file);
    if (char* dot = strrchr(current, '.')) *dot = 0;
    LRESULT at = CB_ERR;
    if (count && ZapSoundOn && strlen(ZapSoundFile) > 7)
        at = SendMessageA(list, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(current));
    SendMessageA(list, CB_SETCURSEL, at == CB_ERR ? 0 : at, 0);
}

}  // namespace

int FindListText(const char* const* names, int count, const char* text) {
    for (int i = 0; i < count; i++)
        if (_stricmp(names[i], text) == 0) return i;
    return -1;
}

void LoadTcasControls(HWND dialog) {
    SetDlgItemInt(dialog, IDC_TCAS_AIR, TCASrange1, FALSE);
    SetDlgItemInt(dialog, IDC_TCAS_GND, TCASrange2, FALSE);
    HWND list = GetDlgItem(dialog, IDC_TCAS_ID);
    SendMessageA(list, CB_RESETCONTENT, 0, 0);
    for (const char* name : TcasIdNames) SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    SendMessageA(list, CB_SETCURSEL, TCASidIndex >= 0 && TCASidIndex < 6 ? TCASidIndex : 1, 0);
    for (int id : {IDC_TCAS_AIR, IDC_TCAS_GND, IDC_TCAS_ID}) EnableWindow(GetDlgItem(dialog, id), !FixedTCASoptions);
}

void SaveTcasControls(HWND dialog) {
    BOOL ok = FALSE;
    int air = int(GetDlgItemInt(dialog, IDC_TCAS_AIR, &ok, TRUE));
    if (ok) TCASrange1 = air < 0 ? 0 : air > 255 ? 255 : air;
    int ground = int(GetDlgItemInt(dialog, IDC_TCAS_GND, &ok, TRUE));
    if (ok) TCASrange2 = ground < 0 ? 0 : ground > 255 ? 255 : ground;
    char text[32] = "";
    GetDlgItemTextA(dialog, IDC_TCAS_ID, text, sizeof text);
    int id = FindListText(TcasIdNames, 6, text);
    if (id >= 0) TCASidIndex = id;
}

void LoadZapperControls(HWND dialog) {
    FillSoundList(dialog);
    SetNumber(dialog, IDC_ZAP_AIR, ZapAirRange);
    SetNumber(dialog, IDC_ZAP_GROUND, ZapGroundRange);
    SetDlgItemInt(dialog, IDC_ZAP_CYLINDER, UINT(ZapCylinderAltDiff), FALSE);
}

void SaveZapperControls(HWND dialog) {
    char name[300] = "";
    GetDlgItemTextA(dialog, IDC_ZAP_SOUND, name, sizeof name);
    if (_strnicmp(name, "None", 4) == 0) {
        ZapSoundOn = false;
    } else {
        size_t n = strlen(name);
        if (n >= 4 && _stricmp(name + n - 4, ".wav") == 0) name[n - 4] = 0;
        name[254] = 0;
        snprintf(ZapSoundFile, sizeof ZapSoundFile, "sound\\%.*s.wav", int(sizeof ZapSoundFile) - 11, name);
        ZapSoundOn = true;
    }
    double air = ReadRange(dialog, IDC_ZAP_AIR, 1.5);
    double k = 1.5 / air;
    ZapAirRange = air;
    ZapAirLimits[0] = 2.5 * k;
    ZapAirLimits[1] = 5.0 * k;
    double ground = ReadRange(dialog, IDC_ZAP_GROUND, 0.25);
    k = 0.25 / ground;
    ZapGroundRange = ground;
    ZapGroundLimits[0] = 15.0 * k;
    ZapGroundLimits[1] = 5.0 * k;
    SetNumber(dialog, IDC_ZAP_AIR, ZapAirRange);
    SetNumber(dialog, IDC_ZAP_GROUND, ZapGroundRange);
    BOOL ok = FALSE;
    int cylinder = int(GetDlgItemInt(dialog, IDC_ZAP_CYLINDER, &ok, TRUE));
    if (ok) ZapCylinderAltDiff = cylinder < 0 ? 0 : cylinder > 10000 ? 10000 : cylinder;
}
