// A small IPC client that speaks the offset protocol from outside the program,
// as client programs do: a named file mapping, a global atom naming it, and a
// registered message sent to "FS98MAIN" or the message-only "AVRXMAIN".
#pragma once
#include <windows.h>
#include <cstddef>
#include <cstdint>

struct IpcClient {
    HWND target = nullptr;
    UINT message = 0;
    HANDLE mapping = nullptr;
    uint8_t* view = nullptr;
    size_t size = 0;
    ATOM atom = 0;
    size_t used = 0;     // bytes of request blocks built so far
    char name[64] = "";
};

// Finds a window: a top-level class such as "FS98MAIN", or a message-only
// class ("AVRXMAIN", "AVRXINTERNAL"); processId 0 takes the first found.
HWND IpcFindWindow(const char* className, DWORD processId);

// Opens a mapping of mapSize bytes and its atom; messageName is
// "ZoruzEzi:IPC" or "DAVERUZOV:IPC".
bool IpcOpen(IpcClient& c, HWND target, const char* messageName = "ZoruzEzi:IPC", size_t mapSize = 0x7F00);
void IpcClose(IpcClient& c);

// Request building: blocks go one after the other from the start of the view.
void IpcBegin(IpcClient& c);
// id 1 or 4; returns the block's data area (filled by the server), or null
// when the view is full.
uint8_t* IpcAddRead(IpcClient& c, uint32_t offsetWord, uint32_t size, uint32_t id = 1);
bool IpcAddWrite(IpcClient& c, uint32_t offsetWord, uint32_t size, const void* data);
// Sends the request built so far (terminated by id 0); the server's answer.
LRESULT IpcSend(IpcClient& c);
// Sends the message with any words, for requests a well-behaved client would not make.
LRESULT IpcSendRaw(const IpcClient& c, WPARAM wParam, LPARAM lParam);

// One write or one read in a request of its own; true when the program
// answered 1 (the read's bytes then in out).
bool IpcWriteOnce(HWND target, uint32_t offsetWord, const void* data, uint32_t size);
bool IpcReadOnce(HWND target, uint32_t offsetWord, void* out, uint32_t size);
