// Built only into the test copy of TAVRIX7.exe: the HID interfaces present are
// the fixture files "fakehid_<n>.dev" of the program's folder, which the fake
// hid.dll answers for. Wine cannot make a HID device present without a driver,
// so the interface list is the one piece a test build replaces.
#include <windows.h>

#include <cstdio>

#include "controls/joysticks/joy_scan.h"
#include "core/log.h"

namespace {

void ListFixtureInterfaces(void (*each)(const char* path)) {
    for (int n = 0; n < 20; n++) {
        char name[32], path[MAX_PATH];
        snprintf(name, sizeof name, "fakehid_%d.dev", n);
        ProgramFolderFile(path, sizeof path, name);
        if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) each(path);
    }
}

struct Install {
    Install() { HidInterfaceLister = ListFixtureInterfaces; }
} install;

}  // namespace
