// A VRInsight panel on the far end of a pseudo-terminal pair: it answers the
// handshake as a panel of the given identity code does, records every 8-byte
// message it receives with its arrival time, and sends what a test asks. With
// no code it only records and sends: it then plays the maker's driver program
// on a driver port.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pty_ports.h"
#include "test_support.h"

struct PanelMessage {
    std::string text;   // the 8 bytes without their trailing zeros
    DWORD tick;
};

class PanelSim {
public:
    ~PanelSim() { Stop(); }

    bool Start(const char* port, const char* code = nullptr) {
        handle_ = OpenPeerPort(port);
        if (!handle_) return false;
        if (code) code_ = code;
        answering_ = code != nullptr;
        run_ = true;
        thread_ = std::thread([this] { Loop(); });
        return true;
    }

    void Stop() {
        run_ = false;
        if (thread_.joinable()) thread_.join();
        if (handle_) CloseHandle(handle_);
        handle_ = nullptr;
    }

    // Sends one message, padded with zeros to 8 bytes.
    void Send(const std::string& text) {
        char message[8] = {};
        memcpy(message, text.data(), text.size() < 8 ? text.size() : 8);
        SendRaw(std::string(message, 8));
    }
    void SendRaw(const std::string& bytes) {
        std::lock_guard<std::mutex> hold(writeLock_);
        WritePeer(handle_, bytes.data(), bytes.size());
    }

    std::vector<PanelMessage> Received() {
        std::lock_guard<std::mutex> hold(lock_);
        return got_;
    }
    void Clear() {
        std::lock_guard<std::mutex> hold(lock_);
        got_.clear();
    }

    // Waits for the n-th (from 0) message with this text; its arrival time in *tick.
    bool WaitFor(const std::string& text, DWORD ms = Patience, DWORD* tick = nullptr, int nth = 0) {
        DWORD start = GetTickCount();
        for (;;) {
            {
                std::lock_guard<std::mutex> hold(lock_);
                int seen = 0;
                for (const PanelMessage& m : got_)
                    if (m.text == text && seen++ == nth) {
                        if (tick) *tick = m.tick;
                        return true;
                    }
            }
            if (GetTickCount() - start > ms) return false;
            Sleep(5);
        }
    }

    size_t CountOf(const std::string& text) {
        std::lock_guard<std::mutex> hold(lock_);
        size_t n = 0;
        for (const PanelMessage& m : got_) n += m.text == text;
        return n;
    }

private:
    void Answer(const std::string& text) {
        if (!answering_) return;
        if (text == "CMDCON") Send("CMDCON");
        else if (text == "CMDFUN") Send("CMD" + code_);
        else if (text == "CMDVER") Send("CMDV1.02");
    }

    void Loop() {
        std::string pending;
        while (run_) {
            uint8_t buf[256];
            DWORD n = 0;
            if (!ReadFile(handle_, buf, sizeof buf, &n, nullptr)) {
                Sleep(5);
                continue;
            }
            pending.append(reinterpret_cast<char*>(buf), n);
            while (pending.size() >= 8) {
                std::string text = pending.substr(0, 8);
                pending.erase(0, 8);
                while (!text.empty() && text.back() == 0) text.pop_back();
                {
                    std::lock_guard<std::mutex> hold(lock_);
                    got_.push_back({text, GetTickCount()});
                }
                Answer(text);
            }
        }
    }

    HANDLE handle_ = nullptr;
    std::string code_;
    bool answering_ = false;
    std::atomic<bool> run_{false};
    std::thread thread_;
    std::mutex lock_, writeLock_;
    std::vector<PanelMessage> got_;
};
