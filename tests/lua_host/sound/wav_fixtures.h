// WAV files made by the tests: good ones of the formats the player converts,
// and broken ones that must fail cleanly.
#pragma once
#include <cstdint>
#include <string>

struct WavFixture {
    const char* name;
    std::string bytes;
    bool plays;             // the player starts it
    uint16_t channels;      // of the 16-bit PCM it becomes
    uint32_t pcmBytes;      // its length once converted (0: fails)
};

// Every fixture, good and broken.
const WavFixture* WavFixtures(size_t* count);
// A 16-bit PCM mono sound of the given length in samples at 8000 Hz.
std::string PcmWav(uint16_t channels, uint16_t bits, uint32_t samples);
// Writes every fixture into the folder (with its backslash) as name.wav.
bool WriteWavFixtures(const std::string& folder);
