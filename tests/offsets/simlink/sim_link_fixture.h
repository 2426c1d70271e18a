// TAVRIX7.exe started against the stand-in, read and written through the IPC
// protocol as any client program does: the fixture of the end-to-end tests of
// the simulator link.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "ipc_client.h"
#include "tests/simconnect/standin_control.h"
#include "test_support.h"

inline size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) n++;
    return n;
}

inline std::string Title(HWND w) {
    char text[256] = "";
    GetWindowTextA(w, text, sizeof text);
    return text;
}

inline const std::string BaseIni = "[General]\r\nShowSplash=No\r\nOpenOnStart=Yes\r\nDetectToConnectDelay=1\r\n";

class SimLink : public ::testing::Test {
protected:
    Standin sim;
    Process tavrix;
    HWND main = nullptr;
    std::unique_ptr<TavrixFolder> folder;

    void Start(const std::string& name, const std::string& ini, const std::string& simArgs = "-window") {
        folder = std::make_unique<TavrixFolder>(name, BaseIni + ini);
        ASSERT_TRUE(sim.Start(name + "_" + std::to_string(GetCurrentProcessId()), simArgs));
        ASSERT_NE(nullptr, FindProcessWindow("AceApp", sim.Proc().Id(), 5000));
        ASSERT_TRUE(StartTavrix(tavrix, *folder));
        main = FindProcessWindow("FS98MAIN", tavrix.Id(), 5000);
        ASSERT_NE(nullptr, main);
    }
    bool LogHas(const std::string& text, DWORD ms) {
        return WaitFor([&] { return folder->Log().find(text) != std::string::npos; }, ms);
    }
    // Connected and registered: the simulator's "start" makes data flow.
    void Connect() {
        ASSERT_TRUE(LogHas("Number of FS control/events registered", 15000)) << folder->Log();
        ASSERT_TRUE(sim.Ok("scenario flying"));
        ASSERT_TRUE(LogHas("Requesting user aircraft data...", 10000)) << folder->Log();
    }
    template <typename T>
    T Read(uint32_t offset) {
        IpcClient c;
        T v{};
        if (!IpcOpen(c, main)) return v;
        IpcBegin(c);
        uint8_t* area = IpcAddRead(c, offset, sizeof(T));
        if (area && IpcSend(c) == 1) memcpy(&v, area, sizeof v);
        IpcClose(c);
        return v;
    }
    bool Write(uint32_t offset, const void* data, uint32_t size) {
        IpcClient c;
        if (!IpcOpen(c, main)) return false;
        IpcBegin(c);
        bool ok = IpcAddWrite(c, offset, size, data) && IpcSend(c) == 1;
        IpcClose(c);
        return ok;
    }
    void TearDown() override {
        if (tavrix.Running()) {
            EXPECT_EQ(StopTavrix(tavrix), 0);
        }
    }
};
