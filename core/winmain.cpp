// Process entry of TAVRIX7.exe.
#include <windows.h>

#include "core/app.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
    return RunTavrix(instance, showCommand);
}
