// Sounds inside TAVRIX7.exe: a plug-in started as users start them, and an
// offset client writing the sound block through IPC, with the stand-in as
// the simulator and Wine's null ALSA device as the sound card.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/offsets/sim_session.h"
#include "wav_fixtures.h"

namespace {

class SoundE2e : public SimSession {
protected:
    std::string sounds, scripts;

    void SetUp() override {
        scripts = FreshFolder("sound_e2e_scripts");
        sounds = FreshFolder("sound_e2e_sounds");
        ASSERT_TRUE(WriteWavFixtures(sounds));
        std::string text = ReadTextFile(WinPath(std::string(FIXTURES_DIR) + "/sound_cases.lua"));
        ASSERT_FALSE(text.empty());
        ASSERT_TRUE(WriteTextFile(scripts + "ipcReady.lua", text));
        SetEnvironmentVariableA("TAVRIX_SOUNDS", sounds.c_str());
        // Every log line of the player needs sound logging, which only the
        // whole log switches on; the packed bits are set back through 0x3400.
        ASSERT_NO_FATAL_FAILURE(SimSession::Start(
            "sound_e2e", Ini("Log=All\r\n", "[LuaFiles]\r\nLuaPath=" + scripts + "\r\n[Sounds]\r\nPath=" + sounds + "\r\n")));
        uint16_t quiet = 1;
        ASSERT_TRUE(Write(0x3400, &quiet, 2));
        ASSERT_NO_FATAL_FAILURE(Connect());
    }

    // Writes a command into the sound block and reads the answer.
    uint16_t Command(uint8_t command, uint32_t reference, const char* name = "") {
        uint8_t block[256] = {};
        block[0] = command;
        memcpy(block + 4, &reference, 4);
        strncpy(reinterpret_cast<char*>(block + 8), name, 247);
        if (!Write(0x4200, block, sizeof block)) return 0xFFFF;
        std::vector<uint8_t> answer = ReadBytes(0x4200, 4);
        EXPECT_EQ(answer[0], 0) << "the command byte is cleared";
        return uint16_t(answer[2] | answer[3] << 8);
    }
};

TEST_F(SoundE2e, PluginsAndOffsetClientsPlayOnTheSameDevices) {
    char device1[128] = "";
    GetPrivateProfileStringA("Sounds", "Device1", "", device1, sizeof device1, (folder->folder + "TAVRIX7.ini").c_str());
    EXPECT_NE(device1[0], 0) << "Device1 written at start-up";

    ASSERT_TRUE(WaitFor([&] { return Read<uint32_t>(0x66F8) == 1; }, 60000)) << folder->Log();
    // The whole log gives the plug-in a log file of its own.
    std::string log = ReadTextFile(scripts + "ipcReady.log");
    const char* cases[] = {"case 1: true true", "case 2: false", "case 3: true", "case 4: true",
                           "case 5: false",     "case 6: false"};
    for (const char* c : cases) EXPECT_NE(log.find(c), std::string::npos) << c;
    // The environment's folder ends in a backslash, and the name brings one more.
    EXPECT_NE(folder->Log().find("PlayTheSound(\"" + sounds + "\\pcm8stereo.wav\")"), std::string::npos)
        << "from the environment's folder";

    EXPECT_EQ(Command(2, 7, "pcm16mono"), 2);
    EXPECT_EQ(Command(1, 7, "pcm8mono"), 1);
    EXPECT_TRUE(LogHas("Sound: Ref 7, via IPC: Same REF used, previous sound to be stopped", Patience));
    EXPECT_TRUE(LogHas("DeActivate: stopping sound forcibly ...", Patience));
    struct Case {
        uint8_t command;
        uint32_t reference;
        uint16_t status;
    } unknown[] = {{3, 99, 3}, {4, 99, 3}, {3, 7, 3}, {4, 7, 3}};
    for (const Case& c : unknown) EXPECT_EQ(Command(c.command, c.reference), c.status) << int(c.command) << " " << c.reference;
    EXPECT_EQ(Command(1, 8, "missing"), 3);
}

}  // namespace
