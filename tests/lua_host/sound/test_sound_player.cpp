// The WAV player and the sound library in this process: plug-ins on real
// threads, the "AVRXMAIN" window on the test thread, DirectSound on Wine's
// null ALSA device. Volume, pan, position and durations are not measured.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

#include "core/log.h"
#include "lua_host/sound/ipc_sound.h"
#include "lua_host/sound/playing_sound.h"
#include "lua_host/sound/sound_player.h"
#include "lan_server/writes/lan_client_write.h"
#include "offsets/ipc/ipc_windows.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/simlink/sim_link.h"
#include "plugin_fixture.h"
#include "wav_fixtures.h"

namespace {

class SoundTest : public PluginTest {
protected:
    std::string sounds;   // [Sounds] Path, with its backslash

    void SetUp() override {
        PluginTest::SetUp();
        sounds = dir + "sounds\\";
        CreateDirectoryA(sounds.c_str(), nullptr);
        ASSERT_TRUE(WriteWavFixtures(sounds));
        WritePrivateProfileStringA("Sounds", "Path", (dir + "sounds").c_str(), IniFilePath);
        PrepareSoundPlayer();
        LogOptions |= LogBit(9);
    }
    void TearDown() override {
        StopAllSounds(0);
        StopAllSoundsForced();
        PluginTest::TearDown();
    }
    static void StopAllSoundsForced() { StopAllSounds(1); }

    // Runs the chunk, reaping finished sounds meanwhile as the heartbeat does.
    std::string RunReaping(const std::string& chunk) {
        static int number;
        std::string name = "reap" + std::to_string(++number) + ".lua";
        Script(name, chunk + "\nipc.log('<end>')\n");
        size_t before = Log().size();
        if (!Start(name)) return "not started";
        // 256 sounds take Wine minutes to release on a busy machine.
        DWORD start = GetTickCount();
        while (Running(name) && GetTickCount() - start < 4 * Patience) {
            ReapSounds();
            Pump(10);
        }
        std::string out;
        std::string log = Log().substr(before);
        for (size_t at = log.find("LUA."); at != std::string::npos; at = log.find("LUA.", at + 1)) {
            size_t colon = log.find(": ", at), end = log.find_first_of("\r\n", at);
            std::string text = log.substr(colon + 2, end - colon - 2);
            if (text == "<end>") break;
            if (text.rfind("beginning", 0) != 0) out += text + "\n";
        }
        return out;
    }

