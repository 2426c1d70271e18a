#include "lua_host/runtime/lua_runtime.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <lauxlib.h>
#include <lualib.h>
}

#include "core/log.h"
#include "lua_host/plugins/plugin_log.h"
#include "lua_host/plugins/plugin_records.h"
#include "lua_host/runtime/host_data.h"
#include "lua_host/runtime/lua_bridges.h"

namespace {

constexpr size_t ReadPiece = 256;

// ---- loading in pieces -------------------------------------------------------------

struct FileReader {
    lua_State* L;
    FILE* file;
    bool pendingNewline;   // the skipped "#" line leaves its line end
    char buffer[ReadPiece];
};

const char* ReadFilePiece(lua_State*, void* ud, size_t* size) {
    auto* r = static_cast<FileReader*>(ud);
    *size = 0;
    if (LuaHostOf(r->L)->stopflag) return nullptr;
    if (r->pendingNewline) {
        r->pendingNewline = false;
        *size = 1;
        return "\n";
    }
    if (feof(r->file)) return nullptr;
    *size = fread(r->buffer, 1, sizeof r->buffer, r->file);
    return *size ? r->buffer : nullptr;
}

struct BufferReader {
    lua_State* L;
    const char* text;
    size_t left;
};

const char* ReadBufferPiece(lua_State*, void* ud, size_t* size) {
    auto* r = static_cast<BufferReader*>(ud);
    *size = 0;
    if (LuaHostOf(r->L)->stopflag || r->left == 0) return nullptr;
    *size = r->left < ReadPiece ? r->left : ReadPiece;
    const char* piece = r->text;
    r->text += *size;
    r->left -= *size;
    return piece;
}

int FileError(lua_State* L, const char* what, const char* name) {
    lua_pushfstring(L, "cannot %s %s: %s", what, name, strerror(errno));
    return LUA_ERRFILE;
}

// ---- print and the standard streams ------------------------------------------------

// Appends a piece to the line by the cut rule: whole when it fits in 255,
// else up to 250 characters in all.
void AppendPiece(LuaHostData* host, const char* text, size_t length) {
    size_t have = static_cast<size_t>(host->printlen);
    if (have + length <= 255) {
        memcpy(host->printbuf + have, text, length);
        host->printlen = static_cast<int32_t>(have + length);
    } else if (have < 250) {
        memcpy(host->printbuf + have, text, 250 - have);
        host->printlen = 250;
    }
}

void FlushLine(lua_State* L, LuaHostData* host) {
    if (!host->printlen) return;
    host->printbuf[host->printlen] = 0;
    host->printlen = 0;
    LuaLogLine(L, host->printbuf);
}

int Print(lua_State* L) {
    LuaHostData* host = LuaHostOf(L);
    FlushLine(L, host);
    int n = lua_gettop(L);
    lua_getglobal(L, "tostring");
    for (int i = 1; i <= n; i++) {
        lua_pushvalue(L, -1);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        size_t length;
        const char* s = lua_tolstring(L, -1, &length);
        if (!s) return luaL_error(L, LUA_QL("tostring") " must return a string to " LUA_QL("print"));
        if (i > 1) AppendPiece(host, "\t", 1);
        AppendPiece(host, s, length);
        lua_pop(L, 1);
    }
    FlushLine(L, host);
    return 0;
}

FILE* FileOf(lua_State* L, int index) {
    auto** f = static_cast<FILE**>(luaL_checkudata(L, index, LUA_FILEHANDLE));
    if (!*f) luaL_error(L, "attempt to use a closed file");
    return *f;
}

int WriteTo(lua_State* L, FILE* f, int first) {
    LuaHostData* host = LuaHostOf(L);
    bool stream = f == stdout || f == stderr;
    int n = lua_gettop(L);
    bool ok = true;
    for (int arg = first; arg <= n; arg++) {
        if (lua_type(L, arg) == LUA_TNUMBER) {
            ok = ok && fprintf(f, LUA_NUMBER_FMT, lua_tonumber(L, arg)) > 0;
            continue;
        }
        size_t length;
        const char* s = luaL_checklstring(L, arg, &length);
        if (!stream) {
            ok = ok && fwrite(s, 1, length, f) == length;
            continue;
        }
        FlushLine(L, host);
        AppendPiece(host, s, length);
        FlushLine(L, host);
    }
    if (ok) {
        lua_pushboolean(L, 1);
        return 1;
    }
    int err = errno;
    lua_pushnil(L);
    lua_pushstring(L, strerror(err));
    lua_pushinteger(L, err);
    return 3;
}

int FileWrite(lua_State* L) { return WriteTo(L, FileOf(L, 1), 2); }

// io.write goes to the current output file, which io.output() names.
int IoWrite(lua_State* L) {
    lua_getglobal(L, "io");
    lua_getfield(L, -1, "output");
    lua_call(L, 0, 1);
    FILE* f = FileOf(L, -1);
    lua_pop(L, 2);
    return WriteTo(L, f, 1);
}

// ---- names relative to the script --------------------------------------------------

// The library function kept as upvalue 1, called with the resolved name.
int CallWithResolvedName(lua_State* L, bool nameOptional) {
    if (nameOptional && lua_type(L, 1) != LUA_TSTRING) {
        lua_pushvalue(L, lua_upvalueindex(1));
        lua_insert(L, 1);
        lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
        return lua_gettop(L);
    }
    const char* name = luaL_checkstring(L, 1);
    char path[MAX_PATH];
    if (!ResolveScriptName(L, name, path)) {
        lua_pushnil(L);
        lua_pushfstring(L, "%s: %s", name, strerror(ENAMETOOLONG));
        lua_pushinteger(L, ENAMETOOLONG);
        return 3;
    }
    lua_pushstring(L, path);
    lua_replace(L, 1);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

int IoOpen(lua_State* L) {
    char name[2 * MAX_PATH];
    snprintf(name, sizeof name, "%s", luaL_checkstring(L, 1));
    int results = CallWithResolvedName(L, false);
    int base = lua_gettop(L) - results + 1;
    if (results >= 3 && lua_isnil(L, base)) {
        int err = static_cast<int>(lua_tointeger(L, base + 2));
        lua_pushfstring(L, "%s: %s", name, strerror(err ? err : errno));
        lua_replace(L, base + 1);
    }
    return results;
}

int IoNamed(lua_State* L) { return CallWithResolvedName(L, true); }

int LoadFile(lua_State* L) {
    const char* name = luaL_optstring(L, 1, nullptr);
    if (PluginLoadFile(L, name) == 0) return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

int DoFile(lua_State* L) {
    const char* name = luaL_optstring(L, 1, nullptr);
    int n = lua_gettop(L);
    if (PluginLoadFile(L, name) != 0) lua_error(L);
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - n;
}

int LoadString(lua_State* L) {
    size_t length;
    const char* s = luaL_checklstring(L, 1, &length);
    const char* chunk = luaL_optstring(L, 2, s);
    if (PluginLoadBuffer(L, s, length, chunk) == 0) return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

int OsExit(lua_State* L) {
    LuaHostData* host = LuaHostOf(L);
    if (host->hostrecord && host->hostrecord->exitHook) return LuaRaiseExit(L);
    exit(luaL_optint(L, 1, EXIT_SUCCESS));
}

// ---- module search -------------------------------------------------------------------

char PathDefault[4 * MAX_PATH + 64];
char CPathDefault[2 * MAX_PATH + 32];
char ModuleFolder[MAX_PATH];   // with its backslash; empty when unknown

void MakeDefaultPaths() {
    if (PathDefault[0]) return;
    char folder[MAX_PATH] = "";
    HMODULE self = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&MakeDefaultPaths), &self)) {
        LogF("GetModuleHandle failed, error = %lu\n", GetLastError());
    } else if (!GetModuleFileNameA(self, folder, MAX_PATH)) {
        LogF("GetModuleFileName failed, error = %lu\n", GetLastError());
        folder[0] = 0;
    }
    char* slash = strrchr(folder, '\\');
    if (slash) *slash = 0; else folder[0] = 0;
    snprintf(ModuleFolder, sizeof ModuleFolder, "%s%s", folder, folder[0] ? "\\" : "");
    snprintf(CPathDefault, sizeof CPathDefault, "%s\\lua\\?.dll;%s\\lua\\loadall.dll", folder, folder);
    snprintf(PathDefault, sizeof PathDefault, "%s\\?.lua;%s\\?\\init.lua;%s\\lua\\?.lua;%s\\lua\\?\\init.lua", folder,
             folder, folder, folder);
}

// As the library's setpath: the environment value with ";;" standing for the
// default and "!" for the program folder.
void SetPath(lua_State* L, const char* field, const char* envName, const char* def) {
    const char* env = getenv(envName);
    if (!env) {
        lua_pushstring(L, def);
    } else {
        env = luaL_gsub(L, env, LUA_PATHSEP LUA_PATHSEP, LUA_PATHSEP "\1" LUA_PATHSEP);
        luaL_gsub(L, env, "\1", def);
        lua_remove(L, -2);
        char folder[MAX_PATH];
        snprintf(folder, sizeof folder, "%s", ModuleFolder);
        size_t n = strlen(folder);
        if (n) folder[n - 1] = 0;
        luaL_gsub(L, lua_tostring(L, -1), LUA_EXECDIR, folder);
        lua_remove(L, -2);
    }
    lua_setfield(L, -2, field);
}

int PreloadSearcher(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    LuaHostData* host = LuaHostOf(L);
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "preload");
    if (!lua_istable(L, -1)) luaL_error(L, LUA_QL("package.preload") " must be a table");
    if (!host->preloaded) {
        host->preloaded = 1;
        PreloadSocketModules(L, lua_gettop(L));
    }
    lua_getfield(L, -1, name);
    if (lua_isnil(L, -1)) lua_pushfstring(L, "\n\tno field package.preload['%s']", name);
    return 1;
}

