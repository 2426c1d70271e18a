// A session for the end-to-end tests of the offsets features: the simulator
// stand-in (with its window), TAVRIX7.exe connected to it, and offsets read
// and written through the IPC protocol as any client program does.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ipc_client.h"
#include "tests/simconnect/standin_control.h"
#include "test_support.h"

// A message of any kind for the stand-in's "raw" command: 32-bit words in hex.
inline std::string RawWords(std::initializer_list<uint32_t> words) {
    std::string hex;
    char b[3];
    uint32_t size = uint32_t(4 * (words.size() + 1));
    auto add = [&](uint32_t w) {
        for (int i = 0; i < 4; i++) {
            snprintf(b, sizeof b, "%02X", (w >> (8 * i)) & 0xFF);
            hex += b;
        }
    };
    add(size);
    for (uint32_t w : words) add(w);
    return hex;
}

class SimSession : public ::testing::Test {
public:
    static std::string Ini(const std::string& general, const std::string& more = "") {
        return "[General]\r\nShowSplash=No\r\nOpenOnStart=Yes\r\nDetectToConnectDelay=1\r\n" + general + more;
    }

protected:
    Standin sim;
    Process tavrix;
    HWND main = nullptr;
    std::unique_ptr<TavrixFolder> folder;

    // `simFirst`: stand-in commands that must be in place before the program
    // can connect (a refusal, a failing call).
    void Start(const std::string& name, const std::string& ini, const std::string& simArgs = "-window",
               const std::vector<std::string>& simFirst = {}) {
        folder = std::make_unique<TavrixFolder>(name, ini);
        ASSERT_TRUE(sim.Start(name + "_" + std::to_string(GetCurrentProcessId()), simArgs));
        ASSERT_NE(nullptr, FindProcessWindow("AceApp", sim.Proc().Id(), Patience));
        for (const std::string& command : simFirst) ASSERT_TRUE(sim.Ok(command)) << command;
        ASSERT_TRUE(StartTavrix(tavrix, *folder));
        main = FindProcessWindow("FS98MAIN", tavrix.Id(), Patience);
        ASSERT_NE(nullptr, main);
    }
    // Connected and registered: the simulator's "start" makes data flow.
    void Fly() {
        ASSERT_TRUE(LogHas("Number of FS control/events registered")) << folder->Log();
        ASSERT_TRUE(sim.Ok("scenario flying"));
        ASSERT_TRUE(LogHas("Requesting user aircraft data...")) << folder->Log();
    }
    // Flying, the user aircraft's data flowing, and ready to fly.
    void Connect() {
        ASSERT_NO_FATAL_FAILURE(Fly());
        // Once the aircraft is out of its parking state, the "Sim" state
        // answers (stopped, then running) make it ready to fly, as the
        // heartbeat's probe would later.
        ASSERT_TRUE(WaitFor([&] { return Read<uint8_t>(0x062B) == 0; })) << "still parked";
        ASSERT_TRUE(WaitFor([&] {
            sim.Command("raw TAVRIX7 " + RawWords({1, 15, 4, 0, 0}));
            sim.Command("raw TAVRIX7 " + RawWords({1, 15, 4, 1, 0x3F800000}));
            return Read<uint16_t>(0x3364) == 0;
        })) << "not ready to fly";
    }
    bool LogHas(const std::string& text, DWORD ms = Patience) {
        return WaitFor([&] { return folder->Log().find(text) != std::string::npos; }, ms);
    }
    std::vector<uint8_t> ReadBytes(uint32_t offset, uint32_t size) {
        std::vector<uint8_t> out(size);
        IpcClient c;
        if (!IpcOpen(c, main)) return out;
        IpcBegin(c);
        uint8_t* area = IpcAddRead(c, offset, size);
        if (area && IpcSend(c) == 1) memcpy(out.data(), area, size);
        IpcClose(c);
        return out;
    }
    template <typename T>
    T Read(uint32_t offset) {
        T v{};
        std::vector<uint8_t> b = ReadBytes(offset, sizeof(T));
        memcpy(&v, b.data(), sizeof v);
        return v;
    }
    std::string ReadText(uint32_t offset, uint32_t size) {
        std::vector<uint8_t> b = ReadBytes(offset, size);
        return std::string(reinterpret_cast<const char*>(b.data()), strnlen(reinterpret_cast<const char*>(b.data()), size));
    }
    bool Write(uint32_t offset, const void* data, uint32_t size) {
        IpcClient c;
        if (!IpcOpen(c, main)) return false;
        IpcBegin(c);
        bool ok = IpcAddWrite(c, offset, size, data) && IpcSend(c) == 1;
        IpcClose(c);
        return ok;
    }
    template <typename T>
    bool WriteValue(uint32_t offset, T value) {
        return Write(offset, &value, sizeof value);
    }
    // Journal lines from `from` on that contain the text.
    std::vector<std::string> JournalWith(const std::string& text, size_t from = 0) {
        std::vector<std::string> out, all = sim.Journal();
        for (size_t i = from; i < all.size(); i++)
            if (all[i].find(text) != std::string::npos) out.push_back(all[i]);
        return out;
    }
    size_t JournalSize() { return sim.Journal().size(); }
    bool JournalHasFrom(size_t from, const std::string& text, DWORD ms = Patience) {
        return WaitFor([&] { return !JournalWith(text, from).empty(); }, ms);
    }
    void TearDown() override {
        if (tavrix.Running()) {
            EXPECT_EQ(StopTavrix(tavrix), 0);
        }
    }
};

