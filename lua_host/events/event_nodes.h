// Plug-in event nodes: each sits in its plug-in's list and in the list of its
// kind. Producers on other threads raise a node's pending count under
// LuaEventLock; the plug-in's own thread turns the counts into calls.
#pragma once
#include <cstdint>

extern "C" {
#include <lua.h>
}

#include "offsets/simtext/sim_text.h"

enum LuaEventType : uint8_t {
    EvKey = 0, EvButton, EvOffsetChange, EvControl, EvWriteIntercept, EvGfdInput, EvVriRead, EvLuaFlag,
    EvComInput, EvSimEvent, EvParam, EvTerminate, EvLvarChange, EvTextMenu, EvMouseMove, EvMouseWheel,
    EvMouseHoriz, EvMouseLeft, EvMouseRight, EvMouseMiddle, EvHidConnection, EvMenuResult, EvLvarById,
    EvKindCount
};

constexpr uint32_t NodeFillPattern = 0x0DF0ADBA;
constexpr uint32_t ControlNoneYet = 0xBAADF00D;

struct LuaEventNode {
    LuaEventNode* nextInPlugin;
    LuaEventNode* nextOfKind;
    LuaEventNode* prevOfKind;
    char function[64];
    uint8_t kind;
    uint8_t pending;
    lua_State* owner;        // the registering plug-in's main state (flag and terminate nodes use it)
    union {
        struct { uint8_t shifts, keyCode, state, modes, keyFlag; } key;
        struct {
            uint8_t button;
            uint32_t joystick;
            uint32_t words[4];
            uint32_t changed;
            uint8_t pov, mode, word;
        } button;
        struct {
            uint16_t typeCode, offset;
            uint32_t size;
            uint32_t mask;
        } offset;
        struct { uint16_t minChange; uint32_t control; int32_t parameter; } control;
        struct { int16_t unitFilter; uint32_t modelFilter; int32_t model, unit; } gfd;
        struct { uint32_t handle; char message[9]; } vri;
        struct { int32_t filter; uint32_t flag; } flag;
        struct { uint32_t handle, maximum, minimum; uint16_t terminator; } com;
        struct { uint32_t filter, simKind; } sim;
        struct { int32_t value; } param;
        struct {
            char name[64];
            int32_t lvarId;
            uint32_t interval, lastCheck;
            double value, userValue;
        } lvar;
        struct { uint32_t kindMask; } textMenu;
        struct { int16_t x, y; uint32_t mode; uint16_t keyFlags; int16_t value; } mouse;
        struct { uint8_t state; uint32_t handle; } hid;
        struct { int32_t filter; uint32_t selection; } menu;
    } u;
    uint8_t value[256];      // offset value taken or written
};

extern const char* const LuaEventKindNames[EvKindCount];
extern volatile uint32_t LuaEventTypeUsed[EvKindCount];
extern LuaEventNode* LuaEventLists[EvKindCount];   // kinds 12 and 22 share one head

// A cleared node of the kind for the calling plug-in, linked into both lists;
// returns with LuaEventLock held. Raises a Lua error when it can't.
LuaEventNode* AddEventNode(lua_State* L, int kind);
const char* GetEventFunctionName(lua_State* L, int index);
void PushLuaFunction(lua_State* L, const char* dottedName);
int RegisterOffsetEvent(lua_State* L, int kind, bool masking);
// Unlinks and frees a plug-in's whole list.
void FreeEventNodes(LuaEventNode* first);
// Unlinks one node from its kind list (caller holds LuaEventLock).
void UnlinkFromKind(LuaEventNode* node);

// Producers' entry points.
uint32_t SignalEventType(int kind, uint32_t keyWord, uint32_t position);
void MatchButtonEvent(LuaEventNode* node, int word, uint32_t newWord, uint8_t pov);
void SignalButtonEvents(int32_t joystick, int word, uint32_t newWord, uint8_t pov);
int SignalSimEvents(uint32_t kind);
// The shared text or menu record, copied for the plug-ins that asked for it.
using SimTextRecordCopy = SimTextRecordData;
void SignalTextMenuEvents(uint32_t kindBit, const SimTextRecordCopy* record);
void ScanOffsetEvents();
// The keyboard hook's producer: raises the Key nodes of that key for a press
// (shift states matched in 0x77), a repeat or a release; returns how many were
// raised, *passOn set when one of them has its key flag.
int SignalKeyEvents(bool down, uint32_t key, int shifts, bool repeat, bool* passOn);
// The received-control producer: raises Control nodes of that control.
void SignalControlEvents(uint32_t control, int32_t parameter);
// The write path's intercepts: true when a plug-in took the write.
bool TakeInterceptedWrite(uint32_t offset, const void* data, uint32_t size);
// Marks Terminate nodes pending: of one state, or all (null); returns the count.
int RaiseTerminateEvents(lua_State* owner, bool firstOnly);

// "FLDBSTDDUBSBUWSWUDSD" codes and their sizes.
int OffsetTypeSize(int code);
extern SimTextRecordCopy LuaTextMenuCopy;
