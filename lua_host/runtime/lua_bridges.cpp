#include "lua_host/runtime/lua_bridges.h"

#include <winsock2.h>

#include <cstdint>

extern "C" {
#include <lauxlib.h>
int luaopen_socket_core(lua_State* L);
int luaopen_mime_core(lua_State* L);
int luaopen_lfs(lua_State* L);
// LuaSocket's own socket making and closing (the program links with
// --wrap for these three, so LuaSocket calls the noting forms below).
int __real_socket_create(SOCKET* ps, int domain, int type, int protocol);
int __real_socket_accept(SOCKET* ps, SOCKET* pa, sockaddr* addr, int* length, void* timeout);
void __real_socket_destroy(SOCKET* ps);
int __wrap_socket_create(SOCKET* ps, int domain, int type, int protocol);
int __wrap_socket_accept(SOCKET* ps, SOCKET* pa, sockaddr* addr, int* length, void* timeout);
void __wrap_socket_destroy(SOCKET* ps);
}

#include "lua_host/runtime/host_data.h"

namespace {

constexpr int SocketDone = 0;   // LuaSocket's IO_DONE

struct NotedSocket {
    SOCKET socket;
    const void* owner;
};

SRWLOCK NotesLock = SRWLOCK_INIT;
NotedSocket* Notes;   // on the process heap: a plug-in's own heap dies with it
int NoteCount, NoteRoom;
thread_local const void* SocketOwner;

// Caller holds NotesLock.
void Forget(SOCKET s) {
    for (int i = 0; i < NoteCount; i++) {
        if (Notes[i].socket != s) continue;
        Notes[i] = Notes[--NoteCount];
        return;
    }
}

// Caller holds NotesLock. A number handed out again means its old note is
// stale (closed behind LuaSocket's back).
void Note(SOCKET s, const void* owner) {
    Forget(s);
    if (NoteCount == NoteRoom) {
        int room = NoteRoom ? NoteRoom * 2 : 32;
        void* grown = Notes ? HeapReAlloc(GetProcessHeap(), 0, Notes, room * sizeof *Notes)
                            : HeapAlloc(GetProcessHeap(), 0, room * sizeof *Notes);
        if (!grown) return;
        Notes = static_cast<NotedSocket*>(grown);
        NoteRoom = room;
    }
    Notes[NoteCount++] = {s, owner};
}

// The library's method is upvalue 1.
int SetOptionWithError(lua_State* L) {
    int n = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, n, LUA_MULTRET);
    int error = WSAGetLastError();
    int results = lua_gettop(L);
    if (results >= 2 && lua_isnil(L, 1)) {
        lua_pushfstring(L, "setsockopt failed, error %d", error);
        lua_replace(L, 2);
    }
    return results;
}

// The listening socket is noted while accept waits (method getfd gives it).
int AcceptNoted(lua_State* L) {
    LuaHostData* host = LuaHostOf(L);
    lua_getfield(L, 1, "getfd");
    lua_pushvalue(L, 1);
    lua_call(L, 1, 1);
    host->acceptsocket = static_cast<uintptr_t>(lua_tonumber(L, -1));
    lua_pop(L, 1);
    // A plug-in told to stop stops here instead of waiting in accept until
    // it is terminated.
    LuaStopNowIfAsked(L);
    int n = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, n, LUA_MULTRET);
    host->acceptsocket = 0;
    return lua_gettop(L);
}

