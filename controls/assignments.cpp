#include "controls/assignments.h"

#include "wasm/macros/macro_files.h"

// Seams: the axis assignments and the calibration are not built yet.
void ReadJoystickCalibration(int) {}
// Until the axes are read here, this does what the reader does for the macro
// and Lua file lists: frees them and scans both kinds again.
void ReadAxesSection(int) {
    FreeMacroFiles();
    ScanLuaAndMacroFiles(0);
    ScanLuaAndMacroFiles(1);
}
