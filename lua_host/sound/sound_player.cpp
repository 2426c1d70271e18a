#define _CRT_RAND_S
#include <windows.h>
#include <mmsystem.h>
#include <mmreg.h>
#include <dsound.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "lua_host/sound/playing_sound.h"
#include "offsets/ipc/ipc_windows.h"

namespace {

PlayingSound* PlayingSoundList;

// A sound starts on the "AVRXMAIN" thread, reached by WM_PLAYSOUND. That
// window takes messages from every program on the PC, so the message carries
// no pointer: it names a pending request of this process and that request's
// one-time random cookie, and the window serves only a request it finds.
struct PlayRequest {
    volatile LONG64 cookie;   // 0: the row is free
    char path[MAX_PATH];
    SoundEntry* entry;
};
constexpr int PlayRequestRows = 300;   // more than the plug-ins and the GUI thread together
PlayRequest PlayRequests[PlayRequestRows];
struct RequestLockHolder {
    CRITICAL_SECTION lock;
    RequestLockHolder() { InitializeCriticalSection(&lock); }
} Requests;

LONG64 NewCookie() {
    unsigned a = 0, b = 0;
    rand_s(&a);
    rand_s(&b);
    LONG64 cookie = LONG64((uint64_t(a) << 32) | b);
    return cookie ? cookie : 1;
}

void FailEntry(SoundEntry* entry) {
    entry->flags = (entry->flags & ~SoundPlaying) | SoundEnded;
    entry->slot = 0;
}

int SlotOf(const PlayingSound* s) { return s->entry ? int(s->entry->slot) : 0; }

void ReleaseBuffers(PlayingSound* s) {
    if (s->buffer3d) s->buffer3d->Release();
    if (s->buffer) s->buffer->Release();
    s->buffer3d = nullptr;
    s->buffer = nullptr;
    free(s->data);
    s->data = nullptr;
}

bool StillPlaying(PlayingSound* s) {
    DWORD status = 0;
    return s->buffer && SUCCEEDED(s->buffer->GetStatus(&status)) && (status & DSBSTATUS_PLAYING);
}

void Unlink(PlayingSound* s, PlayingSound* previous) {
    EnterCriticalSection(&SoundPlayerLock);
    if (previous && previous->next == s) {
        previous->next = s->next;
    } else {
        PlayingSound** at = &PlayingSoundList;
        while (*at && *at != s) at = &(*at)->next;
        if (*at) *at = s->next;
    }
    LeaveCriticalSection(&SoundPlayerLock);
}

void ApplySoundSettings(PlayingSound* s) {
    const SoundEntry& e = *s->entry;
    LONG volume = e.volume < DSBVOLUME_MIN ? DSBVOLUME_MIN : e.volume > DSBVOLUME_MAX ? DSBVOLUME_MAX : e.volume;
    s->buffer->SetVolume(volume);
    if (s->caps & DSBCAPS_CTRLPAN) s->buffer->SetPan(e.pan);
    if (s->has3d) s->buffer3d->SetPosition(e.x, 0.0f, e.z, DS3D_IMMEDIATE);
}

// 3D first; a buffer that can't have it (a stereo sound) gets pan control,
// and one that can't have that either plays with volume alone.
bool MakeBuffer(IDirectSound* device, PlayingSound* s) {
    const DWORD common = DSBCAPS_STATIC | DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2;
    const DWORD tries[] = {common | DSBCAPS_CTRL3D | DSBCAPS_MUTE3DATMAXDISTANCE, common | DSBCAPS_CTRLPAN, common};
    for (DWORD flags : tries) {
        DSBUFFERDESC desc{};
        desc.dwSize = sizeof desc;
        desc.dwFlags = flags;
        desc.dwBufferBytes = s->length;
        desc.lpwfxFormat = &s->format;
        if (FAILED(device->CreateSoundBuffer(&desc, &s->buffer, nullptr))) {
            s->buffer = nullptr;
            continue;
        }
        if (!(flags & DSBCAPS_CTRL3D)) {
            s->caps = flags;
            return true;
        }
        if (SUCCEEDED(s->buffer->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&s->buffer3d)))) {
            s->has3d = true;
            s->caps = flags;
            return true;
        }
        s->buffer3d = nullptr;
        s->buffer->Release();
        s->buffer = nullptr;
    }
    return false;
}

