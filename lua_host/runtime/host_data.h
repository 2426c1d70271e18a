// The host data every plug-in state carries, the making of states, and the
// program's stop, exit and panic paths through the Lua runtime. A state finds
// its host data through its allocator's user pointer; coroutines share the
// allocator and so their plug-in's host data.
#pragma once
#include <cstdint>

extern "C" {
#include <lua.h>
}

struct LuaPluginRecord;

struct LuaHostData {
    char printbuf[256];               // print and standard-stream line buffer
    LuaPluginRecord* hostrecord;      // null for a state without a plug-in
    uintptr_t acceptsocket;           // listening socket of a waiting accept, 0 none
    uint32_t preloaded;               // socket.core and mime.core put in package.preload
    int32_t printlen;
    char soundfolder[260];
    volatile uint32_t stopflag;       // non-zero: stop running Lua code
    int32_t slot;
    volatile uint32_t exiting;        // os.exit or ipc.exit is unwinding the script
    void* heap;                       // the state's own heap: a terminated thread locks only it
};

// The host data of the state (or of the plug-in a coroutine belongs to).
LuaHostData* LuaHostOf(lua_State* L);

// A new state with cleared host data: the plug-in's own (record's slot), or the
// shared one of the state without a record. Installs the allocator, the panic
// function and the stop hook. Null when the state can't be made.
lua_State* NewPluginState(LuaPluginRecord* record);

// Instructions between two looks at the stop flag while nothing asks for it.
constexpr int StopCheckInstructions = 1000;

// True when the error on the top of the stack is the stop or exit unwinding,
// or the state is stopping anyway: such errors are not reported.
bool LuaStopping(lua_State* L);

// Closes the state and frees its heap.
void ClosePluginState(lua_State* L);
// Frees the heap of a state abandoned by a terminated thread.
void FreeAbandonedHeap(void* heap);

// Unwinds the running script as a stop does, marking the exit; never returns.
int LuaRaiseExit(lua_State* L);

// Unwinds at once when the state was told to stop (for library functions
// that return after a wait the stop cut short).
void LuaStopNowIfAsked(lua_State* L);

// Replaces debug.sethook, debug.gethook and xpcall with the stop-aware forms.
void InstallStopAwareFunctions(lua_State* L);