// Modules carried as resources of the program: it carries none, so the
// searcher always gives the name back as its explanation.
int ResourceSearcher(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    static const char* const Names[] = {"SOCKET", "MIME", "LTN12"};
    for (int i = 0; i < 3; i++) {
        if (_stricmp(name, Names[i]) != 0) continue;
        HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(5080 + i), "BINTYPE");
        HGLOBAL loaded = found ? LoadResource(nullptr, found) : nullptr;
        DWORD size = found ? SizeofResource(nullptr, found) : 0;
        const char* bytes = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
        if (!bytes || !size) break;
        if (PluginLoadBuffer(L, bytes, size, name) != 0)
            luaL_error(L, "error loading module " LUA_QS " from file " LUA_QS ":\n\t%s", name, "resource",
                       lua_tostring(L, -1));
        return 1;
    }
    lua_pushstring(L, name);
    return 1;
}

// The Lua searcher: tests and loads the same resolved name.
int LuaSearcher(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "path");
    const char* path = lua_tostring(L, -1);
    if (!path) luaL_error(L, LUA_QL("package.path") " must be a string");
    const char* file = luaL_gsub(L, name, ".", LUA_DIRSEP);
    luaL_Buffer missing;
    luaL_buffinit(L, &missing);
    for (const char* p = path; *p;) {
        while (*p == *LUA_PATHSEP) p++;
        if (!*p) break;
        const char* end = strchr(p, *LUA_PATHSEP);
        if (!end) end = p + strlen(p);
        lua_pushlstring(L, p, static_cast<size_t>(end - p));
        p = end;
        const char* candidate = luaL_gsub(L, lua_tostring(L, -1), LUA_PATH_MARK, file);
        lua_remove(L, -2);
        char resolved[MAX_PATH];
        FILE* f = ResolveScriptName(L, candidate, resolved) ? fopen(resolved, "r") : nullptr;
        if (f) {
            fclose(f);
            if (PluginLoadFile(L, candidate) != 0)
                luaL_error(L, "error loading module " LUA_QS " from file " LUA_QS ":\n\t%s", name, candidate,
                           lua_tostring(L, -1));
            return 1;
        }
        lua_pushfstring(L, "\n\tno file " LUA_QS, candidate);
        lua_remove(L, -2);
        luaL_addvalue(&missing);
    }
    luaL_pushresult(&missing);
    return 1;
}

