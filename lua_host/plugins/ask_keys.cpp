#include "lua_host/plugins/ask_keys.h"

#include <windows.h>

#include <cstring>

#include "core/memory.h"
#include "lua_host/plugins/plugin_records.h"
#include "offsets/ipc/ipc_windows.h"

volatile int32_t KeyInputOwner;

namespace {

constexpr int MaxAnswer = 63;

// Gives the key input back and takes the prompt away (caller holds AskLock).
void ReleaseKeyInput() {
    if (InternalWindowHandle) PostMessageA(InternalWindowHandle, WM_SIMTEXT, 0, 1);
    KeyInputOwner = 0;
}

// Edits the answer of the buffer; false when the prompt ended (no re-display).
bool EditAnswer(LuaPluginRecord* r, uint32_t character, int32_t editingKey) {
    char* buffer = r->askReply;
    char* lf = buffer ? strrchr(buffer, '\n') : nullptr;
    if (!lf) return false;
    char* answer = lf + 1;
    size_t n = strlen(answer);   // typed text and the cursor mark
    size_t room = r->askReplySize - static_cast<size_t>(answer - buffer);
    if (editingKey && (character == VK_RETURN || character == VK_ESCAPE)) {
        ReleaseKeyInput();
        if (character == VK_RETURN) {
            if (n && answer[n - 1] == '_') answer[n - 1] = 0;
            r->flags |= PluginAskComplete;
        } else {
            answer[0] = 0;
        }
        r->flags &= ~PluginAskWaiting;
        return false;
    }
    if (editingKey && character == VK_BACK) {
        if (n >= 2) {
            answer[n - 2] = '_';
            answer[n - 1] = 0;
        }
    } else if (editingKey && character == VK_DELETE) {
        if (room >= 2) {
            answer[0] = '_';
            answer[1] = 0;
        }
    } else if (character >= 32 && character < 256 && n < MaxAnswer + 1 && n + 2 <= room && n >= 1) {
        answer[n - 1] = static_cast<char>(character);
        answer[n] = '_';
        answer[n + 1] = 0;
    }
    return true;
}

}  // namespace

void LuaAskKeyInput(uint32_t character, int32_t editingKey) {
    if (!PluginLocksReady()) return;
    EnterCriticalSection(&AskLock);
    int32_t owner = KeyInputOwner;
    if (owner < 0) {
        LuaPluginRecord* r = &LuaPluginTable[~owner & 0xFF];
        if (r->askReply && r->askReplySize && EditAnswer(r, character, editingKey) && KeyInputOwner == owner)
            PostSimTextRequest(r->askReply, (r->flags & PluginAskColour) ? -1 : 0);
    }
    LeaveCriticalSection(&AskLock);
}

void EndLuaAsk(int32_t slot) {
    LuaPluginRecord* r = &LuaPluginTable[slot & 0xFF];
    if (!PluginLocksReady()) return;
    EnterCriticalSection(&AskLock);
    if (KeyInputOwner == ~slot) ReleaseKeyInput();
    r->flags &= ~(PluginAskWaiting | PluginAskComplete);
    void* reply = r->askReply;
    r->askReply = nullptr;
    r->askReplySize = 0;
    LeaveCriticalSection(&AskLock);
    MyFree(reply);
}
