// What the rest of the program calls of the plug-in host: its start with the
// program's locks, the automatic plug-ins, the close and kill steps of the
// simulator's quit and of the program's stop.
#pragma once
#include <cstdint>

// Locks and hooks; InitSubsystemLocks calls it once.
void StartPluginHost();
int RunningPluginCount();
// The flags the simulator link and Stop pass to KillLuaPlugins: bit 5 or 62.
int32_t PluginKillLogFlag();
// Automatic starts: each script once per run, log mode -1.
void StartAutomaticPlugin(const char* name);
void KillAutoGroupPlugins();
// The CLOSE event; waits TimeForLuaClosing when a plug-in listens for it.
void SignalSimCloseAndWait();
// Stop: tell running plug-ins to close, later kill the rest and the shared state.
void ClosePluginsAtStop();
void KillPluginsAtStop();
void DeletePluginHostLocks();

// Where the "LUA display" window goes when it is made (its placement is set
// by the display library).
struct LuaDisplayPlacementData {
    bool pending;
    int x, y, width, height;
};
extern LuaDisplayPlacementData LuaDisplayPlacement;
