// Sends one WM_COMMAND to a window of another process: command_sender HWND CODE LPARAM
// (numbers in hexadecimal). Its exit code is the answer.
#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 4) return -1;
    HWND w = reinterpret_cast<HWND>(static_cast<uintptr_t>(strtoull(argv[1], nullptr, 16)));
    WPARAM code = strtoull(argv[2], nullptr, 16);
    LPARAM value = static_cast<LPARAM>(strtoull(argv[3], nullptr, 16));
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(w, WM_COMMAND, code, value, SMTO_ABORTIFHUNG, 30000, &result)) return -2;
    return static_cast<int>(result);
}
