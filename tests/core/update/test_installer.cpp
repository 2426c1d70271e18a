// Stands in for a release's installer: leaves a marker in the folder above
// its own, so a test can tell that it ran.
#include <windows.h>

#include <cstring>

int main() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return 1;
    for (int i = 0; i < 2; i++) {
        char* slash = strrchr(path, '\\');
        if (!slash) return 1;
        *slash = 0;
    }
    strncat(path, "\\installer_ran.txt", MAX_PATH - strlen(path) - 1);
    HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 1;
    DWORD written;
    WriteFile(h, "ran", 3, &written, nullptr);
    CloseHandle(h);
    return 0;
}