void SetupPackage(lua_State* L) {
    MakeDefaultPaths();
    lua_getglobal(L, "package");
    SetPath(L, "path", LUA_PATH, PathDefault);
    SetPath(L, "cpath", LUA_CPATH, CPathDefault);
    lua_getfield(L, -1, "loaders");
    int old = lua_gettop(L);
    lua_createtable(L, 5, 0);
    lua_pushcfunction(L, PreloadSearcher);
    lua_rawseti(L, -2, 1);
    lua_pushcfunction(L, ResourceSearcher);
    lua_rawseti(L, -2, 2);
    lua_pushcfunction(L, LuaSearcher);
    lua_rawseti(L, -2, 3);
    lua_rawgeti(L, old, 3);   // the library's C searcher
    lua_rawseti(L, -2, 4);
    lua_rawgeti(L, old, 4);   // and its C root searcher
    lua_rawseti(L, -2, 5);
    lua_setfield(L, -3, "loaders");
    lua_pop(L, 2);
}

void Replace(lua_State* L, const char* table, const char* name, lua_CFunction f, bool keepOld) {
    if (table) lua_getglobal(L, table); else lua_pushvalue(L, LUA_GLOBALSINDEX);
    if (keepOld) {
        lua_getfield(L, -1, name);
        lua_pushcclosure(L, f, 1);
    } else {
        lua_pushcfunction(L, f);
    }
    lua_setfield(L, -2, name);
    lua_pop(L, 1);
}

