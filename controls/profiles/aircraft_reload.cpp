// A new aircraft title brings its own assignments: the profiles are listed
// again, the general key and button assignments reread, then the aircraft's
// or its profile's.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "controls/assignments.h"
#include "controls/buttons/button_table.h"
#include "controls/keys/key_table.h"
#include "controls/profiles/profiles.h"
#include "core/settings/options.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/simlink/sim_connection.h"
#include "offsets/simvars/simvar_hooks.h"

namespace {

char LastTitle[257];

void OnTitleReceived() {
    char title[257];
    memcpy(title, OffsetReadImage + 0x3D00, 256);
    title[256] = 0;
    if (_stricmp(title, LastTitle) == 0) return;
    if (ProfileMode != 0) ListProfiles(0, 0);
    ReadKeysSection(nullptr, 0);
    ReadButtonsSection(nullptr, 0);
    char name[260];
    LoadedAircraftName(name, sizeof name);
    if (name[0] && title[0]) {
        ReadKeysSection(name, 0);
        ReadButtonsSection(name, 0);
        ReadAxesSection(1);
        ReadJoystickCalibration(1);
        RedoAxisMasking();
    }
    snprintf(LastTitle, sizeof LastTitle, "%s", title);
}

struct InstallHook {
    InstallHook() { TitleChangedHook = OnTitleReceived; }
} installHook;

}  // namespace
