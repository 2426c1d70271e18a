#include "lua_host/libs/ipc_display.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/log.h"
#include "core/memory.h"
#include "core/settings/options.h"
#include "lan_server/broadcast/lan_display.h"
#include "lua_host/libs/ipc_lib.h"
#include "lua_host/plugins/ask_keys.h"
#include "lua_host/plugins/plugin_host.h"
#include "lua_host/plugins/plugin_log.h"
#include "lua_host/plugins/plugin_records.h"
#include "lua_host/runtime/host_data.h"
#include "offsets/ipc/ipc_windows.h"
#include "offsets/simtext/sim_text.h"

namespace {

constexpr int LineCount = 32, LineSize = 256, BlockSize = LineCount * LineSize;
char Lines[BlockSize];
char Joined[BlockSize];
int Count = 1;   // lines in use + 1
lua_State* volatile DisplayOwner;

char* LineAt(int line) { return Lines + (line - 1) * LineSize; }

void RebuildJoined() {
    size_t length = 0;
    Joined[0] = 0;
    for (int line = 1; line <= LineCount; line++) {
        const char* p = LineAt(line);
        size_t n = strnlen(p, static_cast<size_t>(Lines + BlockSize - p));
        if (length + n > BlockSize - 1) {
            memcpy(Joined + length, p, BlockSize - 1 - length);
            length = BlockSize - 1;
            break;
        }
        memcpy(Joined + length, p, n);
        length += n;
    }
    Joined[length] = 0;
}

// The main state of the caller's plug-in (a coroutine shares its plug-in's).
lua_State* OwnerOf(lua_State* L) {
    LuaPluginRecord* r = PluginOf(L);
    return r && r->state ? r->state : L;
}

void SetClearTimer(lua_State* owner, int64_t milliseconds) {
    IpcSend(WM_LUADISPLAYTIMER, reinterpret_cast<WPARAM>(owner), static_cast<LPARAM>(milliseconds));
}

// Takes the simulator text away and tells LAN clients.
void ClearSimulatorText() {
    static const char Empty[1] = {0};
    SendSimConnectText(0x102, 0.0f, 0xFADE9898, 1, Empty);
    ClearDisplayBroadcast(4);
    Sleep(10);
    SendLuaDisplayRequest("", 0);
}

VOID CALLBACK DisplayClearTimerProc(HWND window, UINT, UINT_PTR id, DWORD) {
    KillTimer(window, id);
    if (reinterpret_cast<UINT_PTR>(DisplayOwner) == id) ClearSimulatorText();
}

// ---- the simulator's message window -------------------------------------------

constexpr const char* MessageWindowTitle = "SimConnect Message Window";

// The docked window (state 1), else the floating one (-1); null when neither exists.
HWND FindMessageWindow(int* state) {
    HWND w = SimWindowHandle ? FindWindowExA(SimWindowHandle, nullptr, "FS98CHILD", MessageWindowTitle) : nullptr;
    *state = 1;
    if (w) return w;
    *state = -1;
    return FindWindowA("FS98FLOAT", MessageWindowTitle);
}

int Display(lua_State* L) {
    int top = lua_gettop(L);
    int64_t mode = top >= 3 ? LuaIntegerArg(L, 2) : 0;
    int64_t seconds = top >= 3 ? LuaIntegerArg(L, 3) : top == 2 ? LuaIntegerArg(L, 2) : 0;
    TimedDisplay(L, IpcTextArg(L, 1), mode, seconds);
    Sleep(1);
    return 0;
}

int LineDisplay(lua_State* L) {
    const char* text = IpcTextArg(L, 1);
    if (text) {
        DisplayTextLines(text, 0, lua_gettop(L) >= 2 ? LuaIntegerArg(L, 2) : 0, true, PluginOf(L));
        DisplayOwner = OwnerOf(L);
    }
    Sleep(1);
    return 0;
}

int GetDisplay(lua_State* L) {
    int state;
    HWND w = FindMessageWindow(&state);
    bool initial = false;
    if (!w) {
        SendLuaDisplayRequest("INITIAL", 0);
        initial = true;
        Sleep(50);
        w = FindMessageWindow(&state);
    }
    WINDOWPLACEMENT p{};
    p.length = sizeof p;
    if (!w || !GetWindowPlacement(w, &p)) p = WINDOWPLACEMENT{};
    lua_pushnumber(L, p.showCmd == 0 ? 0 : state);
    lua_pushnumber(L, p.rcNormalPosition.left);
    lua_pushnumber(L, p.rcNormalPosition.top);
    lua_pushnumber(L, p.rcNormalPosition.right - p.rcNormalPosition.left);
    lua_pushnumber(L, p.rcNormalPosition.bottom - p.rcNormalPosition.top);
    if (initial) SendLuaDisplayRequest("", 0);
    Sleep(initial ? 50 : 1);
    return 5;
}

int32_t PlacementArg(lua_State* L, int index) { return LuaInt32Arg(L, index); }

int SetDisplay(lua_State* L) {
    int top = lua_gettop(L);
    if (top < 4) {
        Sleep(1);
        lua_pushboolean(L, 0);
        return 1;
    }
    bool percent = false;
    int first = 1;
    if (top == 5) {
        percent = lua_type(L, 1) == LUA_TSTRING || (lua_type(L, 1) == LUA_TNUMBER && lua_tonumber(L, 1) != 0);
        first = 2;
    }
    int64_t x = PlacementArg(L, first), y = PlacementArg(L, first + 1);
    int64_t width = PlacementArg(L, first + 2), height = PlacementArg(L, first + 3);
    LuaDisplayPlacement = {false, static_cast<int>(x), static_cast<int>(y), static_cast<int>(width),
                           static_cast<int>(height)};
    LuaDisplayPlacement.pending = width != 0 || height != 0;
    lua_State* owner = OwnerOf(L);
    int state;
    HWND w = FindMessageWindow(&state);
    bool initial = false;
    auto showInitial = [&]() {
        SetClearTimer(owner, -1);
        DisplayTextLines("INITIAL", 0, 0, false, PluginOf(L));
        DisplayOwner = owner;
        initial = true;
        Sleep(50);
    };
    if (!w) {
        showInitial();
        w = FindMessageWindow(&state);
    }
    bool placed = false;
    bool place = w != nullptr;
    if (percent) {
        width = std::clamp<int64_t>(width, INT32_MIN, 100);
        x = std::min<int64_t>(x, 100 - width);
        height = std::clamp<int64_t>(height, INT32_MIN, 100);
        y = std::min<int64_t>(y, 100 - height);
        RECT sim{};
        if (SimWindowHandle) GetClientRect(SimWindowHandle, &sim);
        int64_t simWidth = sim.right - sim.left, simHeight = sim.bottom - sim.top;
        x = simWidth * x / 100;
        width = simWidth * width / 100;
        y = simHeight * y / 100;
        height = simHeight * height / 100;
        if (state < 0) place = false;   // a floating window waits for its next text
    }
    if (place) {
        if (!initial && !IsWindowVisible(w)) showInitial();
        placed = SetWindowPos(w, nullptr, static_cast<int>(x), static_cast<int>(y), static_cast<int>(width),
                              static_cast<int>(height), SWP_NOZORDER | SWP_SHOWWINDOW) != 0;
        if (placed) {
            LuaDisplayPlacement.width = LuaDisplayPlacement.height = 0;
            LuaDisplayPlacement.pending = false;
            Sleep(50);
        }
    }
    if (initial) {
        SetClearTimer(owner, -1);
        if (DisplayOwner == owner) ClearSimulatorText();
    }
    Sleep(1);
    lua_pushboolean(L, placed);
    return 1;
}

// ---- prompts -------------------------------------------------------------------------

constexpr size_t MaxPrompt = 958, MaxAnswer = 63;

bool AskLogged(const LuaPluginRecord* r) { return (r->flags & (PluginLog | PluginDebug)) || DebugLua; }

void AskLogLine(LuaPluginRecord* r, const char* label, const char* text, size_t limit) {
    char line[1024];
    snprintf(line, sizeof line, "%s\"%.*s\"", label, static_cast<int>(limit), text);
    PluginLogLine(r, line);
}

int Ask(lua_State* L) {
    LuaPluginRecord* r = PluginOf(L);
    int64_t option = lua_gettop(L) >= 2 ? LuaIntegerArg(L, 2) : 0;
    if (!r) {
        Sleep(1);
        lua_pushnil(L);
        return 1;
    }
    size_t promptLength = 0;
    const char* prompt = IpcTextArg(L, 1, &promptLength);
    bool logged = AskLogged(r);
    if (logged) AskLogLine(r, "LUA Asks: ", prompt ? prompt : "<bad string>", MaxPrompt);
    LuaHostData* host = LuaHostOf(L);
    r->flags |= PluginAskWaiting;
    char* buffer = nullptr;
    if (prompt) {
        // Prompt, LF, blank, LF, the answer's characters, the cursor and the zero.
        promptLength = std::min(strnlen(prompt, promptLength), MaxPrompt);
        size_t size = promptLength + 3 + MaxAnswer + 2;
        buffer = static_cast<char*>(MyAllocMem(static_cast<uint32_t>(size)));
        if (buffer) {
            memset(buffer, 0, size);
            memcpy(buffer, prompt, promptLength);
            memcpy(buffer + promptLength, "\n \n_", 4);
            EnterCriticalSection(&AskLock);
            r->askReply = buffer;
            r->askReplySize = static_cast<uint32_t>(size);
            LeaveCriticalSection(&AskLock);
        }
    }
    int32_t mine = ~static_cast<int32_t>(r->id);
    while (buffer && (r->flags & PluginAskWaiting) && !(host && host->stopflag)) {
        EnterCriticalSection(&AskLock);
        bool taken = KeyInputOwner == 0;
        if (taken) KeyInputOwner = mine;
        LeaveCriticalSection(&AskLock);
        if (taken) {
            if (option)
                r->flags |= PluginAskColour;
            else
                r->flags &= ~PluginAskColour;
            EnterCriticalSection(&AskLock);
            PostSimTextRequest(r->askReply, option ? -1 : 0);
            LeaveCriticalSection(&AskLock);
        }
        for (int step = 0; step < 10 && (r->flags & PluginAskWaiting) && !(host && host->stopflag); step++) Sleep(10);
    }
    std::string answer;
    bool complete = false;
    EnterCriticalSection(&AskLock);
    if (buffer && (r->flags & PluginAskComplete) && r->askReply) {
        const char* lf = strrchr(r->askReply, '\n');
        answer = lf ? lf + 1 : "";
        complete = true;
    }
    LeaveCriticalSection(&AskLock);
    if (logged) AskLogLine(r, "LUA Reply: ", answer.c_str(), MaxAnswer);
    EndLuaAsk(static_cast<int32_t>(r->id));
    LuaStopNowIfAsked(L);
    Sleep(1);
    if (complete)
        lua_pushlstring(L, answer.data(), answer.size());
    else
        lua_pushnil(L);
    return 1;
}

// ---- menus -------------------------------------------------------------------------

constexpr size_t MaxMenuBlock = 8448;

int SetMenu(lua_State* L) {
    int top = lua_gettop(L);
    std::string block;
    if (top > 0) {
        std::string items;
        bool tooLong = false;
        if (lua_type(L, top) == LUA_TTABLE) {
            for (int i = 1; i <= 10; i++) {
                lua_rawgeti(L, top, i);
                size_t n = 0;
                const char* item = IpcTextArg(L, -1, &n);
                if (item && items.size() + n < MaxMenuBlock) items.append(item, strnlen(item, n)).push_back(0);
                else if (item) tooLong = true;
                lua_pop(L, 1);
                if (!item) break;
            }
        }
        const char* title = top >= 2 ? IpcTextArg(L, 1) : nullptr;
        const char* prompt = title && top > 2 ? IpcTextArg(L, 2) : nullptr;
        if (title) {
            block.append(title, strnlen(title, MaxMenuBlock)).push_back(0);
            block.append(prompt ? prompt : " ", prompt ? strnlen(prompt, MaxMenuBlock) : 1).push_back(0);
        } else {
            block.append(" ").push_back(0);
        }
        block += items;
        block.push_back(0);
        if (tooLong || block.size() > MaxMenuBlock) return 0;
    }
    if (!PluginLocksReady() || !TryEnterCriticalSection(&DisplayLock)) return 0;
    LuaPluginRecord* r = PluginOf(L);
    if (r) r->inDisplay = 1;
    static const char None[1] = {0};
    SendSimMenuRequest(block.empty() ? None : block.data(), static_cast<uint32_t>(block.size()));
    if (r) r->inDisplay = 0;
    LeaveCriticalSection(&DisplayLock);
    return 0;
}

const luaL_Reg DisplayFunctions[] = {
    {"display", Display},       {"Display", Display},         {"lineDisplay", LineDisplay},
    {"LineDisplay", LineDisplay}, {"getdisplay", GetDisplay}, {"GetDisplay", GetDisplay},
    {"setdisplay", SetDisplay}, {"SetDisplay", SetDisplay},   {"setowndisplay", SetDisplay},
    {"SetOwnDisplay", SetDisplay}, {"ask", Ask},              {"Ask", Ask},
    {"SetMenu", SetMenu},       {"setmenu", SetMenu},         {nullptr, nullptr},
};

}  // namespace

