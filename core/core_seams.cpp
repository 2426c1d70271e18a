#include "core/core_seams.h"

#include <windows.h>

#include "core/log.h"

int InputEventCount() { return 0; }

void ResetDisplayWindowPlacement() {}
void InputEventLine(int, bool, char* line, size_t size) {
    if (size) line[0] = 0;
}
