#include "lua_host/libs/wnd_lib.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

extern "C" {
#include <lauxlib.h>
}

#include "core/memory.h"
#include "devices/display_windows/ext_window.h"
#include "lua_host/libs/ipc_lib.h"
#include "lua_host/plugins/plugin_log.h"
#include "lua_host/plugins/plugin_records.h"
#include "offsets/ipc/ipc_windows.h"

namespace {

constexpr uint32_t DefaultAttributes = 0x780001;   // Arial, plain, 12 points

// Where the next window opened with a title alone goes.
int CascadeX = 40, CascadeY = 40;

// Only our own display windows: a number naming the main window, the
// simulator's window or anything else gets nothing done.
HWND WindowArg(lua_State* L) {
    int64_t value = LuaIntegerArg(L, 1);
    HWND w = reinterpret_cast<HWND>(static_cast<intptr_t>(value));
    if (!value || !IsWindow(w)) return nullptr;
    DWORD pid = 0;
    if (!GetWindowThreadProcessId(w, &pid) || pid != GetCurrentProcessId()) return nullptr;
    char name[32];
    if (!GetClassNameA(w, name, sizeof name) || _stricmp(name, "LuaExtWindow") != 0) return nullptr;
    return w;
}

bool Send(HWND w, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* answer = nullptr) {
    return SendExtWindowRequest(w, message, wParam, lParam, answer);
}

bool Request(HWND w, uint32_t code, uint32_t value, LRESULT* answer = nullptr) {
    return Send(w, WM_COMMAND, code, static_cast<LPARAM>(value), answer);
}

// Requests that carry text go through the window's cookie table.
bool RequestText(HWND w, uint32_t code, const char* text, LRESULT* answer = nullptr) {
    uint32_t cookie = ExtPointerCookie(text);
    if (!cookie) return false;
    bool done = Request(w, code, cookie, answer);
    DropExtPointerCookie(cookie);
    return done;
}

int PushBool(lua_State* L, bool b) {
    lua_pushboolean(L, b);
    return 1;
}

void Remember(lua_State* L, HWND w) {
    LuaPluginRecord* r = PluginOf(L);
    if (!r) return;
    auto* node = static_cast<LuaWindowEntry*>(MyAllocMem(sizeof(LuaWindowEntry)));
    if (!node) return;
    EnterCriticalSection(&LuaEventLock);
    node->window = w;
    node->next = r->windowList;
    r->windowList = node;
    LeaveCriticalSection(&LuaEventLock);
}

void Forget(lua_State* L, HWND w) {
    LuaPluginRecord* r = PluginOf(L);
    if (!r) return;
    EnterCriticalSection(&LuaEventLock);
    for (LuaWindowEntry* e = r->windowList; e; e = e->next)
        if (e->window == w) e->window = nullptr;
    LeaveCriticalSection(&LuaEventLock);
}

void MoveCascade() {
    CascadeX += 10;
    CascadeY += 10;
    if (CascadeX > 600) CascadeX = 10;
    if (CascadeY > 400) CascadeY = 10;
}

int WndOpen(lua_State* L) {
    const char* title = IpcTextArg(L, 1);
    if (!title) {
        lua_pushnumber(L, 0);
        return 1;
    }
    int top = lua_gettop(L);
    int32_t lines = -1;
    int first = 2;
    if (top == 2 || top >= 6) {
        lines = LuaInt32Arg(L, 2);
        if (lines > 256) lines = 256;
        first = 3;
    }
    int32_t place[4] = {CascadeX, CascadeY, 600, 400};
    for (int i = 0; i < 4; i++)
        if (!lua_isnoneornil(L, first + i)) place[i] = LuaInt32Arg(L, first + i);
    const uint32_t values[5] = {static_cast<uint32_t>(place[0]), static_cast<uint32_t>(place[1]),
                                static_cast<uint32_t>(place[2]), static_cast<uint32_t>(place[3]),
                                static_cast<uint32_t>(lines)};
    HWND w = OpenExtWindow(title, values);
    if (w) {
        Remember(L, w);
        if (top == 1) MoveCascade();
        Request(w, ExtTextAttributes, DefaultAttributes);
        Request(w, ExtBackground, 0xFFF);
        Request(w, ExtTextColour, 0);
    }
    lua_pushnumber(L, static_cast<lua_Number>(reinterpret_cast<uintptr_t>(w)));
    return 1;
}

int WndClose(lua_State* L) {
    HWND w = WindowArg(L);
    if (!w) return 0;
    Send(w, WM_CLOSE, 0, 0);
    Forget(L, w);
    return 0;
}

int WndBackCol(lua_State* L) {
    return PushBool(L, Request(WindowArg(L), ExtBackground, static_cast<uint32_t>(LuaIntegerArg(L, 2))));
}
int WndTextCol(lua_State* L) {
    return PushBool(L, Request(WindowArg(L), ExtTextColour, static_cast<uint32_t>(LuaIntegerArg(L, 2))));
}
int WndClear(lua_State* L) { return PushBool(L, Request(WindowArg(L), ExtClear, 0)); }

int WndFont(lua_State* L) {
    HWND w = WindowArg(L);
    int top = lua_gettop(L);
    uint32_t attributes = DefaultAttributes;
    if (top >= 2) {
        int64_t font = LuaIntegerArg(L, 2);
        if (font + 1 >= 1 && font + 1 <= 15) attributes = (attributes & ~0xFFu) | static_cast<uint32_t>(font + 1);
    }
    if (top >= 3) {
        double size = IpcNumberArg(L, 3);
        int32_t tenths = 120;
        if (size < 0)
            tenths = size < -256 ? -256 : static_cast<int32_t>(size);
        else if (size >= 4 && size <= 300)
            tenths = static_cast<int32_t>(size * 10);
        attributes = (attributes & 0xFFFF) | (static_cast<uint32_t>(static_cast<uint16_t>(tenths)) << 16);
    }
    if (top >= 4) attributes |= (static_cast<uint32_t>(LuaIntegerArg(L, 4)) & 0xF) << 8;
    return PushBool(L, Request(w, ExtTextAttributes, attributes));
}

// Skips the line end after a part: CR and LF, at most one of each.
const char* SkipLineEnd(const char* p) {
    bool cr = false, lf = false;
    while ((*p == '\r' && !cr) || (*p == '\n' && !lf)) {
        if (*p == '\r') cr = true; else lf = true;
        p++;
    }
    return p;
}

int WndText(lua_State* L) {
    HWND w = WindowArg(L);
    int top = lua_gettop(L);
    int32_t line = top >= 3 ? LuaInt32Arg(L, 2) : 0;
    if (!Request(w, ExtLinePosition, static_cast<uint32_t>(line))) return PushBool(L, false);
    size_t length = 0;
    const char* given = IpcTextArg(L, top >= 3 ? 3 : 2, &length);
    if (!given || !length) return PushBool(L, true);
    char text[1024];
    if (length > 1023) length = 1023;
    memcpy(text, given, length);
    text[length] = 0;
    if (line < 0 && !RequestText(w, ExtWordWrap, text)) return PushBool(L, true);
    const char* p = text;
    for (bool first = true; *p; first = false) {
        if (!first && line != 0 && !Request(w, ExtLinePosition, static_cast<uint32_t>(++line))) break;
        LRESULT took = 0;
        if (!RequestText(w, ExtWriteLine, p, &took)) break;
        size_t left = strlen(p);
        const char* next = SkipLineEnd(p + (took > 0 && static_cast<size_t>(took) <= left ? took : 0));
        if (next == p) break;   // the window took nothing (no room to write): stop rather than loop
        p = next;
    }
    return PushBool(L, true);
}

int WndBitmap(lua_State* L) {
    HWND w = WindowArg(L);
    const char* file = IpcTextArg(L, 2);
    LRESULT answer = -1;
    return PushBool(L, file && *file && RequestText(w, ExtBitmap, file, &answer) && answer == 0);
}

int WndTitle(lua_State* L) {
    HWND w = WindowArg(L);
    const char* text = IpcTextArg(L, 2);
    LRESULT set = 0;
    return PushBool(L, text && Send(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text), &set) && set);
}

