// The IPC request server: a client names its file mapping with a global atom
// and sends "ZoruzEzi:IPC" or "DAVERUZOV:IPC"; the GUI thread walks the request
// blocks in the mapping, fills the reads and applies the writes. The same walk
// serves in-process callers that pass a buffer. Writes that follow a write to
// 0x3BD0 in one request wait in a queue that the frame handler flushes.
#pragma once
#include <windows.h>
#include <cstdint>

#include "offsets/ipc/offset_images.h"

constexpr uint32_t IpcBlockWrite = 2;
constexpr uint32_t IpcBlockRead32 = 1;
constexpr uint32_t IpcBlockRead64 = 4;
constexpr uint32_t DelayOffset = 0x3BD0;
constexpr UINT WM_FLUSHWRITES = WM_USER + 2;

// The queue stops growing here; later writes are applied at once instead.
constexpr uint32_t MaxQueuedWrites = 1024;
constexpr uint32_t MaxQueuedBytes = 1024 * 1024;

// Handler of both registered messages (wParam atom, lParam start offset).
LRESULT ProcessRequest(WPARAM atom, LPARAM startOffset, WriteSource source);

// mode > 0: the atom names a file mapping and request is the start offset in its
// view; mode 0: the blocks start at the buffer; mode < 0: 8 bytes after it.
// bufferSize bounds the in-process forms (the whole buffer from its start).
int ProcessIpcRequest(uint32_t atom, uintptr_t request, size_t bufferSize, WriteSource source, int mode,
                      bool longReadHeaders);

// The frame handler's step for delayed writes: flush at once without a delay,
// else start the "SyncTimer" thread once, which sends WM_FLUSHWRITES to the
// window given after the delay.
void ServiceQueuedWrites(HWND flushWindow);
void FlushQueuedWrites();
DWORD WINAPI SyncTimerThread(LPVOID window);
uint32_t QueuedWriteCount();
uint8_t QueuedWriteDelay();

// The special-offset row of 0x3BD0: while a request is walked, the rest of its
// writes wait for the given number of milliseconds.
void SetIpcWriteDelay(uint8_t delayMs);

// Change stamps: 0 = 0xCC24 after 55 ms, 1 = 0x0FFC after 330 ms, 2 = 0xD008
// after 220 ms; armed by the features that change those values.
void ArmChangeStamp(int which);
void RunChangeStamps();
void ClearChangeStamp(int which);

// Client process id taken from an atom name ("...IPC:<hex>:..."), for the log.
int ClientIdFromAtomName(const char* name);
