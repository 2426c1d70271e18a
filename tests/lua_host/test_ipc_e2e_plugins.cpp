// The ipc library inside TAVRIX7.exe: a plug-in runs the case a client
// writes into 0x66FC, and the client in this process reads what it wrote,
// writes what it reads, and the stand-in journals its controls and keys.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/offsets/sim_session.h"

namespace {

std::string Hex(const std::vector<uint8_t>& b) {
    std::string s;
    char x[4];
    for (size_t i = 0; i < b.size(); i++) {
        snprintf(x, sizeof x, i ? " %02X" : "%02X", b[i]);
        s += x;
    }
    return s;
}

class IpcPluginE2e : public SimSession {
protected:
    void SetUp() override {
        std::string scripts = FreshFolder("ipc_plugins_scripts");
        for (auto [fixture, as] : {std::pair{"ipc_cases.lua", "ipcInit.lua"}, std::pair{"quiet.lua", "ipcReady.lua"}}) {
            std::string text = ReadTextFile(WinPath(std::string(FIXTURES_DIR) + "/" + fixture));
            ASSERT_FALSE(text.empty()) << fixture;
            ASSERT_TRUE(WriteTextFile(scripts + as, text));
        }
        ASSERT_NO_FATAL_FAILURE(SimSession::Start(
            "ipc_plugins", Ini("LogButtonsKeys=Yes\r\n", "[LuaFiles]\r\nLuaPath=" + scripts + "\r\n")));
        ASSERT_NO_FATAL_FAILURE(Fly());
    }
    // Runs a case and waits for its acknowledgement.
    bool RunCase(uint32_t n) {
        if (!WriteValue<uint32_t>(0x66FC, n)) return false;
        return WaitFor([&] { return Read<uint32_t>(0x66F8) == n; });
    }
};

TEST_F(IpcPluginE2e, TypesBothWaysControlsAndKeys) {
    struct Field {
        uint32_t offset, size;
        const char* bytes;
    } singles[] = {
        {0x66C0, 1, "2C"}, {0x66C1, 1, "FF"}, {0x66C2, 2, "34 12"}, {0x66C4, 2, "0C 00"},
        {0x66C8, 4, "FF FF FF FF"}, {0x66CC, 4, "FE FF FF FF"}, {0x66D0, 8, "FE FF FF FF FF FF FF FF"},
        {0x66D8, 4, "00 00 C0 3F"}, {0x66E0, 8, "00 00 00 00 00 00 F8 3F"}, {0x66E8, 4, "61 62 63 00"},
        {0x66EC, 4, "61 62 63 00"},
    };
    const std::vector<uint8_t> zeros(56, 0);
    ASSERT_TRUE(Write(0x66C0, zeros.data(), 56));
    ASSERT_TRUE(RunCase(1)) << folder->Log();
    for (const Field& f : singles) EXPECT_EQ(Hex(ReadBytes(f.offset, f.size)), f.bytes) << std::hex << f.offset;

    const uint8_t written[] = {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xC0, 0x3F, 0, 0, 0, 0,
                               0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F, 'a', 'b', 'c', 0};
    ASSERT_TRUE(Write(0x66C0, written, sizeof written));
    ASSERT_TRUE(RunCase(2));
    EXPECT_EQ(ReadText(0x66C0, 56), "254 -2 65534 -2 4294967294 -2 -2 1.5 1.5 abc");

    ASSERT_TRUE(Write(0x66C0, zeros.data(), 56));
    ASSERT_TRUE(RunCase(5));
    EXPECT_EQ(Hex(ReadBytes(0x66C0, 13)), "01 02 FD FF 78 79 7A 00 00 20 40 00 00");
    EXPECT_EQ(Hex(ReadBytes(0x66D0, 4)), "05 00 00 FF");
    ASSERT_TRUE(RunCase(6));
    EXPECT_EQ(ReadText(0x66E0, 24), "513 -3 2.5");

    size_t mark = JournalSize();
    ASSERT_TRUE(RunCase(3));
    EXPECT_TRUE(JournalHasFrom(mark, "TransmitClientEvent_EX1 0 66040 1 0 5 4294967295 0 0 0", Patience));
    EXPECT_TRUE(JournalHasFrom(mark, "TransmitClientEvent 0 66040 7 1 16", Patience));

    ASSERT_TRUE(RunCase(4));
    EXPECT_TRUE(LogHas("TAVRIX Control Action: Ctrl=1070, Param=2113", Patience)) << folder->Log();
}

}  // namespace