    uint16_t Command(uint8_t command, uint32_t reference, const char* name = "", bool lan = false,
                     uint8_t where = 0) {
        uint8_t block[256] = {};
        block[0] = command;
        block[1] = where;
        memcpy(block + 4, &reference, 4);
        strncpy(reinterpret_cast<char*>(block + 8), name, 247);
        IpcSoundCommand(block, lan);
        EXPECT_EQ(block[0], 0) << "the command byte is cleared";
        uint16_t status;
        memcpy(&status, block + 2, 2);
        return status;
    }
};

TEST_F(SoundTest, WaveFilesConvertTo16BitPcmOrFailCleanly) {
    size_t n;
    const WavFixture* f = WavFixtures(&n);
    for (size_t i = 0; i < n; i++) {
        PlayingSound sound{};
        int loaded = LoadWaveFile((sounds + f[i].name + ".wav").c_str(), &sound);
        EXPECT_EQ(loaded != 0, f[i].pcmBytes != 0) << f[i].name;
        if (!loaded) continue;
        EXPECT_EQ(sound.format.wFormatTag, WAVE_FORMAT_PCM) << f[i].name;
        EXPECT_EQ(sound.format.wBitsPerSample, 16) << f[i].name;
        EXPECT_EQ(sound.format.nChannels, f[i].channels) << f[i].name;
        EXPECT_EQ(sound.format.nSamplesPerSec, 8000u) << f[i].name;
        EXPECT_EQ(sound.format.nBlockAlign, 2 * f[i].channels) << f[i].name;
        EXPECT_EQ(sound.length, f[i].pcmBytes) << f[i].name;
        free(sound.data);
    }
    PlayingSound none{};
    EXPECT_EQ(LoadWaveFile((sounds + "missing.wav").c_str(), &none), 0);
    EXPECT_TRUE(LogHas("*** mmioOpen Failed, Error ")) << Log();
}

TEST_F(SoundTest, EveryFixturePlaysOrFailsThroughThePlugins) {
    size_t n;
    const WavFixture* f = WavFixtures(&n);
    std::string chunk, expected;
    for (size_t i = 0; i < n; i++) {
        chunk += std::string("do local r = sound.play('") + f[i].name + "') ipc.log('" + f[i].name +
                 " ' .. tostring(r > 0) .. ' ' .. tostring(sound.query(r))) sound.stop(r) end\n";
        expected += std::string(f[i].name) + " true " + (f[i].plays ? "true" : "false") + "\n";
    }
    EXPECT_EQ(RunChunk(*this, chunk), expected) << Log();
}

TEST_F(SoundTest, NamesResolveFromFoldersAndEnvironment) {
    SetEnvironmentVariableA("TAVRIX_SOUNDS", (dir + "sounds").c_str());
    CreateDirectoryA((dir + "own").c_str(), nullptr);
    CopyFileA((sounds + "pcm16mono.wav").c_str(), (dir + "own\\mine.wav").c_str(), FALSE);
    CopyFileA((sounds + "pcm16mono.wav").c_str(), (sounds + "bell.mp3.wav").c_str(), FALSE);
    struct Case {
        const char* chunk;
        const char* playing;
        const char* path;   // the path logged for it, "" none
    } cases[] = {
        {"sound.play('pcm16mono')", "true", "sounds\\pcm16mono.wav"},
        {"sound.play('PCM16MONO.WAV')", "true", "sounds\\PCM16MONO.WAV"},
        {"sound.play('bell.mp3')", "true", "sounds\\bell.mp3.wav"},
        {"sound.play('%TAVRIX_SOUNDS%\\\\pcm8mono')", "true", "sounds\\pcm8mono.wav"},
        {"sound.play('%TAVRIX_NOT_SET%\\\\pcm8mono')", "false", ""},
        {"sound.play('%TAVRIX_SOUNDS\\\\pcm8mono')", "false", ""},
        {"sound.path(DIR .. 'own') return sound.play('mine')", "true", "own\\mine.wav"},
        // A folder too long for the field is refused; the one set before stays.
        {"sound.path(DIR .. 'own') sound.path(string.rep('x', 259)) return sound.play('mine')", "true", "own\\mine.wav"},
        {"sound.play(DIR .. 'sounds\\\\mulaw')", "true", "sounds\\mulaw.wav"},
        {"sound.play(string.rep('a', 300))", "false", ""},
    };
    for (const Case& c : cases) {
        size_t before = Log().size();
        std::string body = c.chunk;
        if (body.find("return") == std::string::npos) body = "return " + body;
        std::string chunk = "DIR = [[" + dir + "]]\nlocal r = (function() " + body +
                            " end)()\nipc.log(tostring(r > 0) .. ' ' .. tostring(sound.query(r))) sound.stop(r)";
        EXPECT_EQ(RunChunk(*this, chunk), std::string("true ") + c.playing + "\n") << c.chunk << "\n" << Log();
        std::string lines = Log().substr(before);
        if (c.path[0]) EXPECT_NE(lines.find(std::string("PlayTheSound(\"") + dir + c.path + "\")"), std::string::npos)
                           << c.chunk << "\n" << lines;
        else
            EXPECT_EQ(lines.find("PlayTheSound("), std::string::npos) << c.chunk << "\n" << lines;
    }
}

TEST_F(SoundTest, OneShotQueriesTrueThenFalseOnceReapedLoopUntilStopped) {
    EXPECT_EQ(RunReaping("local r = sound.play('pcm16mono') ipc.log(tostring(sound.query(r)))\n"
                         "local t = ipc.elapsedtime() while sound.query(r) and ipc.elapsedtime() - t < 30000 do ipc.sleep(10) end\n"
                         "ipc.log(tostring(sound.query(r)))"),
              "true\nfalse\n")
        << Log();
    EXPECT_TRUE(LogHas("DeActivate: sound not playing now ...")) << Log();
    EXPECT_EQ(RunReaping("local r = sound.playloop('pcm8mono') ipc.sleep(1500) ipc.log(tostring(sound.query(r)))\n"
                         "sound.stop(r) ipc.log(tostring(sound.query(r)))"),
              "true\nfalse\n")
        << Log();
    EXPECT_TRUE(LogHas("DeActivate: stopping sound forcibly ...")) << Log();
    EXPECT_TRUE(LogHas("PlayNow(\"pcm8mono\") loop")) << Log();
}

TEST_F(SoundTest, TheTableHolds256SoundsAndThe257thGetsNone) {
    // Wine takes tens of milliseconds to release each of 256 buffers.
    std::string out = RunReaping(
                               "local seen, refs = {}, {}\n"
                               "for i = 1, 256 do local r = sound.playloop('pcm16mono')\n"
                               "  if r < 1 or r > 256 or seen[r] or not sound.query(r) then ipc.log('bad ' .. i .. ' ' .. r) end\n"
                               "  seen[r] = true refs[i] = r end\n"
                               "ipc.log('257th ' .. sound.play('pcm16mono'))\n"
                               "sound.stop(refs[100]) local again = sound.playloop('pcm16mono')\n"
                               "ipc.log('again ' .. tostring(again == refs[100]))\n"
                               "for i = 256, 1, -1 do sound.stop(refs[i]) end\n"
                               "local left = 0 for i = 1, 256 do if sound.query(i) then left = left + 1 end end\n"
                               "ipc.log('left ' .. left)");
    EXPECT_EQ(out, "257th 0\nagain true\nleft 0\n") << Log();
}

TEST_F(SoundTest, DevicesAreListedAtStartAndNamedByNumber) {
    char device1[128] = "";
    GetPrivateProfileStringA("Sounds", "Device1", "", device1, sizeof device1, IniFilePath);
    ASSERT_NE(device1[0], 0) << "Device1 written at start-up";
    // A second start finds the devices stored and adds none twice.
    PrepareSoundPlayer();
    char key[16], seen[17][128] = {};
    for (int n = 1; n <= 16; n++) {
        snprintf(key, sizeof key, "Device%d", n);
        GetPrivateProfileStringA("Sounds", key, "", seen[n], sizeof seen[n], IniFilePath);
        for (int m = 1; m < n; m++)
            if (seen[n][0]) EXPECT_STRNE(seen[n], seen[m]) << n << " " << m;
    }
    EXPECT_EQ(RunChunk(*this, "ipc.log(sound.device(0)) ipc.log(sound.Device(1)) ipc.log('[' .. sound.device(17) .. ']')\n"
                              "ipc.log('[' .. sound.device(-1) .. ']') ipc.log(tostring(sound.play('pcm16mono', 1) > 0))"),
              std::string(device1) + "\n" + device1 + "\n[]\n[]\ntrue\n");
}

TEST_F(SoundTest, VolumeAndDirectionConvertForTheBuffer) {
    struct Case {
        int volume, direction;
        int32_t buffer, pan;
        float x, z;
    } cases[] = {
        {100, 0, 0, 0, 0.0f, 1.0f},        {0, 22, -1000, 0, 0.3746f, 0.9272f},
        {50, 23, -500, 10000, 0.3907f, 0.9205f}, {100, 90, 0, 10000, 1.0f, 0.0f},
        {100, 157, 0, 10000, 0.3907f, -0.9205f}, {100, 158, 0, 0, 0.3746f, -0.9272f},
        {100, 180, 0, 0, 0.0f, -1.0f},      {100, 203, 0, -10000, -0.3907f, -0.9205f},
        {100, 270, 0, -10000, -1.0f, 0.0f}, {100, 337, 0, -10000, -0.3907f, 0.9205f},
        {100, 338, 0, 0, -0.3746f, 0.9272f}, {100, -90, 0, 0, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SoundEntry e{};
        e.volume = c.volume;
        StopMySound(nullptr, &e, c.direction);
        EXPECT_EQ(e.volume, c.buffer) << c.direction;
        EXPECT_EQ(e.pan, c.pan) << c.direction;
        EXPECT_NEAR(e.x, c.x, 1e-3) << c.direction;
        EXPECT_NEAR(e.z, c.z, 1e-3) << c.direction;
    }
}

TEST_F(SoundTest, OffsetClientCommandsAnswerWithStatus) {
    EXPECT_EQ(Command(1, 7, "pcm16mono"), 1);
    EXPECT_TRUE(LogHas("Sound: Ref 7, via IPC: Cmd=1, Wave=\"pcm16mono\"")) << Log();
    EXPECT_EQ(Command(2, 7, "pcm8mono", false, 0x81), 2) << "the same reference stops the first";
    EXPECT_TRUE(LogHas("Sound: Ref 7, via IPC: Same REF used, previous sound to be stopped")) << Log();
    EXPECT_TRUE(LogHas("DeActivate: stopping sound forcibly ...")) << Log();
    EXPECT_EQ(Command(4, 7), 2);
    struct Case {
        uint8_t command;
        uint32_t reference;
        uint16_t status;
    } cases[] = {
        {3, 99, 3}, {4, 99, 3}, {5, 7, 0}, {1, 0, 0}, {4, 7, 2}, {3, 7, 3}, {4, 7, 3},
    };
    for (const Case& c : cases) EXPECT_EQ(Command(c.command, c.reference), c.status) << int(c.command) << " " << c.reference;
    EXPECT_EQ(Command(1, 8, "missing"), 3) << "a file that can't be opened ends at once";
    EXPECT_EQ(Command(1, 9, "pcm16mono", false, 0xF3), 1) << "direction index 15 is 6 (270 degrees), device 3";
    // A name without its end is ended at the block's last byte.
    uint8_t block[256];
    memset(block, 'a', sizeof block);
    block[0] = 1;
    block[1] = 0;
    uint32_t reference = 10;
    memcpy(block + 4, &reference, 4);
    IpcSoundCommand(block, false);
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block[255], 0);
    EXPECT_EQ(block[2], 3);
}

TEST_F(SoundTest, LanClientsNameOnlyFilesInTheSoundFolder) {
    SetEnvironmentVariableA("TAVRIX_SOUNDS", (dir + "sounds").c_str());
    std::string full = sounds + "pcm16mono";
    struct Case {
        const char* name;
        bool playsLocally;   // a local client keeps every form
    } cases[] = {
        {full.c_str(), true}, {"..\\sounds\\pcm16mono", true}, {"sub\\..\\pcm16mono", true},
        {"%TAVRIX_SOUNDS%\\pcm16mono", true}, {"\\sounds\\pcm16mono", false}, {"/pcm16mono", false},
        {"C:pcm16mono", false},
    };
    uint32_t reference = 20;
    for (const Case& c : cases) {
        size_t before = Log().size();
        EXPECT_EQ(Command(1, ++reference, c.name, true), 3) << c.name;
        EXPECT_NE(Log().find("via LAN: name refused", before), std::string::npos) << c.name;
        EXPECT_EQ(Log().find("PlayTheSound", before), std::string::npos) << c.name;
        if (c.playsLocally) EXPECT_EQ(Command(1, ++reference, c.name, false), 1) << c.name;
    }
    EXPECT_EQ(Command(1, ++reference, "pcm16mono", true), 1);
}

TEST_F(SoundTest, TheSoundBlockIsServedThroughTheOffsetWritePath) {
    struct Started {
        uint32_t before = fStartedSim;
        Started() { fStartedSim = 1; }
        ~Started() { fStartedSim = before; }
    } started;
    uint8_t block[256] = {1, 0};
    uint32_t reference = 7;
    memcpy(block + 4, &reference, 4);
    strcpy(reinterpret_cast<char*>(block + 8), "pcm16mono");
    ASSERT_EQ(WriteOffsets(0x4200, sizeof block, block, SourceWindowClient, true, false), 1);
    EXPECT_EQ(OffsetReadImage[0x4200], 0);
    EXPECT_EQ(PeekOffset<uint16_t>(0x4202), 1);
    EXPECT_EQ(OffsetWriteImage[0x4200], 0) << "the answer goes back into the write image too";
    EXPECT_EQ(PeekWriteImage<uint16_t>(0x4202), 1);

    // The same block from a LAN client names a file outside the folder.
    std::string full = sounds + "pcm16mono";
    memset(block + 8, 0, 248);
    strcpy(reinterpret_cast<char*>(block + 8), full.c_str());
    reference = 8;
    memcpy(block + 4, &reference, 4);
    ASSERT_EQ(LanClientWrite(0x4200, sizeof block, block, 1), 1);
    EXPECT_EQ(PeekOffset<uint16_t>(0x4202), 3);
    EXPECT_TRUE(LogHas("Sound: Ref 8, via LAN: name refused")) << Log();
    ASSERT_EQ(WriteOffsets(0x4200, sizeof block, block, SourceWindowClient, true, false), 1);
    EXPECT_EQ(PeekOffset<uint16_t>(0x4202), 1) << "the same name from this PC plays";
}

TEST_F(SoundTest, PlayRequestsFromOutsideTheProcessAreRefused) {
    struct Case {
        WPARAM w;
        LPARAM l;
    } cases[] = {{0, 0}, {5, 12345}, {WPARAM(-1), LPARAM(-1)}, {0, LPARAM(&cases[0])}};
    for (const Case& c : cases) EXPECT_EQ(SendMessageA(IpcWindowHandle, 0x50E, c.w, c.l), 0);
    EXPECT_TRUE(LogHas("Sound: a play request not made by this program was refused")) << Log();
    EXPECT_EQ(Command(1, 30, "pcm16mono"), 1) << "the program's own requests still play";
}

}  // namespace

