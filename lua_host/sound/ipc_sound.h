// The offset clients' sound block at 0x4200-0x42FF: a command byte, device and
// direction, a status answer, the client's reference and a WAV name.
#pragma once
#include <cstdint>

// Serves the block (256 bytes): fromLan marks a block written by a LAN client,
// whose names may only name files under the sound folder.
void IpcSoundCommand(uint8_t* block, bool fromLan);

// The special-offset action for a write that covers 0x4200.
void SoundBlockWrite(uint32_t offset, uint32_t size);

// The LAN server marks its own writes to the block while it makes them.
void BeginLanSoundWrite();
void EndLanSoundWrite();
