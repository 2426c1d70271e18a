// Keys sent to the simulator as real keystrokes: key codes become modifier and
// key events in a queue that the "ScanButtons" thread sends in small batches
// with SendInput while the simulator's window has the focus.
#pragma once
#include <cstdint>

constexpr int KeyQueueSize = 90;

extern bool KeyboardFocus;        // [Buttons] KeyboardFocus
extern bool KeyAltFlag;           // an Alt was pressed since the last button pass
extern bool KeyShiftSent;         // a Shift we pressed is still down

// action: 0 press, > 0 release, < 0 press and release.
void SendKeyToFS(uint32_t keyCode, int action);
// message 256 key-down or 257 key-up; modifierClass 0 for a plain key.
void QueueKeyEvent(uint32_t message, uint32_t vk, uint32_t modifierClass);
// The sender, called by the "ScanButtons" thread after each of its sleeps.
void SendKeyBuffer();
// Gives back the foreground and the input the sender holds for a run of keys
// ("ScanButtons" thread, as it ends).
void ReleaseKeyFocus();
// Releases a deferred press-and-release once its 100 ms have passed.
void ReleasePendingKey();
// A press-and-release still waits for its release.
bool KeyReleasePending();

int KeyQueueCount();
// A Shift we pressed is down: the keyboard handling takes its key-up as ours.
bool SendingKeysNow();
// Forgets queued events, pending release and modifier state (a new connection).
void ResetKeySending();
