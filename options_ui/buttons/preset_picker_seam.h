// Seam: the preset picker dialog is being built elsewhere. Until it lands this
// answers "nothing chosen" so that "Find Preset..." leaves the entry as it was.
#pragma once
#include <windows.h>

// The chosen preset's index | 0x400000, or -1 when none was chosen.
int RunPresetPickerSeam(HWND owner, const char* preselect);
