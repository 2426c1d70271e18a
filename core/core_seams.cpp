#include "core/core_seams.h"

#include <windows.h>

#include "core/log.h"

const char* CurrentProfileNameText() { return ""; }
int InputEventCount() { return 0; }
const char* ReleaseDownloadAddress() { return "https://tavrix.example/download/TAVRIX7.zip"; }

void SetLanServerRunning(bool) {}
bool LanServerRunning() { return false; }
void ResetDisplayWindowPlacement() {}
void InputEventLine(int, bool, char* line, size_t size) {
    if (size) line[0] = 0;
}
