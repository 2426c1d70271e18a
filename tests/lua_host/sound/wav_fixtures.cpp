#include "wav_fixtures.h"

#include <cstring>
#include <vector>

#include "test_support.h"

namespace {

void Put16(std::string& s, uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); }
void Put32(std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }

std::string Chunk(const char* id, const std::string& payload, int64_t claimed = -1) {
    std::string s(id, 4);
    Put32(s, claimed < 0 ? uint32_t(payload.size()) : uint32_t(claimed));
    s += payload;
    if (payload.size() & 1) s += '\0';
    return s;
}

std::string Riff(const std::string& chunks) {
    std::string s = "RIFF";
    Put32(s, uint32_t(chunks.size() + 4));
    return s + "WAVE" + chunks;
}

std::string Format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, uint16_t align,
                   const std::string* extra = nullptr) {
    std::string f;
    Put16(f, tag);
    Put16(f, channels);
    Put32(f, rate);
    Put32(f, rate * align);
    Put16(f, align);
    Put16(f, bits);
    if (extra) {
        Put16(f, uint16_t(extra->size()));
        f += *extra;
    }
    return f;
}

// A gentle tone, so that a converter has something other than silence.
std::string Samples(uint16_t bits, uint32_t count) {
    std::string s;
    for (uint32_t i = 0; i < count; i++) {
        int v = (i % 40) < 20 ? 3000 : -3000;
        if (bits == 8)
            s += char(uint8_t(128 + v / 256));
        else
            Put16(s, uint16_t(int16_t(v)));
    }
    return s;
}

// IMA ADPCM blocks of 256 bytes per channel: a header of 4 bytes per channel
// and 505 samples per block.
std::string ImaAdpcm(uint16_t channels, int blocks) {
    std::string extra;
    Put16(extra, 505);
    std::string data;
    for (int b = 0; b < blocks; b++)
        for (uint16_t c = 0; c < channels; c++) {
            std::string block(256, '\x17');
            block[0] = block[1] = block[2] = block[3] = 0;
            data += block;
        }
    return Riff(Chunk("fmt ", Format(0x11, channels, 8000, 4, uint16_t(256 * channels), &extra)) + Chunk("data", data));
}

std::string MuLaw(uint16_t channels, uint32_t samples) {
    std::string none;
    std::string data(samples * channels, '\x55');
    return Riff(Chunk("fmt ", Format(7, channels, 8000, 8, channels, &none)) + Chunk("data", data));
}

std::vector<WavFixture> Make() {
    std::string none;
    std::string pcm16 = Format(1, 1, 8000, 16, 2);
    std::string good = Samples(16, 4000);
    std::vector<WavFixture> v = {
        {"pcm16mono", PcmWav(1, 16, 4000), true, 1, 8000},
        {"pcm16stereo", PcmWav(2, 16, 4000), true, 2, 16000},
        {"pcm8mono", PcmWav(1, 8, 4000), true, 1, 8000},
        {"pcm8stereo", PcmWav(2, 8, 4000), true, 2, 16000},
        {"imaadpcm", ImaAdpcm(1, 8), true, 1, 8 * 505 * 2},
        {"imaadpcmstereo", ImaAdpcm(2, 8), true, 2, 8 * 505 * 4},
        {"mulaw", MuLaw(1, 4000), true, 1, 8000},
        // A data chunk claiming far more than the file holds plays what is there.
        {"dataclaimsmore", Riff(Chunk("fmt ", pcm16) + Chunk("data", good, 0x7FFFFFF0)), true, 1, 8000},
        // An odd byte at the end of 16-bit data is no whole sample.
        {"oddlength", Riff(Chunk("fmt ", pcm16) + Chunk("data", good + "x")), true, 1, 8000},
        {"notriff", std::string("This is no sound file at all"), false, 0, 0},
        {"empty", std::string(), false, 0, 0},
        {"nodata", Riff(Chunk("fmt ", pcm16)), false, 0, 0},
        {"nofmt", Riff(Chunk("data", good)), false, 0, 0},
        {"shortfmt", Riff(Chunk("fmt ", pcm16.substr(0, 12)) + Chunk("data", good)), false, 0, 0},
        {"zerochannels", Riff(Chunk("fmt ", Format(1, 0, 8000, 16, 2)) + Chunk("data", good)), false, 0, 0},
        {"zeroalign", Riff(Chunk("fmt ", Format(1, 1, 8000, 16, 0)) + Chunk("data", good)), false, 0, 0},
        {"zerorate", Riff(Chunk("fmt ", Format(1, 1, 0, 16, 2)) + Chunk("data", good)), false, 0, 0},
        {"emptydata", Riff(Chunk("fmt ", pcm16) + Chunk("data", "")), false, 0, 0},
        {"lessthanablock", Riff(Chunk("fmt ", Format(1, 2, 8000, 16, 4)) + Chunk("data", "abc")), false, 0, 0},
        {"unknowncodec", Riff(Chunk("fmt ", Format(0x7A7A, 1, 8000, 4, 64, &none)) + Chunk("data", good)), false, 0, 0},
        {"truncatedheader", Riff(Chunk("fmt ", pcm16) + Chunk("data", good)).substr(0, 30), false, 0, 0},
    };
    // A format whose extra bytes claim more than its chunk holds.
    std::string big = Format(0x11, 1, 8000, 4, 256, &none);
    big[16] = char(0xFF);
    big[17] = char(0x7F);
    v.push_back({"extrabeyondchunk", Riff(Chunk("fmt ", big) + Chunk("data", std::string(256, 0))), false, 0, 0});
    return v;
}

}  // namespace

std::string PcmWav(uint16_t channels, uint16_t bits, uint32_t samples) {
    uint16_t align = uint16_t(channels * bits / 8);
    return Riff(Chunk("fmt ", Format(1, channels, 8000, bits, align)) + Chunk("data", Samples(bits, samples * channels)));
}

const WavFixture* WavFixtures(size_t* count) {
    static const std::vector<WavFixture> all = Make();
    *count = all.size();
    return all.data();
}

bool WriteWavFixtures(const std::string& folder) {
    size_t n;
    const WavFixture* f = WavFixtures(&n);
    for (size_t i = 0; i < n; i++) {
        HANDLE h = CreateFileA((folder + f[i].name + ".wav").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        DWORD written = 0;
        bool ok = WriteFile(h, f[i].bytes.data(), DWORD(f[i].bytes.size()), &written, nullptr) &&
                  written == f[i].bytes.size();
        CloseHandle(h);
        if (!ok) return false;
    }
    return true;
}
