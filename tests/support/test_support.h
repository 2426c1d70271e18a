// Helpers shared by the test programs: folders in the build tree, files, and
// programs started and stopped as a user would.
#pragma once
#include <windows.h>

#include <cstdint>
#include <source_location>
#include <string>

#include "wait_notes.h"

// A Unix path as Wine sees it (Z: maps to /).
std::string WinPath(const std::string& unixPath);
std::string BuildDir();            // the build folder, as a Windows path
std::string BuiltProgram(const char* name);  // e.g. "bin\\TAVRIX7.exe" under the build folder

// A fresh folder under the build tree, emptied when made.
std::string FreshFolder(const std::string& name);
bool WriteTextFile(const std::string& path, const std::string& text);
std::string ReadTextFile(const std::string& path);   // "" when missing
bool FileExists(const std::string& path);
bool CopyProgram(const std::string& from, const std::string& toFolder, std::string* copied = nullptr);

// How long a check waits for an effect of another process, thread, window,
// socket or the stand-in before it fails. Only a failing check waits this
// long, so it is sized for a slow, busy 2-core machine rather than an idle one.
const DWORD Patience = 30000;

// Waits until pred() holds or the time runs out. A check for an effect that
// should come waits with Patience; a shorter bound is for a check that
// something does not happen, or for a step the test repeats itself.
template <typename Pred>
bool WaitFor(Pred pred, DWORD ms = Patience, std::source_location where = std::source_location::current()) {
    WaitNote note(where, ms);
    DWORD start = GetTickCount();
    while (!pred()) {
        if (GetTickCount() - start > ms) return false;
        Sleep(20);
    }
    return true;
}

// A program started with CreateProcess.
class Process {
public:
    bool Start(const std::string& exe, const std::string& args = "");
    bool Running() const;
    // Waits for the exit; returns the exit code, or -1 on time-out.
    long Wait(DWORD ms);
    void Kill();
    DWORD Id() const { return pi_.dwProcessId; }
    HANDLE Handle() const { return pi_.hProcess; }
    ~Process();

private:
    PROCESS_INFORMATION pi_{};
};

// First top-level window of the given class (and process, when not 0).
HWND FindProcessWindow(const char* className, DWORD processId, DWORD waitMs);

// A message box of a process by its caption, with the texts it shows; box
// null when none appeared within waitMs.
struct MessageBoxFound {
    HWND box = nullptr;
    std::string text;
};
MessageBoxFound FindMessageBox(const char* caption, DWORD processId, DWORD waitMs);

// A TAVRIX7.exe copied into a fresh program folder, with its settings file.
struct TavrixFolder {
    std::string folder;  // with trailing backslash
    std::string exe;
    explicit TavrixFolder(const std::string& name, const std::string& ini = "");
    std::string Log() const { return ReadTextFile(folder + "TAVRIX7.log"); }
};

// Starts TAVRIX7 and waits for its main window; stops it through its Exit command.
bool StartTavrix(Process& p, const TavrixFolder& f, const std::string& args = "");
long StopTavrix(Process& p);
// Starts TAVRIX7, stops it through Exit and returns its log; a failed start or
// an exit code other than 0 fails the test.
std::string RunTavrixOnce(const TavrixFolder& f);
// A time the system noted (process or thread times, a file's write time) in
// milliseconds, for differences between two of them.
inline uint64_t FileTimeMs(const FILETIME& t) { return (uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 10000; }
// The milliseconds column of the n-th log line holding `what`; -1 when none.
long LogLineTime(const std::string& log, const std::string& what, size_t n = 0);
