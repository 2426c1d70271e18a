#include "lua_host/sound_player.h"

#include <cstdio>
#include <cstring>

#include "core/settings/ini_cache.h"
#include "core/log.h"

CRITICAL_SECTION SoundPlayerLock;
bool SoundPlayerReady;
char SoundFolder[MAX_PATH];
char SoundDeviceTable[SoundDeviceCount][128];

void PrepareSoundPlayer() {
    InitializeCriticalSection(&SoundPlayerLock);
    SoundPlayerReady = true;
    if (ReadIniKey("Sounds", "Path", "", SoundFolder, MAX_PATH - 1, IniFilePath)) {
        size_t n = strlen(SoundFolder);
        if (SoundFolder[n - 1] != '\\') strcat(SoundFolder, "\\");
    }
    if (LogOn(9)) LogF("Sound: Path=%s", SoundFolder);
    memset(SoundDeviceTable, 0, sizeof SoundDeviceTable);
    for (int i = 1; i < SoundDeviceCount; i++) {
        char key[16];
        snprintf(key, sizeof key, "Device%d", i);
        ReadIniKey("Sounds", key, "", SoundDeviceTable[i], sizeof SoundDeviceTable[i], IniFilePath);
    }
    // Seam: enumerating the DirectSound devices into the table comes with the player.
}