int WndShow(lua_State* L) {
    HWND w = WindowArg(L);
    if (!w) return 0;
    // Mode 0 maximises, as its name says; a mode of 5 or more (or none) shows.
    static const int Commands[] = {SW_MAXIMIZE, SW_MINIMIZE, SW_RESTORE, SW_SHOWNOACTIVATE, SW_SHOW};
    uint64_t mode = lua_gettop(L) >= 2 ? static_cast<uint64_t>(LuaIntegerArg(L, 2)) : 5;
    if (mode == 4) SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ShowWindowAsync(w, mode <= 4 ? Commands[mode] : SW_SHOW);
    if (SimWindowHandle) SetForegroundWindow(SimWindowHandle);
    return 0;
}

int WndHide(lua_State* L) {
    HWND w = WindowArg(L);
    if (w) ShowWindowAsync(w, SW_HIDE);
    return 0;
}

const luaL_Reg WndFunctions[] = {
    {"open", WndOpen}, {"Open", WndOpen}, {"close", WndClose}, {"Close", WndClose},
    {"backcol", WndBackCol}, {"BackCol", WndBackCol}, {"textcol", WndTextCol}, {"TextCol", WndTextCol},
    {"font", WndFont}, {"Font", WndFont}, {"text", WndText}, {"Text", WndText},
    {"clear", WndClear}, {"Clear", WndClear}, {"bitmap", WndBitmap}, {"Bitmap", WndBitmap},
    {"title", WndTitle}, {"Title", WndTitle}, {"show", WndShow}, {"Show", WndShow},
    {"hide", WndHide}, {"Hide", WndHide}, {nullptr, nullptr},
};

}  // namespace

void OpenWndLibrary(lua_State* L) {
    luaL_register(L, "wnd", WndFunctions);
    lua_pop(L, 1);
}
