// Values shared by plug-ins (and with LAN client PCs) and each plug-in's
// private flags.
#pragma once
#include <cstdint>

// One client global message read from the local mailslot.
struct ClientGlobal {
    char name[33];
    int type;          // 4 string, 3 number, 1 boolean, else nil
    char text[400];    // type 4: the value up to its first zero byte
    double number;     // type 3
    bool truth;        // type 1
};
constexpr uint32_t ClientGlobalMaxSize = 420;
// False for a message of the wrong length.
bool ParseClientGlobal(const uint8_t* message, uint32_t length, ClientGlobal* out);

// Takes in at most one client value per 250 ms (the core's tick, the plug-in
// event loops and ipc.get call it).
void ReadLuaClientGlobals();
// The same without asking whether the LAN server and its option are on
// (caller holds GlobalValuesLock).
void TakeClientGlobal();
