// One sound being played, from its start until it is ended and released.
// Shared by the player and the WAV reader; its list lives in the player.
#pragma once
#include <windows.h>
#include <mmsystem.h>
#include <mmreg.h>

#include <cstdint>

#include "lua_host/sound/sound_player.h"

struct IDirectSoundBuffer;
struct IDirectSound3DBuffer;

struct PlayingSound {
    PlayingSound* next;
    SoundEntry* entry;
    uint8_t* data;                    // the converted wave until it is in the buffer
    IDirectSoundBuffer* buffer;
    IDirectSound3DBuffer* buffer3d;   // null without 3D
    WAVEFORMATEX format;              // always 16-bit PCM
    uint32_t length;                  // bytes of data
    bool has3d;
    DWORD caps;                       // the buffer's control flags
};

// Reads a RIFF WAVE file of any format the audio compression manager decodes
// and converts it to 16-bit PCM with the file's channels and rate. 1 loaded.
int LoadWaveFile(const char* path, PlayingSound* sound);

// Ends the sound (1) or, not forced, leaves one still playing (0); previous
// is the sound before it in the list, or null.
int DeActivate(PlayingSound* sound, PlayingSound* previous, bool force);
