#include "devices/gps_out/gps_out_page.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/settings/options.h"
#include "core/settings/settings.h"
#include "devices/gps_out/gps_out.h"
#include "devices/gps_out/gps_sentences.h"
#include "options_ui/framework/options_dialogs.h"

namespace {

const struct {
    int control;
    uint32_t bit;
} SentenceBoxes[] = {
    {5020, GpsRMC}, {5021, GpsGLL}, {5024, GpsGGA}, {5017, GpsVTG}, {5023, GpsRMA}, {5022, GpsPGRMZ},
    {5018, GpsGSA}, {5025, GpsGSV}, {5019, GpsPGRMM}, {5032, GpsGTEXT}, {5034, GpsAV400}, {5026, GpsRPY},
};

void Enable(HWND d, int id, bool on) { EnableWindow(GetDlgItem(d, id), on); }
void Check(HWND d, int id, bool on) { CheckDlgButton(d, id, on ? BST_CHECKED : BST_UNCHECKED); }
bool Checked(HWND d, int id) { return IsDlgButtonChecked(d, id) == BST_CHECKED; }

bool PortFree(int n) {
    char path[32];
    snprintf(path, sizeof path, "\\\\.\\COM%d", n);
    HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

void AddPort(HWND combo, const char* text, int number) {
    LRESULT at = SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    SendMessageA(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), number);
}

bool ReadNumber(HWND d, int id, int32_t* value) {
    char text[32];
    GetDlgItemTextA(d, id, text, sizeof text);
    char* end = nullptr;
    long v = strtol(text, &end, 10);
    if (end == text) return false;
    *value = static_cast<int32_t>(v);
    return true;
}

}  // namespace

void LoadGpsOutPage(HWND d, int n) {
    if (n < 0 || n > 1) return;
    GpsOutput& o = GpsOutputs[n];
    GpsOutput& other = GpsOutputs[1 - n];
    SetDlgItemTextA(d, GpsPageOutputTitle, n == 0 ? "1st output" : "2nd output");
    Check(d, GpsPageEnabled, GpsOutSwitches & (1u << n));
    Check(d, GpsPageLan, o.toLan != 0);
    HWND combo = GetDlgItem(d, GpsPagePortList);
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    bool comName = _strnicmp(o.portName, "COM", 3) == 0 || !o.portName[0] || strcmp(o.portName, "<none set>") == 0;
    if (!o.toLan && comName) {
        AddPort(combo, "none", 0);
        int configured = _strnicmp(o.portName, "COM", 3) == 0 ? atoi(o.portName + 3) : 0;
        int selected = 0;
        for (int port = 1; port <= 254; port++) {
            if (port != configured && !PortFree(port)) continue;
            char name[16];
            snprintf(name, sizeof name, "COM%d", port);
            AddPort(combo, name, port);
            if (port == configured) selected = static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0)) - 1;
        }
        SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
        Enable(d, GpsPagePortList, true);
        Enable(d, GpsPageSpeed, true);
        Enable(d, GpsPageOtherPort, true);
        Enable(d, GpsPageLan, !other.toLan);
        SetDlgItemTextA(d, GpsPagePortName, "");
    } else if (o.toLan) {
        for (int id : {GpsPagePortList, GpsPageSpeed, GpsPageOtherPort, GpsPagePortName}) Enable(d, id, false);
        Check(d, GpsPageOtherPort, false);
        SetDlgItemTextA(d, GpsPagePortName, "");
        other.toLan = 0;
    } else {
        Enable(d, GpsPagePortList, false);
        for (int id : {GpsPageSpeed, GpsPageOtherPort, GpsPagePortName}) Enable(d, id, true);
        Check(d, GpsPageOtherPort, true);
        SetDlgItemTextA(d, GpsPagePortName, o.portName);
    }
    SetDlgItemInt(d, GpsPageSpeed, static_cast<UINT>(o.speed), TRUE);
    SetDlgItemInt(d, GpsPageInterval, static_cast<UINT>(GpsInterval), TRUE);
    for (const auto& box : SentenceBoxes) Check(d, box.control, o.sentences & box.bit);
}

void SaveGpsOutPage(HWND d, int n) {
    if (n < 0 || n > 1) return;
    GpsOutput& o = GpsOutputs[n];
    if (Checked(d, GpsPageEnabled)) GpsOutSwitches |= 1u << n;
    else GpsOutSwitches &= ~(1u << n);
    o.toLan = Checked(d, GpsPageLan) ? 1 : 0;
    if (!o.toLan) {
        if (!Checked(d, GpsPageOtherPort)) {
            bool hadPort = o.portName[0] != 0;
            if (_strnicmp(o.portName, "COM", 3) != 0) o.portName[0] = 0;
            HWND combo = GetDlgItem(d, GpsPagePortList);
            LRESULT at = SendMessageA(combo, CB_GETCURSEL, 0, 0);
            LRESULT port = at == CB_ERR ? 0 : SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(at), 0);
            // The "none" entry leaves the output without a port; one that never
            // had a port keeps its empty name, so looking changes nothing.
            if (port > 0) snprintf(o.portName, sizeof o.portName, "COM%d", static_cast<int>(port));
            else snprintf(o.portName, sizeof o.portName, "%s", hadPort ? "<none set>" : "");
        } else {
            char name[60];
            GetDlgItemTextA(d, GpsPagePortName, name, sizeof name);
            snprintf(o.portName, sizeof o.portName, "%s", name);
        }
        int32_t speed;
        if (ReadNumber(d, GpsPageSpeed, &speed)) o.speed = speed;
    }
    int32_t interval;
    if (ReadNumber(d, GpsPageInterval, &interval)) GpsInterval = interval < 100 ? 100 : interval;
    uint32_t mask = 0;
    for (const auto& box : SentenceBoxes)
        if (Checked(d, box.control)) mask |= box.bit;
    o.sentences = mask;
    LoadGpsOutPage(d, n);
    // Inside the options dialogs the settings are written by OK alone, so
    // that Cancel leaves the file as it was.
    if (!fInOptions) SaveOptions();
}
