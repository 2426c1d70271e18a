#include "standin_control.h"

#include <cstdio>

bool Standin::Start(const std::string& pipe, const std::string& extraArgs) {
    pipe_ = pipe;
    userFolder = FreshFolder("standin_" + pipe);
    if (userFolder.back() != '\\') userFolder += '\\';
    SetEnvironmentVariableA("TAVRIX_SIM_PIPE", pipe.c_str());
    // No trailing backslash inside the quotes: it would escape the quote.
    std::string folderArg = userFolder.substr(0, userFolder.size() - 1);
    std::string args = "-nowindow -pipe " + pipe + " -userfolder \"" + folderArg + "\" " + extraArgs;
    if (!proc_.Start(BuiltProgram("bin\\SimStandin.exe"), args)) {
        fprintf(stderr, "stand-in did not start (error %lu)\n", GetLastError());
        return false;
    }
    std::string path = "\\\\.\\pipe\\" + pipe + ".ctl";
    // Connected and answering: a pipe instance caught while the stand-in is
    // still setting up is closed and tried again.
    bool ok = WaitFor([&] {
        ctl_ = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (ctl_ == INVALID_HANDLE_VALUE) return false;
        pending_.clear();
        if (Command("ping").rfind("OK", 0) == 0) return true;
        CloseHandle(ctl_);
        ctl_ = INVALID_HANDLE_VALUE;
        return !proc_.Running();
    });
    if (!ok || ctl_ == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "stand-in on pipe %s did not answer (running: %d)\n", pipe.c_str(), int(proc_.Running()));
        return false;
    }
    // The simulator's own pipe is served by other threads than the control
    // pipe: on a busy machine it may appear a moment later.
    std::string simPath = "\\\\.\\pipe\\" + pipe;
    return WaitFor([&] { return WaitNamedPipeA(simPath.c_str(), 100) || GetLastError() != ERROR_FILE_NOT_FOUND; });
}

std::string Standin::Command(const std::string& cmd, std::vector<std::string>* lines) {
    if (ctl_ == INVALID_HANDLE_VALUE) return "ERR not connected";
    std::string text = cmd + "\n";
    DWORD done;
    if (!WriteFile(ctl_, text.data(), (DWORD)text.size(), &done, nullptr)) return "ERR write";
    for (;;) {
        size_t nl = pending_.find('\n');
        if (nl == std::string::npos) {
            char buf[65536];
            if (!ReadFile(ctl_, buf, sizeof buf, &done, nullptr) || done == 0) return "ERR read";
            pending_.append(buf, done);
            continue;
        }
        std::string line = pending_.substr(0, nl);
        pending_.erase(0, nl + 1);
        if (line.rfind("OK", 0) == 0 || line.rfind("ERR", 0) == 0) return line;
        if (lines) lines->push_back(line);
    }
}

std::vector<std::string> Standin::Journal() {
    std::vector<std::string> lines;
    Command("journal 0", &lines);
    for (std::string& l : lines)
        if (l.rfind("| ", 0) == 0) l = l.substr(2);
    return lines;
}

bool Standin::JournalHas(const std::string& text, DWORD waitMs) {
    return WaitFor([&] {
        for (const std::string& l : Journal())
            if (l.find(text) != std::string::npos) return true;
        return false;
    }, waitMs);
}

void Standin::Kill() {
    if (ctl_ != INVALID_HANDLE_VALUE) CloseHandle(ctl_);
    ctl_ = INVALID_HANDLE_VALUE;
    proc_.Kill();
}

Standin::~Standin() {
    if (proc_.Running()) Kill();
    else if (ctl_ != INVALID_HANDLE_VALUE) CloseHandle(ctl_);
}