void DisplayTextLines(const char* text, int32_t display, int64_t n, bool singleLine, LuaPluginRecord* record) {
    if (!text || !PluginLocksReady()) return;
    char line[1024];
    size_t length = 0;
    if (singleLine && text[0]) {
        for (size_t i = 0; i < 256 && text[i] && length < 255; i++)
            if (text[i] != '\r' && text[i] != '\n') line[length++] = text[i];
    } else {
        length = strnlen(text, 1022);
        memcpy(line, text, length);
    }
    line[length] = 0;
    if (!TryEnterCriticalSection(&DisplayLock)) return;
    if (record) record->inDisplay = 1;
    int target = n > 0 ? static_cast<int>(std::min<int64_t>(n, LineCount)) : 1;
    int c = Count;
    if (n < 0) {
        int k = n < -LineCount ? LineCount : static_cast<int>(-n);
        if (c > k) {
            memmove(LineAt(1), LineAt(2), (LineCount - 1) * LineSize);
            Count = --c;
        }
        target = c;
    }
    size_t at = static_cast<size_t>(target - 1) * LineSize;
    size_t stored = std::min(length, BlockSize - at - 2);
    memcpy(Lines + at, line, stored);
    Lines[at + stored] = '\n';
    Lines[at + stored + 1] = 0;
    if (n == 0) {
        size_t whole = strnlen(Lines, BlockSize - 1);
        memcpy(Joined, Lines, whole);
        Joined[whole] = 0;
        if (singleLine) memset(LineAt(2), 0, (LineCount - 1) * LineSize);
        Count = length ? 2 : 1;
    } else {
        if (n > 0 && c < target - 1) {
            for (int i = c + 1; i <= target - 1; i++) memcpy(LineAt(i), "\n", 2);
            c = target - 1;
        }
        Count = std::min(c + 1, LineCount + 1);
        RebuildJoined();
    }
    SendLuaDisplayRequest(Joined, static_cast<uint32_t>(display));
    if (record) record->inDisplay = 0;
    LeaveCriticalSection(&DisplayLock);
}

