#include "wasm/lvar_offsets/lvar_log_window.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "controls/params.h"
#include "core/log.h"
#include "core/settings/ini_cache.h"
#include "devices/display_windows/ext_window.h"

namespace {

int DisplayMode;                       // 1 "Yes", 0 "No", -1 "Fixed"
int32_t TextColour;
int32_t BackgroundColour = 0xFFF;
int32_t TextAttributes = 0x00780001;
int CountAtLastLoad = -1;
int FirstWindowCount = -1;             // the size of the first window is kept
HWND LogWindow;

// A display window made on the GUI thread (WM_OPENEXTWINDOW).
HWND OpenLvarLogWindow(int x, int y, int width, int height, int lines) {
    const uint32_t values[5] = {uint32_t(x), uint32_t(y), uint32_t(width), uint32_t(height), uint32_t(lines)};
    return OpenExtWindow("Lvar Log", values);
}

void WindowCommand(WORD command, WORD line, const char* text, bool timed) {
    if (!LogWindow) return;
    WPARAM w = MAKEWPARAM(command, line);
    // A text goes through the display windows' pointer table: they take no
    // pointer from elsewhere.
    if (text) {
        SendExtWindowPointer(LogWindow, WM_COMMAND, w, text);
        return;
    }
    if (timed)
        SendMessageTimeoutA(LogWindow, WM_COMMAND, w, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 500, nullptr);
    else
        SendMessageA(LogWindow, WM_COMMAND, w, reinterpret_cast<LPARAM>(text));
}

void WriteLine(int line, const char* name, double value) {
    char text[128];
    snprintf(text, sizeof text, "%s = %lf", name, value);
    WindowCommand(4, static_cast<WORD>(line), nullptr, true);
    WindowCommand(5, 0, text, true);
}

}  // namespace

int LvarLogDisplayMode() { return DisplayMode; }

void CloseLvarLogWindow() {
    if (!LogWindow) return;
    SendMessageTimeoutA(LogWindow, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 500, nullptr);
    LogWindow = nullptr;
}

void ReadLvarLogSettings(const char* section, const char* path) {
    char value[64];
    if (ReadIniKey(section, "DisplayToWindow", "", value, sizeof value, path)) {
        if (_strnicmp(value, "Yes", 3) == 0) DisplayMode = 1;
        else if (_strnicmp(value, "No", 2) == 0) DisplayMode = 0;
        else if (_strnicmp(value, "Fixed", 5) == 0) DisplayMode = -1;
    }
    if (ReadIniKey(section, "ForegroundColour", "", value, sizeof value, path)) TextColour = ParseParamValue(value);
    if (ReadIniKey(section, "BackgroundColour", "", value, sizeof value, path)) BackgroundColour = ParseParamValue(value);
    if (ReadIniKey(section, "Font", "", value, sizeof value, path)) TextAttributes = ParseParamValue(value);
}

void ShowLvarLogWindow(const std::map<int, std::pair<int, std::string>>& logged,
                       const std::function<double(int)>& currentValue) {
    int count = static_cast<int>(logged.size());
    if (DisplayMode != 0 && LogWindow && count != CountAtLastLoad) CloseLvarLogWindow();
    if (DisplayMode != 0 && count > 0 && !LogWindow) {
        if (FirstWindowCount < 0) FirstWindowCount = count;
        int lines = DisplayMode == -1 ? 0 : FirstWindowCount;
        int height = FirstWindowCount * 22 + (DisplayMode == -1 ? 0 : 40);
        LogWindow = OpenLvarLogWindow(40, 40, 350, height, lines);
        if (!LogWindow) {
            WriteLogLine("**** Failed creating lvar log window ****");
        } else {
            SendMessageA(LogWindow, WM_COMMAND, 3, TextAttributes);
            SendMessageA(LogWindow, WM_COMMAND, 1, BackgroundColour);
            SendMessageA(LogWindow, WM_COMMAND, 2, TextColour);
            ShowWindow(LogWindow, SW_SHOW);
            WindowCommand(5, 0, "Waiting for data...", true);
            for (const auto& [index, entry] : logged) {
                double v = currentValue(index);
                WriteLine(entry.first, entry.second.c_str(), v);
                LogF("Lvar current value: %s = %lf", entry.second.c_str(), v);
            }
        }
    }
    CountAtLastLoad = count;
}

void ShowLvarLogLine(int line, const char* name, double value) {
    if (DisplayMode != 0 && LogWindow) WriteLine(line, name, value);
}