namespace {

TEST_F(SoundTest, AdjustAndBadArgumentsActOnlyOnPlayingSounds) {
    std::string out = RunChunk(*this,
                               "local r = sound.playloop('pcm16stereo', 2, -40, 400)\n"
                               "sound.adjust(r, 50, 90) sound.Adjust(r) sound.adjust(r, -30, -45) sound.adjust(r, 1e300, 1e300)\n"
                               "ipc.log('adjusted ' .. tostring(sound.query(r)))\n"
                               "sound.Stop(r) sound.adjust(r, 10)\n"
                               "ipc.log('stopped ' .. tostring(sound.Query(r)))\n"
                               "ipc.log(sound.play() .. ' ' .. sound.play(nil) .. ' ' .. sound.PlayLoop({}) .. ' ' .. sound.play(true))\n"
                               "for _, v in ipairs({0, -1, 257, 1e300, 'x', '7'}) do sound.stop(v) sound.adjust(v, 5, 5)\n"
                               "  ipc.log(tostring(v) .. ' ' .. tostring(sound.query(v))) end\n"
                               "sound.path() sound.path({}) sound.Path(nil)\n"
                               "ipc.log('[' .. sound.device('x') .. '] [' .. sound.device(16.9):sub(1, 0) .. ']')\n");
    EXPECT_EQ(out,
              "adjusted true\nstopped false\n0 0 0 0\n0 false\n-1 false\n257 false\n1e+300 false\nx false\n7 false\n"
              "[" + std::string(SoundDeviceName(1)) + "] []\n")
        << Log();
}

}  // namespace
