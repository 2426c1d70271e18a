// Starts SimStandin.exe for a test and drives it through its control pipe.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "test_support.h"

class Standin {
public:
    // Starts the stand-in on its own pipe name (also set as TAVRIX_SIM_PIPE for
    // this process, so that SimConnect_Open finds it), without its window.
    bool Start(const std::string& pipe, const std::string& extraArgs = "");
    // Sends one command; returns the last reply line ("OK ..." or "ERR ...").
    std::string Command(const std::string& cmd, std::vector<std::string>* lines = nullptr);
    bool Ok(const std::string& cmd) { return Command(cmd).rfind("OK", 0) == 0; }
    std::vector<std::string> Journal();
    // Waits until a journal line contains the text.
    bool JournalHas(const std::string& text, DWORD waitMs = Patience);
    void Kill();
    Process& Proc() { return proc_; }
    std::string userFolder;   // with trailing backslash
    ~Standin();

private:
    Process proc_;
    std::string pipe_;
    HANDLE ctl_ = INVALID_HANDLE_VALUE;
    std::string pending_;   // reply bytes read but not yet returned
};
