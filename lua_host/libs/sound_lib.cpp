#include <windows.h>

#include <cstdio>
#include <cstring>

extern "C" {
#include <lauxlib.h>
}

#include "core/log.h"
#include "lua_host/libs/plugin_libs.h"
#include "lua_host/plugins/plugin_log.h"
#include "lua_host/runtime/host_data.h"
#include "lua_host/sound/sound_player.h"

// The sound library: one table of sound requests for all plug-ins, whose
// references are the entries' slot numbers 1-256.
namespace {

SoundEntry LuaSoundTable[SoundTableSize];
int LuaSoundIndex;   // the next entry to try
struct LuaSoundLockHolder {
    CRITICAL_SECTION lock;
    LuaSoundLockHolder() { InitializeCriticalSection(&lock); }
} LuaSound;

struct Locked {
    Locked() { EnterCriticalSection(&LuaSound.lock); }
    ~Locked() { LeaveCriticalSection(&LuaSound.lock); }
};

bool Given(lua_State* L, int index) { return lua_gettop(L) >= index; }

// Degrees reduced to -359..359, keeping the sign: negative means no direction.
int Direction(lua_State* L, int index) {
    return Given(L, index) ? int(LuaIntegerArg(L, index) % 360) : 0;
}

SoundEntry* Playing(lua_State* L) {
    int64_t reference = LuaIntegerArg(L, 1);
    if (reference < 1 || reference > SoundTableSize) return nullptr;
    SoundEntry* e = &LuaSoundTable[reference - 1];
    return (e->flags & SoundPlaying) ? e : nullptr;
}

// The first free entry from the rotating index on, claimed; -1 when all are in use.
int Claim(uint32_t flags) {
    Locked hold;
    for (int i = 0; i < SoundTableSize; i++) {
        int k = (LuaSoundIndex + i) % SoundTableSize;
        SoundEntry& e = LuaSoundTable[k];
        if (e.slot) continue;
        LuaSoundIndex = (k + 1) % SoundTableSize;
        e.slot = uint32_t(k + 1);
        e.flags = flags;
        e.reference = 0;
        return k;
    }
    return -1;
}

int LuaPlaySound(lua_State* L, bool loop) {
    const char* name = Given(L, 1) && lua_isstring(L, 1) ? lua_tostring(L, 1) : nullptr;
    int k = name ? Claim(loop ? SoundLoop : 0) : -1;
    if (k < 0) {
        lua_pushinteger(L, 0);
        return 1;
    }
    SoundEntry& e = LuaSoundTable[k];
    e.device = 0;
    e.volume = 100;
    if (Given(L, 2)) {
        int64_t device = LuaIntegerArg(L, 2);
        e.device = device < 0 || device > 15 ? 0 : int32_t(device);
        if (Given(L, 3)) {
            int64_t volume = LuaIntegerArg(L, 3);
            if (volume < 0) volume = -volume;
            e.volume = volume > 100 ? 100 : int32_t(volume);
        }
    }
    int direction = Direction(L, 4);
    // A bare name is looked for in the plug-in's own folder first.
    const char* folder = LuaHostOf(L)->soundfolder;
    char full[MAX_PATH];
    int n = strchr(name, ':') || name[0] == '%' ? snprintf(full, sizeof full, "%s", name)
                                                : snprintf(full, sizeof full, "%s%s", folder, name);
    if (n < 0 || size_t(n) >= sizeof full) {
        if (LogOn(9)) LogF("Sound: Id %d, path too long for \"%s\"", k + 1, name);
        e.flags |= SoundEnded;
        e.slot = 0;
    } else {
        StopMySound(full, &e, direction);
    }
    // The reference claimed, even when the start failed: it then queries false.
    lua_pushinteger(L, k + 1);
    return 1;
}

int Play(lua_State* L) { return LuaPlaySound(L, false); }
int PlayLoop(lua_State* L) { return LuaPlaySound(L, true); }

int Stop(lua_State* L) {
    Locked hold;
    if (SoundEntry* e = Playing(L)) {
        e->flags |= SoundStopAsked;
        StopMySound(nullptr, e, 0);
    }
    return 0;
}

int Adjust(lua_State* L) {
    Locked hold;
    if (SoundEntry* e = Playing(L)) {
        int64_t volume = Given(L, 2) ? LuaIntegerArg(L, 2) : 100;
        e->volume = volume > 100 ? 100 : volume < -100000 ? -100000 : int32_t(volume);
        int direction = Direction(L, 3);
        e->flags |= SoundAdjustAsked;
        StopMySound(nullptr, e, direction);
    }
    return 0;
}

int Query(lua_State* L) {
    int64_t reference = LuaIntegerArg(L, 1);
    bool playing = reference >= 1 && reference <= SoundTableSize && LuaSoundTable[reference - 1].slot &&
                   (LuaSoundTable[reference - 1].flags & SoundPlaying);
    lua_pushboolean(L, playing);
    return 1;
}

int Device(lua_State* L) {
    int64_t n = LuaIntegerArg(L, 1);
    lua_pushstring(L, SoundDeviceName(n == 0 ? 1 : n < 1 || n >= SoundDeviceCount ? -1 : int(n)));
    return 1;
}

int Path(lua_State* L) {
    const char* folder = Given(L, 1) && lua_isstring(L, 1) ? lua_tostring(L, 1) : nullptr;
    if (!folder) return 0;
    size_t n = strlen(folder);
    LuaHostData* host = LuaHostOf(L);
    // Room is left for the backslash and the end of the text; a longer folder
    // is refused and the one set before is kept.
    if (n > sizeof host->soundfolder - 2) {
        if (LogOn(9)) LogF("Sound: sound.path refused, folder longer than 258 characters");
        return 0;
    }
    memcpy(host->soundfolder, folder, n + 1);
    if (n == 0 || folder[n - 1] != '\\') strcat(host->soundfolder, "\\");
    return 0;
}

const luaL_Reg SoundFunctions[] = {
    {"play", Play},     {"Play", Play},     {"playloop", PlayLoop}, {"PlayLoop", PlayLoop},
    {"stop", Stop},     {"Stop", Stop},     {"query", Query},       {"Query", Query},
    {"adjust", Adjust}, {"Adjust", Adjust}, {"device", Device},     {"Device", Device},
    {"path", Path},     {"Path", Path},     {nullptr, nullptr},
};

}  // namespace

void OpenSoundLibrary(lua_State* L) {
    luaL_register(L, "sound", SoundFunctions);
    lua_pop(L, 1);
}
