// OK in the Miscellaneous dialog of TAVRIX7.exe with 2048 [Buttons] and 1024
// [Keys] lines in its settings file: from the click until the dialog and the
// wait popup are gone, against writing the file's bytes once in the same run.
// Goal: within 5 times.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/common/bench_tavrix.h"
#include "resources/resource_ids.h"

namespace {

std::string Settings() {
    std::string s = "[General]\r\nShowSplash=No\r\nOpenOnStart=Yes\r\n[WAPI]\r\nEnableWAPI=No\r\n[Buttons]\r\n";
    for (int n = 0; n < 2048; n++)
        s += std::to_string(n) + "=P" + std::to_string(n / 32 % 16) + "," + std::to_string(n % 32) + ",C" +
             std::to_string(65752 + n % 100) + "," + std::to_string(n) + "\r\n";
    s += "[Keys]\r\n";
    for (int n = 0; n < 1024; n++)
        s += std::to_string(n) + "=" + std::to_string(65 + n % 26) + "," + std::to_string(8 + n / 26 % 8) + "," +
             std::to_string(65752 + n % 50) + ",0\r\n";
    return s;
}

struct Search {
    DWORD process;
    const char* caption;   // null: the wait popup, found by its text control
    HWND found;
};

BOOL CALLBACK FindDialog(HWND w, LPARAM arg) {
    Search* s = reinterpret_cast<Search*>(arg);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    char cls[16] = "", title[64] = "";
    GetClassNameA(w, cls, sizeof cls);
    if (pid != s->process || strcmp(cls, "#32770") != 0 || !IsWindowVisible(w)) return TRUE;
    GetWindowTextA(w, title, sizeof title);
    bool match = s->caption ? strcmp(title, s->caption) == 0 : GetDlgItem(w, IDC_WAIT_TEXT) != nullptr;
    if (!match) return TRUE;
    s->found = w;
    return FALSE;
}

HWND Find(DWORD process, const char* caption) {
    Search s{process, caption, nullptr};
    EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Under Wine on a display without a window manager (Xvfb), hiding a managed
// window waits 2 s for a manager that never answers; unmanaged windows
// measure what the program does. Windows ignores the key.
void UnmanagedWineWindows() {
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\X11 Driver", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExA(key, "Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>("N"), 2);
    RegCloseKey(key);
}

}  // namespace

int main() {
    UnmanagedWineWindows();
    BenchRun run;
    std::string settings = Settings();
    if (!run.Start("options_bench", settings, 30)) return 1;
    const int rounds = 15;
    std::vector<double> ok, write;
    for (int r = 0; r < rounds; r++) {
        PostMessageA(run.main, WM_COMMAND, 40015, 0);
        HWND d = nullptr;
        for (int i = 0; i < 1000 && !(d = Find(run.tav.dwProcessId, "Miscellaneous")); i++) Sleep(10);
        if (!d) {
            fprintf(stderr, "the Miscellaneous dialog did not open\n");
            run.Stop();
            return 1;
        }
        double start = NowMs();
        PostMessageA(GetDlgItem(d, IDOK), BM_CLICK, 0, 0);
        while (IsWindow(d) || Find(run.tav.dwProcessId, nullptr)) Sleep(0);
        ok.push_back(NowMs() - start);

        std::string bytes = ReadFileText(run.folder + "TAVRIX7.ini");
        start = NowMs();
        WriteFileText(run.folder + "bench_copy.ini", bytes);
        write.push_back(NowMs() - start);
        Sleep(200);
    }
    run.Stop();
    double okMs = Median(ok), writeMs = Median(write);
    printf("settings file: %zu bytes\n", settings.size());
    printf("OK in Miscellaneous until the popup is gone: median %.2f ms\n", okMs);
    printf("writing the file's bytes once:              median %.2f ms\n", writeMs);
    printf("ratio %.1f (goal: within 5)\n", okMs / writeMs);
    return 0;
}
