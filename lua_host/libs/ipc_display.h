// The 32-line display shared by plug-ins and the display offsets, timed
// texts, the message window's placement, prompts and menus.
#pragma once
#include <windows.h>

#include <cstdint>

extern "C" {
#include <lua.h>
}

struct LuaPluginRecord;

// Asks "AVRXinternal" to set (lParam ms) or kill (lParam -1) the
// display-clearing timer of a Lua state (wParam).
constexpr UINT WM_LUADISPLAYTIMER = 0x532;
LRESULT OnDisplayTimerRequest(HWND, WPARAM state, LPARAM milliseconds);

// Updates the display and shows its joined text (line n: 0 whole text,
// 1-32 that line, negative append and scroll after -n lines).
void DisplayTextLines(const char* text, int32_t display, int64_t n, bool singleLine, LuaPluginRecord* record);
void TimedDisplay(lua_State* L, const char* text, int64_t mode, int64_t seconds);
// The display's owner (the state whose text is shown); the display offsets set null.
void SetDisplayOwner(lua_State* owner);

// A plug-in state ends: when it owns the display its text is taken away and
// the ownership forgotten (a later state may be made at the same address).
void ReleaseDisplayOwnership(lua_State* state);

// What the display holds now (tests and the offsets monitor).
const char* DisplayJoinedText();
int DisplayLineCount();
void ResetDisplayLines();