int StartSoundBuffer(PlayingSound* s) {
    auto* device = static_cast<IDirectSound*>(SoundDeviceTable[s->entry->device].object);
    DSCAPS caps{};
    caps.dwSize = sizeof caps;
    device->GetCaps(&caps);
    if (!MakeBuffer(device, s)) return 0;
    void* part1 = nullptr;
    void* part2 = nullptr;
    DWORD size1 = 0, size2 = 0;
    if (FAILED(s->buffer->Lock(0, s->length, &part1, &size1, &part2, &size2, 0))) return 0;
    memcpy(part1, s->data, size1 < s->length ? size1 : s->length);
    s->buffer->Unlock(part1, size1, part2, size2);
    ApplySoundSettings(s);
    if (FAILED(s->buffer->Play(0, 0, (s->entry->flags & SoundLoop) ? DSBPLAY_LOOPING : 0))) return 0;
    free(s->data);
    s->data = nullptr;
    return 1;
}

int StartPlaying(const char* path, SoundEntry* entry) {
    auto* s = static_cast<PlayingSound*>(calloc(1, sizeof(PlayingSound)));
    if (!s) {
        FailEntry(entry);
        return 0;
    }
    s->entry = entry;
    entry->flags &= ~(SoundPlaying | SoundEnded | SoundStopAsked);
    if (entry->device < 0 || entry->device >= SoundDeviceCount) entry->device = 0;
    if (InitDirectSound(entry->device) && LoadWaveFile(path, s) && StartSoundBuffer(s)) {
        EnterCriticalSection(&SoundPlayerLock);
        s->next = PlayingSoundList;
        PlayingSoundList = s;
        entry->flags |= SoundPlaying;
        LeaveCriticalSection(&SoundPlayerLock);
        return 1;
    }
    ReleaseBuffers(s);
    free(s);
    FailEntry(entry);
    return 0;
}

// The path of a sound name: "%VAR%rest" from the environment, a name with
// ':' as it stands, any other in the sound folder; ".wav" unless it ends so.
// False, logged, when the name can't be resolved or the path would not fit.
bool BuildSoundPath(const char* name, const SoundEntry* entry, char* path, size_t size) {
    int n;
    if (name[0] == '%') {
        const char* close = strchr(name + 1, '%');
        char variable[64] = "", value[MAX_PATH] = "";
        size_t length = close ? size_t(close - name - 1) : 0;
        DWORD got = 0;
        if (close && length && length < sizeof variable) {
            memcpy(variable, name + 1, length);
            got = GetEnvironmentVariableA(variable, value, sizeof value);
        }
        if (!got || got >= sizeof value) {
            if (LogOn(9)) LogF("Sound: Id %d, no environment value for \"%s\"", int(entry->slot), name);
            return false;
        }
        n = snprintf(path, size, "%s%s", value, close + 1);
    } else if (strchr(name, ':')) {
        n = snprintf(path, size, "%s", name);
    } else {
        n = snprintf(path, size, "%s%s", SoundFolder, name);
    }
    const char* dot = n >= 0 && size_t(n) < size ? strrchr(path, '.') : nullptr;
    if (n >= 0 && size_t(n) < size && (!dot || _stricmp(dot, ".wav") != 0))
        n = snprintf(path + n, size - n, ".wav") + n;
    if (n < 0 || size_t(n) >= size) {
        if (LogOn(9)) LogF("Sound: Id %d, path too long for \"%s\"", int(entry->slot), name);
        return false;
    }
    return true;
}

PlayingSound* FindPlaying(const SoundEntry* entry, bool logOthers) {
    for (PlayingSound* s = PlayingSoundList; s; s = s->next) {
        if (s->entry == entry) return s;
        if (logOthers && LogOn(9)) LogF("Sound: Id %d, Not stoppable, maybe not still sounding", SlotOf(s));
    }
    return nullptr;
}

PlayingSound* PreviousOf(const PlayingSound* s) {
    PlayingSound* previous = nullptr;
    for (PlayingSound* at = PlayingSoundList; at && at != s; at = at->next) previous = at;
    return previous;
}

}  // namespace

// Ends a sound: a forced end stops it and waits (at most a second) for the
// buffer to say so; otherwise a sound still playing is left alone (0).
int DeActivate(PlayingSound* s, PlayingSound* previous, bool force) {
    int id = SlotOf(s);
    bool log = LogOn(9);
    if (!force) {
        if (StillPlaying(s)) return 0;
        if (log && id) LogF("Sound: Id %d DeActivate: sound not playing now ...", id);
    } else {
        if (log && id) LogF("Sound: Id %d DeActivate: stopping sound forcibly ...", id);
        if (s->buffer) s->buffer->Stop();
        if (log && id) LogF("Sound: Id %d DeActivate: waiting till stopped", id);
        DWORD start = GetTickCount();
        while (StillPlaying(s) && GetTickCount() - start < 1000) Sleep(1);
    }
    if (log) LogF("Sound: Id %d EndPlay: releasing buffer", id);
    ReleaseBuffers(s);
    Unlink(s, previous);
    if (s->entry) FailEntry(s->entry);
    if (log) LogF("Sound: Id %d EndPlay: all done!", id);
    free(s);
    return 1;
}