void ApplyRuntimeChanges(lua_State* L) {
    Replace(L, nullptr, "print", Print, false);
    Replace(L, nullptr, "loadfile", LoadFile, false);
    Replace(L, nullptr, "dofile", DoFile, false);
    Replace(L, nullptr, "loadstring", LoadString, false);
    Replace(L, "io", "write", IoWrite, false);
    Replace(L, "io", "open", IoOpen, true);
    Replace(L, "io", "input", IoNamed, true);
    Replace(L, "io", "output", IoNamed, true);
    Replace(L, "io", "lines", IoNamed, true);
    Replace(L, "os", "exit", OsExit, false);
    luaL_getmetatable(L, LUA_FILEHANDLE);
    lua_pushcfunction(L, FileWrite);
    lua_setfield(L, -2, "write");
    lua_pop(L, 1);
    InstallStopAwareFunctions(L);
    SetupPackage(L);
}

}  // namespace

bool ResolveScriptName(lua_State* L, const char* name, char out[MAX_PATH]) {
    LuaHostData* host = LuaHostOf(L);
    const char* script = host->hostrecord ? host->hostrecord->scriptPath : "";
    const char* slash = strrchr(script, '\\');
    int n;
    if ((name[0] == '\\' && name[1] == '\\') || strchr(name, ':') || !slash) {
        n = snprintf(out, MAX_PATH, "%s", name);
    } else {
        int folder = static_cast<int>(slash - script) + 1;
        n = snprintf(out, MAX_PATH, "%.*s%s", folder, script, name[0] == '\\' ? name + 1 : name);
    }
    return n >= 0 && n < MAX_PATH;
}

int PluginLoadFile(lua_State* L, const char* name) {
    if (!name) {
        lua_pushliteral(L, "cannot read stdin: not available to plug-ins");
        return LUA_ERRFILE;
    }
    char path[MAX_PATH];
    if (!ResolveScriptName(L, name, path)) {
        errno = ENAMETOOLONG;
        return FileError(L, "open", name);
    }
    FileReader r{L, fopen(path, "r"), false, {}};
    if (!r.file) return FileError(L, "open", name);
    int c = getc(r.file);
    if (c == '#') {
        while ((c = getc(r.file)) != EOF && c != '\n') {
        }
        r.pendingNewline = true;
        if (c == '\n') c = getc(r.file);
    }
    if (c == LUA_SIGNATURE[0]) {
        fclose(r.file);
        r.file = fopen(path, "rb");
        if (!r.file) return FileError(L, "reopen", name);
        r.pendingNewline = false;
    } else if (c != EOF) {
        ungetc(c, r.file);
    }
    lua_pushfstring(L, "@%s", name);
    int chunk = lua_gettop(L);
    int status = lua_load(L, ReadFilePiece, &r, lua_tostring(L, chunk));
    bool failed = ferror(r.file);
    fclose(r.file);
    if (failed) {
        lua_settop(L, chunk - 1);
        return FileError(L, "read", name);
    }
    lua_remove(L, chunk);
    return status;
}

int PluginLoadBuffer(lua_State* L, const char* text, size_t size, const char* chunkName) {
    BufferReader r{L, text, size};
    return lua_load(L, ReadBufferPiece, &r, chunkName);
}

void OpenPluginStandardLibraries(lua_State* L) {
    static const luaL_Reg Libraries[] = {
        {"", luaopen_base},          {LUA_LOADLIBNAME, luaopen_package}, {LUA_TABLIBNAME, luaopen_table},
        {LUA_IOLIBNAME, luaopen_io}, {LUA_OSLIBNAME, luaopen_os},        {LUA_STRLIBNAME, luaopen_string},
        {LUA_MATHLIBNAME, luaopen_math}, {LUA_DBLIBNAME, luaopen_debug},
    };
    for (const luaL_Reg& lib : Libraries) {
        lua_pushcfunction(L, lib.func);
        lua_pushstring(L, lib.name);
        lua_call(L, 1, 0);
    }
    ApplyRuntimeChanges(L);
}

const char* LuaModuleFolder() {
    MakeDefaultPaths();
    return ModuleFolder;
}
