// The WAV player shared by the plug-ins' sound library and the offset clients'
// sound block: the request entries, the output devices, and the one control
// routine that plays, adjusts and stops. Sounds start on the "AVRXMAIN"
// window's thread; the heartbeat reaps the finished ones.
#pragma once
#include <windows.h>

#include <cstdint>

constexpr int SoundDeviceCount = 17;
constexpr int SoundTableSize = 256;

// Entry flags.
constexpr uint32_t SoundPlaying = 1, SoundEnded = 2, SoundLoop = 0x10000, SoundStopAsked = 0x20000,
                   SoundAdjustAsked = 0x40000;

// One sound request. volume is 0-100 as given until it is played or adjusted,
// then the buffer volume in hundredths of a decibel.
struct SoundEntry {
    uint32_t flags;
    int32_t volume;
    int32_t device;
    int32_t pan;
    float x, z;
    uint32_t slot;            // 1-based place in its table, 0 free
    uint32_t reference;       // the offset client's own number (0 for plug-ins)
};

struct SoundDevice {
    void* object;             // IDirectSound, made on first use
    char description[128];
    GUID guid;
    int32_t state;            // 0 not set up, 1 the default device, -1 the GUID
};

extern CRITICAL_SECTION SoundPlayerLock;
extern bool SoundPlayerReady;
extern char SoundFolder[MAX_PATH];
extern SoundDevice SoundDeviceTable[SoundDeviceCount];

// Start-up: the lock, [Sounds] Path and Device1-16, then the devices found.
void PrepareSoundPlayer();
// DirectSoundEnumerateA callback; context -1 fills the table at start-up.
BOOL CALLBACK EnumSoundDevice(GUID* guid, const char* description, const char* module, void* context);
int InitDirectSound(int device);
// The device's description ("" outside 1-16).
const char* SoundDeviceName(int device);
// Releases every device's object (program stop).
void ReleaseSoundDevices();

// The one entry for playing (name given), adjusting and stopping (the
// entry's request flags), with the direction in degrees (negative: none).
void StopMySound(const char* name, SoundEntry* entry, int direction);
// Resolves the name to a path and starts it on the "AVRXMAIN" thread.
void PlayNow(const char* name, SoundEntry* entry);
// WM_PLAYSOUND: wParam and lParam carry a request made by PlayNow in this
// process; anything else is refused with 0.
LRESULT PlayPluginSound(WPARAM request, LPARAM cookie);

// Heartbeat: removes the sounds that have ended. Never waits for the lock.
void ReapSounds();
// Ends every sound; release also frees the devices (program stop).
void StopAllSounds(int release);
