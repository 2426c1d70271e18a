#include "test_support.h"

#include <gtest/gtest.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

std::string WinPath(const std::string& unixPath) {
    std::string p = "Z:" + unixPath;
    for (char& c : p)
        if (c == '/') c = '\\';
    return p;
}

std::string BuildDir() { return WinPath(TAVRIX_BUILD_DIR); }

std::string BuiltProgram(const char* name) { return BuildDir() + "\\" + name; }

namespace {

// Output goes to a file under Wine; unbuffered, a test program that crashes
// still shows how far it came.
const int kUnbufferedOutput = [] {
    setvbuf(stdout, nullptr, _IONBF, 0);
    return 0;
}();

void RemoveTree(const std::string& folder) {
    std::string from = folder + std::string(1, '\0');  // double NUL for SHFileOperation
    SHFILEOPSTRUCTA op{};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = FOF_NO_UI;
    SHFileOperationA(&op);
}

}  // namespace

std::string FreshFolder(const std::string& name) {
    std::string root = BuildDir() + "\\testdata";
    CreateDirectoryA(root.c_str(), nullptr);
    std::string folder = root + "\\" + name;
    RemoveTree(folder);
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder + "\\";
}

bool WriteTextFile(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
    return static_cast<bool>(f);
}

std::string ReadTextFile(const std::string& path) {
    // Share for writing: the program may still hold the file open.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "";
    std::string out;
    char buf[65536];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got) out.append(buf, got);
    CloseHandle(h);
    return out;
}

bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool CopyProgram(const std::string& from, const std::string& toFolder, std::string* copied) {
    std::string name = from.substr(from.find_last_of('\\') + 1);
    std::string to = toFolder + name;
    if (copied) *copied = to;
    return CopyFileA(from.c_str(), to.c_str(), FALSE) != 0;
}

bool Process::Start(const std::string& exe, const std::string& args) {
    std::string cmd = "\"" + exe + "\"" + (args.empty() ? "" : " " + args);
    std::string dir = exe.substr(0, exe.find_last_of('\\'));
    STARTUPINFOA si{};
    si.cb = sizeof si;
    // A program just copied or just ended can be refused for a moment on a
    // busy machine: a few tries before giving up.
    for (int attempt = 0; attempt < 10; attempt++) {
        std::string line = cmd;
        if (CreateProcessA(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi_))
            return true;
        fprintf(stderr, "CreateProcess %s failed (error %lu)\n", exe.c_str(), GetLastError());
        Sleep(300);
    }
    return false;
}

bool Process::Running() const {
    return pi_.hProcess && WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT;
}

long Process::Wait(DWORD ms) {
    if (!pi_.hProcess) return -1;
    if (WaitForSingleObject(pi_.hProcess, ms) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(pi_.hProcess, &code);
    return static_cast<long>(code);
}

void Process::Kill() {
    if (Running()) {
        TerminateProcess(pi_.hProcess, 99);
        WaitForSingleObject(pi_.hProcess, 5000);
    }
}

Process::~Process() {
    Kill();
    if (pi_.hProcess) CloseHandle(pi_.hProcess);
    if (pi_.hThread) CloseHandle(pi_.hThread);
}

namespace {

struct FindData {
    const char* className;
    DWORD processId;
    HWND found;
};

BOOL CALLBACK FindTopLevel(HWND hwnd, LPARAM lp) {
    auto* d = reinterpret_cast<FindData*>(lp);
    char cls[256];
    GetClassNameA(hwnd, cls, sizeof cls);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (strcmp(cls, d->className) == 0 && (d->processId == 0 || pid == d->processId)) {
        d->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

HWND FindProcessWindow(const char* className, DWORD processId, DWORD waitMs) {
    FindData d{className, processId, nullptr};
    WaitFor([&] {
        EnumWindows(FindTopLevel, reinterpret_cast<LPARAM>(&d));
        return d.found != nullptr;
    }, waitMs);
    return d.found;
}

TavrixFolder::TavrixFolder(const std::string& name, const std::string& ini) {
    folder = FreshFolder(name);
    CopyProgram(BuiltProgram("bin\\TAVRIX7.exe"), folder, &exe);
    if (!ini.empty()) WriteTextFile(folder + "TAVRIX7.ini", ini);
}

bool StartTavrix(Process& p, const TavrixFolder& f, const std::string& args) {
    if (!p.Start(f.exe, args)) return false;
    return FindProcessWindow("FS98MAIN", p.Id(), Patience) != nullptr;
}

long StopTavrix(Process& p) {
    HWND main = FindProcessWindow("FS98MAIN", p.Id(), 1000);
    if (main) PostMessageA(main, WM_COMMAND, 185, 0);  // File > Exit
    long code = p.Wait(Patience);
    if (code == -1) p.Kill();
    return code;
}

std::string RunTavrixOnce(const TavrixFolder& f) {
    Process p;
    if (!StartTavrix(p, f)) {
        ADD_FAILURE() << "TAVRIX7 did not start from " << f.folder;
        return f.Log();
    }
    EXPECT_EQ(StopTavrix(p), 0);
    return f.Log();
}

long LogLineTime(const std::string& log, const std::string& what, size_t n) {
    size_t at = std::string::npos, from = 0;
    for (size_t i = 0; i <= n; i++) {
        at = log.find(what, from);
        if (at == std::string::npos) return -1;
        from = at + what.size();
    }
    size_t start = log.rfind('\n', at);
    start = start == std::string::npos ? 0 : start + 1;
    return strtol(log.c_str() + start, nullptr, 10);
}

namespace {

BOOL CALLBACK CollectStatic(HWND child, LPARAM lp) {
    char cls[64], text[512];
    GetClassNameA(child, cls, sizeof cls);
    if (_stricmp(cls, "Static") == 0 && GetWindowTextA(child, text, sizeof text) > 0)
        reinterpret_cast<std::string*>(lp)->append(text);
    return TRUE;
}

}  // namespace

MessageBoxFound FindMessageBox(const char* caption, DWORD processId, DWORD waitMs) {
    MessageBoxFound found;
    WaitFor([&] {
        HWND box = FindProcessWindow("#32770", processId, 0);
        char title[256] = "";
        if (box) GetWindowTextA(box, title, sizeof title);
        if (box && strcmp(title, caption) == 0) found.box = box;
        return found.box != nullptr;
    }, waitMs);
    if (found.box) EnumChildWindows(found.box, CollectStatic, reinterpret_cast<LPARAM>(&found.text));
    return found;
}
