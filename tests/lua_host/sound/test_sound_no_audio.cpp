// The player with Wine's audio drivers switched off: no device can be made,
// and every sound fails cleanly with its log line.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

#include "core/log.h"
#include "lua_host/sound/ipc_sound.h"
#include "lua_host/sound/sound_player.h"
#include "plugin_fixture.h"
#include "wav_fixtures.h"

namespace {

class NoAudioTest : public PluginTest {};

TEST_F(NoAudioTest, DirectSoundCreateFailsAndSoundsEndAtOnce) {
    std::string sounds = dir + "sounds\\";
    CreateDirectoryA(sounds.c_str(), nullptr);
    ASSERT_TRUE(WriteWavFixtures(sounds));
    WritePrivateProfileStringA("Sounds", "Path", sounds.c_str(), IniFilePath);
    LogOptions |= LogBit(9);
    PrepareSoundPlayer();

    uint8_t block[256] = {1, 0};
    uint32_t reference = 7;
    memcpy(block + 4, &reference, 4);
    strcpy(reinterpret_cast<char*>(block + 8), "pcm16mono");
    IpcSoundCommand(block, false);
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block[2], 3);
    EXPECT_TRUE(LogHas("*** DirectSoundCreate Failed, Error ")) << Log();
    EXPECT_EQ(RunChunk(*this, "local r = sound.play('pcm16mono') ipc.log(r .. ' ' .. tostring(sound.query(r)))\n"
                              "ipc.log('[' .. sound.device(1) .. ']')"),
              "1 false\n[]\n")
        << Log();
}

}  // namespace
