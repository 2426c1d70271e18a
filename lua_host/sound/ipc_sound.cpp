#include "lua_host/sound/ipc_sound.h"

#include <windows.h>

#include <atomic>
#include <cstring>

#include "core/log.h"
#include "lua_host/sound/sound_player.h"
#include "offsets/ipc/offset_images.h"

namespace {

constexpr uint32_t BlockStart = 0x4200, BlockSize = 0x100;
constexpr uint16_t StatusNone = 3;

SoundEntry IpcSoundTable[SoundTableSize];
// The GUI thread and a LAN server on its own thread both reach the table.
struct IpcSoundLockHolder {
    CRITICAL_SECTION lock;
    IpcSoundLockHolder() { InitializeCriticalSection(&lock); }
} IpcSound;

std::atomic<int> LanSoundWriters;

// A LAN client may name a file under the sound folder only: no drive, no
// root, no way up and no environment value.
bool LanNameAllowed(const char* name) {
    return !strchr(name, ':') && name[0] != '\\' && name[0] != '/' && !strstr(name, "..") && !strchr(name, '%');
}

uint16_t Report(SoundEntry& e) {
    if (e.flags & SoundEnded) return StatusNone;
    if (e.flags & SoundPlaying) return (e.flags & SoundLoop) ? 2 : 1;
    e.slot = 0;
    e.reference = 0;
    return StatusNone;
}

void AskToStop(SoundEntry& e) {
    e.flags |= SoundStopAsked;
    StopMySound(nullptr, &e, 0);
}

struct Found {
    int match = -1, free = -1, reusable = -1;
};

Found Search(uint32_t reference) {
    Found f;
    for (int i = 0; i < SoundTableSize; i++) {
        const SoundEntry& e = IpcSoundTable[i];
        if (e.slot && e.reference == reference && f.match < 0) f.match = i;
        if (!e.slot)
            f.free = i;
        else if (f.reusable < 0 && (!(e.flags & SoundPlaying) || (e.flags & SoundStopAsked)))
            f.reusable = i;
        if (f.free >= 0 && f.match >= 0) break;
    }
    return f;
}

uint16_t Play(uint8_t command, uint32_t reference, uint8_t where, const char* name, bool fromLan) {
    if (fromLan && !LanNameAllowed(name)) {
        LogF("Sound: Ref %u, via LAN: name refused (not a file in the sound folder): \"%s\"", reference, name);
        return StatusNone;
    }
    Found f = Search(reference);
    if (f.free < 0 && f.reusable >= 0) {
        IpcSoundTable[f.reusable].flags = 0;
        f.free = f.reusable;
    }
    if (f.free < 0 && f.match < 0) return 0;
    if (f.match >= 0) {
        if (LogOn(9)) LogF("Sound: Ref %u, via IPC: Same REF used, previous sound to be stopped", reference);
        SoundEntry& m = IpcSoundTable[f.match];
        AskToStop(m);
        m.slot = 0;
        if (f.free < 0) f.free = f.match;
    }
    SoundEntry& e = IpcSoundTable[f.free];
    e.slot = uint32_t(f.free + 1);
    e.reference = reference;
    e.volume = 100;
    e.flags = command == 2 ? SoundLoop : 0;
    e.device = (where & 15) ? (where & 15) : 1;
    int index = (where >> 4) % 9;
    StopMySound(name, &e, index == 8 ? -1 : index * 45);
    return Report(e);
}

uint16_t Run(uint8_t command, uint32_t reference, uint8_t where, const char* name, bool fromLan) {
    if (command == 1 || command == 2) return Play(command, reference, where, name, fromLan);
    if (command != 3 && command != 4) return 0;
    int match = Search(reference).match;
    if (match < 0) return StatusNone;
    SoundEntry& m = IpcSoundTable[match];
    if (command == 3) AskToStop(m);
    return Report(m);
}

}  // namespace

void IpcSoundCommand(uint8_t* block, bool fromLan) {
    block[BlockSize - 1] = 0;
    uint8_t command = block[0];
    uint32_t reference;
    memcpy(&reference, block + 4, 4);
    const char* name = reinterpret_cast<const char*>(block + 8);
    uint16_t status = 0;
    if (command && LogOn(9)) LogF("Sound: Ref %u, via IPC: Cmd=%d, Wave=\"%s\"", reference, command, name);
    if (command && reference) {
        EnterCriticalSection(&IpcSound.lock);
        status = Run(command, reference, block[1], name, fromLan);
        LeaveCriticalSection(&IpcSound.lock);
    }
    if (command) {
        if (status && LogOn(9)) LogF("Sound: Ref %u, IPC: Status Response=%d", reference, status);
        memcpy(block + 2, &status, 2);
    }
    block[0] = 0;
}

void SoundBlockWrite(uint32_t, uint32_t) {
    // A command still pending in the read image is not overrun.
    if (OffsetReadImage[BlockStart]) return;
    memcpy(OffsetReadImage + BlockStart, OffsetWriteImage + BlockStart, BlockSize);
    IpcSoundCommand(OffsetReadImage + BlockStart, LanSoundWriters.load() > 0);
    memcpy(OffsetWriteImage + BlockStart, OffsetReadImage + BlockStart, 8);
}

void BeginLanSoundWrite() { LanSoundWriters++; }
void EndLanSoundWrite() { LanSoundWriters--; }
