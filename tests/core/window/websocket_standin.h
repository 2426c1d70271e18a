// The stand-in WebSocket server program installed in a test's program folder,
// and the processes it records, each watched through a handle taken at its
// first sight (so that a reused process id never counts).
#pragma once
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "test_support.h"

inline std::string WebSocketServerPath(const TavrixFolder& f) { return f.folder + "Utils\\TAVRIXWebSocketServer.exe"; }

inline bool InstallWebSocketServer(const TavrixFolder& f) {
    CreateDirectoryA((f.folder + "Utils").c_str(), nullptr);
    return CopyFileA(BuiltProgram("tests\\bin\\websocket_server_standin.exe").c_str(), WebSocketServerPath(f).c_str(),
                     FALSE) != FALSE;
}

class ServerWatch {
public:
    struct Start {
        DWORD pid = 0;
        HANDLE process = nullptr;
        std::string command, folder;
    };
    explicit ServerWatch(const std::string& exePath) : record_(exePath + ".txt") {}
    ServerWatch(const ServerWatch&) = delete;
    ServerWatch& operator=(const ServerWatch&) = delete;
    ~ServerWatch() {
        for (Start& s : starts_) {
            if (Alive(s)) TerminateProcess(s.process, 1);
            if (s.process) CloseHandle(s.process);
        }
    }
    // The starts recorded so far.
    size_t Count() {
        std::string text = ReadTextFile(record_);
        size_t line = 0;
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos) break;   // a line still being written
            size_t length = end - at - (end > at && text[end - 1] == '\r');
            if (line++ >= starts_.size()) starts_.push_back(Parse(text.substr(at, length)));
            at = end + 1;
        }
        return starts_.size();
    }
    const Start& operator[](size_t i) const { return starts_.at(i); }
    bool Alive(size_t i) const { return i < starts_.size() && Alive(starts_[i]); }
    bool Ended(size_t i, DWORD ms) const {
        return i < starts_.size() && starts_[i].process && WaitForSingleObject(starts_[i].process, ms) == WAIT_OBJECT_0;
    }
    bool Kill(size_t i) const { return i < starts_.size() && TerminateProcess(starts_[i].process, 1); }
    bool AnyAlive() {
        Count();
        for (const Start& s : starts_)
            if (Alive(s)) return true;
        return false;
    }

private:
    static bool Alive(const Start& s) { return s.process && WaitForSingleObject(s.process, 0) == WAIT_TIMEOUT; }
    static Start Parse(const std::string& line) {
        Start s;
        unsigned long pid = 0;
        if (sscanf(line.c_str(), "start %lu|", &pid) != 1) return s;
        s.pid = pid;
        s.process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, s.pid);
        size_t bar = line.find('|'), last = line.rfind('|');
        if (bar != last) {
            s.command = line.substr(bar + 1, last - bar - 1);
            s.folder = line.substr(last + 1);
        }
        return s;
    }
    std::string record_;
    std::vector<Start> starts_;
};
