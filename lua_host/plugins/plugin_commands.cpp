#include "lua_host/plugins/plugin_commands.h"

#include "lua_host/plugins/plugin_host.h"
#include "lua_host/plugins/plugin_records.h"

void RunPluginCommand(PluginCommand command, const char* name, int32_t parameter, int32_t autoGroup,
                      int32_t stopOnly) {
    // Before the host has its locks (or after Stop deleted them) nothing runs.
    if (!name || !PluginLocksReady()) return;
    int32_t log = PluginKillLogFlag();
    switch (command) {
        case RunPlugin:
        case DebugPlugin:
            StartLuaPlugin(name, log, parameter, command == DebugPlugin, autoGroup, stopOnly);
            return;
        case KillPlugin: KillLuaPlugins(name, log, 1, 0, 0); return;
        case SetPluginFlag: SetLuaFlag(name, 0, uint32_t(parameter)); return;
        case ClearPluginFlag: SetLuaFlag(name, 1, uint32_t(parameter)); return;
        case TogglePluginFlag: SetLuaFlag(name, 2, uint32_t(parameter)); return;
        case SetPluginValue: SetLuaParam(name, parameter); return;
    }
}

void KillAllPlugins() {
    if (PluginLocksReady()) KillLuaPlugins(nullptr, PluginKillLogFlag(), 0, 0, 0);
}
