#include "options_ui/buttons/preset_picker_seam.h"

#include "core/log.h"

int RunPresetPickerSeam(HWND, const char* preselect) {
    LogF("Preset picker not available yet (asked for \"%.64s\")", preselect ? preselect : "");
    return -1;
}
