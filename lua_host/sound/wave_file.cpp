#include "lua_host/sound/playing_sound.h"

#include <msacm.h>

#include <cstdlib>
#include <cstring>

#include "core/log.h"

// Every size in the file is held against the file itself: a chunk that claims
// more than is there is cut to what is there, and a format that would divide by
// zero or can't describe a sample is refused.
namespace {

struct WaveReader {
    HMMIO file = nullptr;
    LONG fileSize = 0;
    WAVEFORMATEX* format = nullptr;   // the file's own, with its extra bytes
    ~WaveReader() {
        if (file) mmioClose(file, 0);
        free(format);
    }
};

// Bytes of the chunk that lie inside the file.
uint32_t InFile(const WaveReader& r, const MMCKINFO& chunk) {
    if (LONG(chunk.dwDataOffset) >= r.fileSize) return 0;
    uint32_t left = uint32_t(r.fileSize - LONG(chunk.dwDataOffset));
    return chunk.cksize < left ? chunk.cksize : left;
}

bool ReadFormat(WaveReader& r, MMCKINFO& riff) {
    MMCKINFO chunk{};
    chunk.ckid = mmioFOURCC('f', 'm', 't', ' ');
    if (mmioDescend(r.file, &chunk, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) return false;
    uint32_t size = InFile(r, chunk);
    if (size < 16) return false;
    PCMWAVEFORMAT pcm;
    if (mmioRead(r.file, reinterpret_cast<HPSTR>(&pcm), 16) != 16) return false;
    WORD extra = 0;
    if (pcm.wf.wFormatTag != WAVE_FORMAT_PCM) {
        if (size < 18 || mmioRead(r.file, reinterpret_cast<HPSTR>(&extra), 2) != 2) return false;
        if (extra > size - 18) return false;
    }
    r.format = static_cast<WAVEFORMATEX*>(calloc(1, sizeof(WAVEFORMATEX) + extra));
    if (!r.format) return false;
    memcpy(r.format, &pcm, 16);
    r.format->wBitsPerSample = pcm.wBitsPerSample;
    r.format->cbSize = extra;
    if (extra && mmioRead(r.file, reinterpret_cast<HPSTR>(r.format + 1), extra) != extra) return false;
    mmioAscend(r.file, &chunk, 0);
    const WAVEFORMATEX& f = *r.format;
    return f.nChannels != 0 && f.nChannels <= 8 && f.nBlockAlign != 0 && f.nSamplesPerSec != 0;
}

// The file's data converted to 16-bit PCM; null on failure.
uint8_t* Convert(const WAVEFORMATEX& from, uint8_t* source, uint32_t length, const WAVEFORMATEX& to,
                 uint32_t* used) {
    HACMSTREAM stream;
    if (acmStreamOpen(&stream, nullptr, const_cast<WAVEFORMATEX*>(&from), const_cast<WAVEFORMATEX*>(&to), nullptr, 0,
                      0, ACM_STREAMOPENF_NONREALTIME) != MMSYSERR_NOERROR)
        return nullptr;
    DWORD size = 0;
    uint8_t* out = nullptr;
    if (acmStreamSize(stream, length, &size, ACM_STREAMSIZEF_SOURCE) == MMSYSERR_NOERROR && size)
        out = static_cast<uint8_t*>(malloc(size));
    if (out) {
        ACMSTREAMHEADER header{};
        header.cbStruct = sizeof header;
        header.pbSrc = source;
        header.cbSrcLength = length;
        header.pbDst = out;
        header.cbDstLength = size;
        bool done = acmStreamPrepareHeader(stream, &header, 0) == MMSYSERR_NOERROR;
        if (done) {
            done = acmStreamConvert(stream, &header,
                                    ACM_STREAMCONVERTF_BLOCKALIGN | ACM_STREAMCONVERTF_START |
                                        ACM_STREAMCONVERTF_END) == MMSYSERR_NOERROR;
            acmStreamUnprepareHeader(stream, &header, 0);
        }
        *used = header.cbDstLengthUsed <= size ? header.cbDstLengthUsed : 0;
        *used -= *used % to.nBlockAlign;
        if (!done || *used == 0) {
            free(out);
            out = nullptr;
        }
    }
    acmStreamClose(stream, 0);
    return out;
}

}  // namespace

int LoadWaveFile(const char* path, PlayingSound* sound) {
    WaveReader r;
    MMIOINFO info{};
    r.file = mmioOpenA(const_cast<char*>(path), &info, MMIO_READ | MMIO_ALLOCBUF);
    if (!r.file) {
        if (LogOn(9)) LogF("*** mmioOpen Failed, Error %d", info.wErrorRet);
        return 0;
    }
    r.fileSize = mmioSeek(r.file, 0, SEEK_END);
    if (r.fileSize <= 0 || mmioSeek(r.file, 0, SEEK_SET) != 0) return 0;

    MMCKINFO riff{};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    if (mmioDescend(r.file, &riff, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR) return 0;
    if (!ReadFormat(r, riff)) return 0;
    MMCKINFO chunk{};
    chunk.ckid = mmioFOURCC('d', 'a', 't', 'a');
    if (mmioDescend(r.file, &chunk, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) return 0;
    uint32_t length = InFile(r, chunk);
    length -= length % r.format->nBlockAlign;
    if (length == 0) return 0;
    uint8_t* data = static_cast<uint8_t*>(malloc(length));
    if (!data) return 0;
    if (mmioRead(r.file, reinterpret_cast<HPSTR>(data), LONG(length)) != LONG(length)) {
        free(data);
        return 0;
    }

    const WAVEFORMATEX& from = *r.format;
    WAVEFORMATEX& to = sound->format;
    to = WAVEFORMATEX{};
    to.wFormatTag = WAVE_FORMAT_PCM;
    to.nChannels = from.nChannels;
    to.nSamplesPerSec = from.nSamplesPerSec;
    to.wBitsPerSample = 16;
    to.nBlockAlign = WORD(2 * from.nChannels);
    to.nAvgBytesPerSec = to.nSamplesPerSec * to.nBlockAlign;
    if (from.wFormatTag == WAVE_FORMAT_PCM && from.wBitsPerSample == 16 && from.nBlockAlign == to.nBlockAlign) {
        sound->data = data;
        sound->length = length;
        return 1;
    }
    uint32_t used = 0;
    sound->data = Convert(from, data, length, to, &used);
    sound->length = used;
    free(data);
    return sound->data != nullptr;
}
