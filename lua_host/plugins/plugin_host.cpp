#include "lua_host/plugins/plugin_host.h"

#include <windows.h>

#include "core/log.h"
#include "core/settings/options.h"
#include "lua_host/events/event_nodes.h"
#include "lua_host/plugins/ask_keys.h"
#include "lua_host/plugins/plugin_records.h"
#include "offsets/ipc/ipc_services.h"
#include "offsets/simvars/simvar_hooks.h"

LuaDisplayPlacementData LuaDisplayPlacement;

void StartPluginHost() {
    InitPluginLocks();
    OffsetChangeEventsHook = ScanOffsetEvents;
}

int RunningPluginCount() {
    int count = 0;
    for (const LuaPluginRecord& r : LuaPluginTable) count += r.inUse && r.thread ? 1 : 0;
    return count;
}

int32_t PluginKillLogFlag() { return LogOn(5) || LogOn(62) ? 1 : 0; }

void StartAutomaticPlugin(const char* name) { StartLuaPlugin(name, -1, 0, 0, 0, 0); }

void KillAutoGroupPlugins() { KillLuaPlugins(nullptr, PluginKillLogFlag(), 0, 0, 1); }

void SignalSimCloseAndWait() {
    if (SignalSimEvents(1)) WaitServing(static_cast<DWORD>(TimeForLuaClosing));
}

void ClosePluginsAtStop() {
    if (!RunningPluginCount()) return;
    if (LogOn(0)) WriteLogLine("=== Getting Lua plug-ins to close ...");
    SignalSimCloseAndWait();
}

void KillPluginsAtStop() { KillLuaPlugins(nullptr, PluginKillLogFlag(), 0, 0, -1); }

void DeletePluginHostLocks() {
    if (!RunningPluginCount()) DeletePluginLocks();
}

bool PluginWriteIntercepts(uint32_t offset, const void* data, uint32_t size) {
    return TakeInterceptedWrite(offset, data, size);
}

bool LuaDisplayPendingSize(int* x, int* y, int* width, int* height) {
    if (!LuaDisplayPlacement.pending) return false;
    *x = LuaDisplayPlacement.x;
    *y = LuaDisplayPlacement.y;
    *width = LuaDisplayPlacement.width;
    *height = LuaDisplayPlacement.height;
    return true;
}

void ClearLuaDisplayPendingSize() { LuaDisplayPlacement.pending = false; }

int KeyInputOwnerNow() { return KeyInputOwner; }

// A keystroke for a plug-in's ipc.ask prompt: a character, or 0 and an editing key.
void PromptKeystroke(int owner, int character, int key) {
    if (owner >= 0) return;
    if (character)
        LuaAskKeyInput(static_cast<uint32_t>(character), 0);
    else
        LuaAskKeyInput(static_cast<uint32_t>(key), 1);
}

// A key a plug-in waits for is kept from the simulator while LuaTrapKeyEvent is on.
bool PluginKeyEvent(bool down, uint32_t key, int shifts, bool repeat, bool* passOn) {
    return SignalKeyEvents(down, key, shifts, repeat, passOn) && LuaTrapKeyEvent;
}

bool PluginMouseEvent(int type, uint32_t value1, uint32_t value2) { return SignalEventType(type, value1, value2) != 0; }

// A menu's result (1-9, 0 for the tenth item, 252 time-out, 254 replaced, 255 removed).
void SignalMenuAnswer(uint8_t code) {
    if (!LuaEventTypeUsed[EvMenuResult]) return;
    EnterCriticalSection(&LuaEventLock);
    for (LuaEventNode* n = LuaEventLists[EvMenuResult]; n; n = n->nextOfKind) {
        if (n->u.menu.filter != -7 && static_cast<uint32_t>(n->u.menu.filter) != code) continue;
        n->u.menu.selection = code;
        n->pending |= 1;
    }
    LeaveCriticalSection(&LuaEventLock);
}