void WrapMethod(lua_State* L, const char* className, const char* method, lua_CFunction wrapper) {
    luaL_getmetatable(L, className);
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "__index");
        if (lua_istable(L, -1)) {
            lua_getfield(L, -1, method);
            if (lua_isfunction(L, -1)) {
                lua_pushcclosure(L, wrapper, 1);
                lua_setfield(L, -2, method);
            } else {
                lua_pop(L, 1);
            }
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

int OpenSocketCore(lua_State* L) {
    luaopen_socket_core(L);
    int core = lua_gettop(L);
    // Plug-ins written for the older library expect IPv4 sockets made at once.
    lua_getfield(L, core, "tcp4");
    if (lua_isfunction(L, -1)) lua_setfield(L, core, "tcp"); else lua_pop(L, 1);
    lua_getfield(L, core, "udp4");
    if (lua_isfunction(L, -1)) lua_setfield(L, core, "udp"); else lua_pop(L, 1);
    static const char* const Classes[] = {"tcp{master}", "tcp{client}", "tcp{server}", "udp{connected}",
                                          "udp{unconnected}"};
    for (const char* c : Classes) WrapMethod(L, c, "setoption", SetOptionWithError);
    WrapMethod(L, "tcp{server}", "accept", AcceptNoted);
    lua_pushvalue(L, core);
    lua_setglobal(L, "socket");
    lua_settop(L, core);
    return 1;
}

int OpenMimeCore(lua_State* L) {
    luaopen_mime_core(L);
    lua_pushvalue(L, -1);
    lua_setglobal(L, "mime");
    return 1;
}

}  // namespace

void PreloadSocketModules(lua_State* L, int preloadIndex) {
    lua_pushcfunction(L, OpenMimeCore);
    lua_setfield(L, preloadIndex, "mime.core");
    lua_pushcfunction(L, OpenSocketCore);
    lua_setfield(L, preloadIndex, "socket.core");
}

void OpenLfsLibrary(lua_State* L) {
    lua_pushcfunction(L, luaopen_lfs);
    lua_call(L, 0, 1);
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "loaded");
    lua_pushvalue(L, -3);
    lua_setfield(L, -2, "lfs");
    lua_pop(L, 3);
}

int __wrap_socket_create(SOCKET* ps, int domain, int type, int protocol) {
    if (!SocketOwner) return __real_socket_create(ps, domain, type, protocol);
    // Made and noted in one step: a kill can't fall between the two.
    AcquireSRWLockExclusive(&NotesLock);
    int result = __real_socket_create(ps, domain, type, protocol);
    if (result == SocketDone) Note(*ps, SocketOwner);
    ReleaseSRWLockExclusive(&NotesLock);
    return result;
}

int __wrap_socket_accept(SOCKET* ps, SOCKET* pa, sockaddr* addr, int* length, void* timeout) {
    int result = __real_socket_accept(ps, pa, addr, length, timeout);
    if (result == SocketDone && SocketOwner) {
        AcquireSRWLockExclusive(&NotesLock);
        Note(*pa, SocketOwner);
        ReleaseSRWLockExclusive(&NotesLock);
    }
    return result;
}

void __wrap_socket_destroy(SOCKET* ps) {
    // Forgotten while still open, so the number can't meanwhile go to
    // another socket whose note this would drop.
    if (*ps != INVALID_SOCKET) {
        AcquireSRWLockExclusive(&NotesLock);
        Forget(*ps);
        ReleaseSRWLockExclusive(&NotesLock);
    }
    __real_socket_destroy(ps);
}

void NoteSocketsOf(const void* owner) { SocketOwner = owner; }

void CloseOwnedSockets(const void* owner) {
    if (!owner) return;
    AcquireSRWLockExclusive(&NotesLock);
    for (int i = 0; i < NoteCount;) {
        if (Notes[i].owner != owner) {
            i++;
            continue;
        }
        SOCKET s = Notes[i].socket;
        Notes[i] = Notes[--NoteCount];
        // A script's linger time would hold the closer (perhaps the program's
        // stop) for as long: the close goes on in the background instead.
        linger off{};
        setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&off), sizeof off);
        u_long blocking = 0;
        ioctlsocket(s, FIONBIO, &blocking);
        closesocket(s);
    }
    ReleaseSRWLockExclusive(&NotesLock);
}

void HoldSocketNotes() { AcquireSRWLockExclusive(&NotesLock); }
void ReleaseSocketNotes() { ReleaseSRWLockExclusive(&NotesLock); }
