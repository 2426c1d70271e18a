// Mailslot messages to other PCs of the domain: the server advert for
// Mirelan, the closer message for Marrick, and plug-in global values.
#pragma once
#include <windows.h>
#include <cstdint>

constexpr const char* AdvertMailslot = "\\\\*\\MAILSLOT\\MS_Corvane";
constexpr const char* CloserMailslot = "\\\\*\\MAILSLOT\\MS_Marrick";
constexpr const char* LuaGlobalMailslot = "\\\\*\\MAILSLOT\\LuaServerGlobal";

// Message builders; each returns the message length.
uint32_t BuildServerAdvert(uint8_t out[28], const char* computerName, int protocol);
uint32_t BuildCloserMessage(uint8_t out[8]);
// 0 when the name or value is too long to send.
uint32_t BuildLuaGlobal(uint8_t* out, uint32_t room, const char* name, const void* value, int type, uint32_t size);

// Opens an existing mailslot for writing and writes the message: 1 written,
// 0 no mailslot (*error the system's code), -1 a failed or short write.
int WriteMailslot(const char* path, const void* message, uint32_t size, DWORD* error, DWORD* written);

void SendServerAdvert();
void SendCloser(int wait);
void SendLuaGlobal(const char* name, const void* value, int type, uint32_t size);
bool LuaGlobalSendingEnabled();
void ResetLuaGlobalSending();

// The advert thread "PerfTimer".
void StartAdvertThread();
void StopAdvertThread();
bool AdvertThreadRunning();