void StopMySound(const char* name, SoundEntry* entry, int direction) {
    if (entry->flags & SoundStopAsked) {
        EnterCriticalSection(&SoundPlayerLock);
        if (LogOn(9)) LogF("Sound: Id %d StopMySound called", int(entry->slot));
        if (PlayingSound* s = FindPlaying(entry, true)) DeActivate(s, PreviousOf(s), true);
        entry->flags &= ~SoundStopAsked;
        LeaveCriticalSection(&SoundPlayerLock);
        return;
    }
    entry->volume = (entry->volume - 100) * 10;
    if (direction < 0) {
        entry->pan = 0;
        entry->x = entry->z = 0.0f;
    } else {
        // Eight octants of 45 degrees, centred on the eight directions.
        static const int32_t OctantPan[8] = {0, 10000, 10000, 10000, 0, -10000, -10000, -10000};
        entry->pan = OctantPan[((2 * int64_t(direction) + 45) / 90) % 8];
        double radians = direction * 3.14159265358979323846 / 180.0;
        entry->x = float(sin(radians));
        entry->z = float(cos(radians));
    }
    if (entry->flags & SoundAdjustAsked) {
        EnterCriticalSection(&SoundPlayerLock);
        if (PlayingSound* s = FindPlaying(entry, false)) ApplySoundSettings(s);
        entry->flags &= ~SoundAdjustAsked;
        LeaveCriticalSection(&SoundPlayerLock);
    } else if (name) {
        PlayNow(name, entry);
    }
}

void PlayNow(const char* name, SoundEntry* entry) {
    if (LogOn(9))
        LogF("Sound: Id %d, PlayNow(\"%s\")%s", int(entry->slot), name, (entry->flags & SoundLoop) ? " loop" : "");
    char path[MAX_PATH];
    if (!BuildSoundPath(name, entry, path, sizeof path)) {
        FailEntry(entry);
        return;
    }
    if (LogOn(9)) LogF("Sound: Id %d, PlayTheSound(\"%s\")", int(entry->slot), path);
    int row = -1;
    LONG64 cookie = NewCookie();
    EnterCriticalSection(&Requests.lock);
    for (int i = 0; i < PlayRequestRows && row < 0; i++)
        if (!PlayRequests[i].cookie) row = i;
    if (row >= 0) {
        PlayRequests[row].cookie = cookie;
        memcpy(PlayRequests[row].path, path, sizeof path);
        PlayRequests[row].entry = entry;
    }
    LeaveCriticalSection(&Requests.lock);
    if (row < 0 || !IpcWindowHandle) {
        if (row >= 0) InterlockedExchange64(&PlayRequests[row].cookie, 0);
        FailEntry(entry);
        return;
    }
    SendMessageA(IpcWindowHandle, WM_PLAYSOUND, WPARAM(row), LPARAM(cookie));
    // Served or not, the row is free again; a request never served fails.
    if (InterlockedExchange64(&PlayRequests[row].cookie, 0) != 0) FailEntry(entry);
}

LRESULT PlayPluginSound(WPARAM request, LPARAM cookie) {
    char path[MAX_PATH];
    SoundEntry* entry = nullptr;
    EnterCriticalSection(&Requests.lock);
    if (request < PlayRequestRows && cookie && PlayRequests[request].cookie == LONG64(cookie)) {
        memcpy(path, PlayRequests[request].path, sizeof path);
        entry = PlayRequests[request].entry;
        PlayRequests[request].cookie = 0;
    }
    LeaveCriticalSection(&Requests.lock);
    if (!entry) {
        if (LogOn(9)) WriteLogLine("Sound: a play request not made by this program was refused");
        return 0;
    }
    return StartPlaying(path, entry);
}

void ReapSounds() {
    if (!SoundPlayerReady || !TryEnterCriticalSection(&SoundPlayerLock)) return;
    PlayingSound* previous = nullptr;
    for (PlayingSound* s = PlayingSoundList; s;) {
        PlayingSound* next = s->next;
        if (!DeActivate(s, previous, false)) previous = s;
        s = next;
    }
    LeaveCriticalSection(&SoundPlayerLock);
}

void StopAllSounds(int release) {
    if (!SoundPlayerReady) return;
    EnterCriticalSection(&SoundPlayerLock);
    PlayingSound* previous = nullptr;
    for (PlayingSound* s = PlayingSoundList; s;) {
        PlayingSound* next = s->next;
        if (!DeActivate(s, previous, release != 0)) previous = s;
        s = next;
    }
    LeaveCriticalSection(&SoundPlayerLock);
    if (!release) return;
    Sleep(200);
    ReleaseSoundDevices();
}
