// The "Lvar Log" display window of the logged L:vars and its [LvarsLogged]
// settings (DisplayToWindow, ForegroundColour, BackgroundColour, Font).
#pragma once
#include <functional>
#include <map>
#include <string>

// Reads the window keys of the section; an absent key keeps its setting.
void ReadLvarLogSettings(const char* section, const char* path);
// After a load: logged L:vars by index -> {line, name}; closes a window whose
// line count changed and opens one when the settings ask for it.
void ShowLvarLogWindow(const std::map<int, std::pair<int, std::string>>& logged,
                       const std::function<double(int)>& currentValue);
// Closes the window when open (the simulator went to its menus or the
// aircraft is parked); the next load opens it again.
void CloseLvarLogWindow();
// One L:var's line, when the window exists.
void ShowLvarLogLine(int line, const char* name, double value);
// 1 "Yes", 0 "No", -1 "Fixed".
int LvarLogDisplayMode();
