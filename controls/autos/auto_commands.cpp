#include "controls/autos/auto_commands.h"

#include <cstdio>
#include <cstring>

#include "controls/assignments.h"
#include "controls/params.h"
#include "core/log.h"
#include "core/settings/ini_cache.h"
#include "wasm/macros/macro_actions.h"

namespace {

constexpr int AutoKeys = 100;        // keys "0" to "99", never more
constexpr uint32_t AutoValueSize = 199;

// "command [, parameter] [; comment]": cuts the text to the command and reads the parameter.
int32_t SplitAutoLine(char* value) {
    if (char* comment = strchr(value, ';')) *comment = 0;
    int32_t parameter = 0;
    if (char* comma = strchr(value, ',')) {
        *comma = 0;
        parameter = ParseParamValue(comma + 1);
    }
    return parameter;
}

}  // namespace

void RunAutoSection(const char* name) {
    // The specific section follows the aircraft or profile the assignments use,
    // which is what the name stands for.
    char section[MAX_PATH] = "Auto", file[MAX_PATH];
    snprintf(file, sizeof file, "%s", IniFilePath);
    int length, position;
    if (name && !FindSpecificSection(section, name, &length, &position, file)) return;
    for (int key = 0; key < AutoKeys; key++) {
        char keyText[8], value[AutoValueSize + 1];
        snprintf(keyText, sizeof keyText, "%d", key);
        if (!ReadIniKey(section, keyText, "", value, sizeof value, file) || !value[0]) continue;
        int32_t parameter = SplitAutoLine(value);
        if (!value[0]) continue;   // a comment alone
        ExecuteMacroCommand(value, parameter, 1);
    }
}
