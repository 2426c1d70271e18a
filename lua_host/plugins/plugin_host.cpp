#include "lua_host/plugins/plugin_host.h"

#include <windows.h>

#include "core/log.h"
#include "core/settings/options.h"
#include "lua_host/events/event_nodes.h"
#include "lua_host/plugins/plugin_records.h"
#include "offsets/ipc/ipc_seams.h"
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