void TimedDisplay(lua_State* L, const char* text, int64_t mode, int64_t seconds) {
    seconds = std::clamp<int64_t>(seconds, -0x3FFF, 0x3FFF);
    int32_t display = static_cast<int32_t>(seconds);
    if (mode != 0) display = seconds < 0 ? -static_cast<int32_t>(-seconds | 0x4000) : static_cast<int32_t>(seconds | 0x4000);
    lua_State* owner = OwnerOf(L);
    SetClearTimer(owner, -1);
    if (!text) return;
    if (text[0]) {
        DisplayTextLines(text, display, 0, false, PluginOf(L));
        DisplayOwner = owner;
        if (seconds) SetClearTimer(owner, (seconds < 0 ? -seconds : seconds) * 1000);
    } else if (DisplayOwner == owner) {
        ClearSimulatorText();
    }
}

void SetDisplayOwner(lua_State* owner) { DisplayOwner = owner; }

void ReleaseDisplayOwnership(lua_State* state) {
    if (!state || InterlockedCompareExchangePointer(reinterpret_cast<void* volatile*>(&DisplayOwner), nullptr, state) != state)
        return;
    ClearSimText();
    Sleep(10);
    SendLuaDisplayRequest("", 0);
}
const char* DisplayJoinedText() { return Joined; }
int DisplayLineCount() { return Count; }

void ResetDisplayLines() {
    memset(Lines, 0, sizeof Lines);
    Joined[0] = 0;
    Count = 1;
    DisplayOwner = nullptr;
}

LRESULT OnDisplayTimerRequest(HWND window, WPARAM state, LPARAM milliseconds) {
    if (milliseconds < 0) return KillTimer(window, state);
    return SetTimer(window, state, static_cast<UINT>(milliseconds), DisplayClearTimerProc);
}

void AddIpcDisplayFunctions(lua_State* L) { AddIpcFunctions(L, DisplayFunctions); }
