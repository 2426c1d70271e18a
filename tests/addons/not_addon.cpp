// A DLL of the program folder that is not an add-on: one of the three
// exports is missing. Any code of it that runs leaves a line behind.
#include "probe_common.h"

extern "C" __declspec(dllexport) void MyStarter(HWND) { ProbeRecord("MyStarter"); }
extern "C" __declspec(dllexport) void MyChainer(int) { ProbeRecord("MyChainer"); }

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) ProbeRecord("attached");
    return TRUE;
}
