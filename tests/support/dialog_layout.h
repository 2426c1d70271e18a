// Looks at another process's dialog as the user sees it: every visible
// control inside the dialog and none covering another, and a picture of the
// dialog taken from the screen (Xvfb under the tests).
#pragma once
#include <windows.h>

#include <string>
#include <vector>

// One line per fault: a control outside the client area, or two that overlap.
// Group boxes frame others and are left out of the overlap test; a combo box
// counts at its closed height. For a dialog of the calling process also a
// caption that does not fit its control at the control's font (only the
// owning process can measure with it: the test add-on runs this inside the
// program for the tests); a disabled button's caption needs one pixel more
// for the embossed copy it is drawn with.
std::vector<std::string> LayoutProblems(HWND dialog);
// Saves the dialog's screen area, redrawn first, as a 24-bit BMP; false when
// it could not or the picture is one flat colour (nothing drawn).
bool SaveDialogShot(HWND dialog, const std::string& path);
