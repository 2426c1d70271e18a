// One due call of an event node: the node's values copied under
// LuaEventLock, then the function and its arguments pushed without any lock.
#pragma once
#include <cstdint>

extern "C" {
#include <lua.h>
}

#include "lua_host/events/event_nodes.h"

struct NodeCall {
    LuaEventNode node;           // a copy: the node itself may go meanwhile
    int32_t ipcParam;
    bool morePending;            // Key: further presses still due
    bool isTimer;
    uint32_t tick;               // Timer: the tick count
    SimTextRecordCopy* textMenu; // Text Menu: a copy of the shared record
};

// Pushes the function and its arguments and calls it (run protected).
int CallNodeFunction(lua_State* L);
