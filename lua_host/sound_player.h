// The plug-ins' WAV player: its folder and output devices.
#pragma once
#include <windows.h>

constexpr int SoundDeviceCount = 17;
extern CRITICAL_SECTION SoundPlayerLock;
extern bool SoundPlayerReady;
extern char SoundFolder[MAX_PATH];
extern char SoundDeviceTable[SoundDeviceCount][128];

void PrepareSoundPlayer();
