// The client table, the buffer pool, the two server sockets and the receive
// path: bytes from each client are assembled into blocks and their records
// acted on.
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <initializer_list>
#include <cstring>

#include "core/addon_dlls.h"
#include "core/log.h"
#include "core/memory.h"
#include "core/timers/ticks.h"
#include "lan_server/lan_server.h"
#include "lan_server/log/lan_log.h"
#include "lan_server/server/lan_state.h"
#include "lan_server/settings/lan_settings.h"
#include "lan_server/writes/lan_client_write.h"
#include "offsets/ipc/ipc_services.h"
#include "offsets/ipc/offset_images.h"

LanClient LanClients[LanMaxClients];
int LanClientCount;
SOCKET LanTcpSocket = INVALID_SOCKET, LanUdpSocket = INVALID_SOCKET;
int LanServiceState;
uint32_t LanBytesReceived, LanSumFails, LanCountsCorrected;
uint32_t LanLastBlockTime;
LanClientStats LanNumberStats[33];

namespace {

uint8_t Pool[LanPoolBuffers][LanPoolBufferSize];
int PoolTaken[2], PoolReturned[2], PoolMost[2], PoolInUse[2];
bool KindDisabled[3];
int WinsockStarts;
uint8_t Datagram[130000];

int Side(uint8_t state) { return state == 254 ? 0 : 1; }

void ClearEntry(LanClient& c) {
    memset(&c, 0, sizeof c);
    c.socket = INVALID_SOCKET;
}

void LogRefused(uint32_t address) {
    if (!LanRefusalDue(address, GetTickCount())) return;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&address);
    LanLogF("Refused client IP=%d.%d.%d.%d (not in AllowedClients)", b[0], b[1], b[2], b[3]);
}

}  // namespace

// ---- buffer pool ---------------------------------------------------------------

uint8_t* LanTakeBuffer(uint8_t state) {
    // Receiving never takes the last four buffers: senders always find one.
    if (state == 254 && PoolInUse[0] >= LanPoolBuffers - 4) return nullptr;
    for (auto& b : Pool) {
        if (b[LanPoolBufferSize - 1]) continue;
        b[LanPoolBufferSize - 1] = state;
        memset(b, 0, 32);
        int s = Side(state);
        PoolTaken[s]++;
        if (++PoolInUse[s] > PoolMost[s]) PoolMost[s] = PoolInUse[s];
        return b;
    }
    return nullptr;
}

void LanReturnBuffer(uint8_t* buffer) {
    if (!buffer) return;
    uint8_t& state = buffer[LanPoolBufferSize - 1];
    if (!state) return;
    int s = Side(state);
    PoolReturned[s]++;
    PoolInUse[s]--;
    state = 0;
}

void LanPoolUsage(bool read, int* taken, int* returned, int* most) {
    int s = read ? 0 : 1;
    *taken = PoolTaken[s];
    *returned = PoolReturned[s];
    *most = PoolMost[s];
}

void LanResetPool() {
    for (auto& b : Pool) b[LanPoolBufferSize - 1] = 0;
    memset(PoolTaken, 0, sizeof PoolTaken);
    memset(PoolReturned, 0, sizeof PoolReturned);
    memset(PoolMost, 0, sizeof PoolMost);
    memset(PoolInUse, 0, sizeof PoolInUse);
}

// ---- entries -------------------------------------------------------------------

uint32_t LanBroadcastAddress = INADDR_BROADCAST;
uint16_t LanBroadcastPort;

bool LanEntryUsed(int index) {
    return index >= 0 && index < LanMaxClients && LanClients[index].socket != INVALID_SOCKET;
}

int AddClient(SOCKET socket, const sockaddr_in* address, int kind) {
    if (LanClientCount && socket != INVALID_SOCKET)
        for (int i = 0; i < LanClientCount; i++) {
            LanClient& c = LanClients[i];
            if (c.socket != socket) continue;
            if (address && c.peer.sin_addr.s_addr != address->sin_addr.s_addr) continue;
            if (i == 0 && kind != 2) continue;
            c.alive = 255;
            return i;
        }
    int index = -1;
    for (int i = 0; i < LanMaxClients && index < 0; i++)
        if (LanClients[i].socket == INVALID_SOCKET) index = i;
    if (index < 0) return -1;
    LanClient& c = LanClients[index];
    ClearEntry(c);
    c.socket = socket;
    c.kind = kind;
    if (index == 0) {
        c.peer.sin_family = AF_INET;
        c.peer.sin_port = htons(LanBroadcastPort ? LanBroadcastPort : LanOptions.port);
        c.peer.sin_addr.s_addr = LanBroadcastAddress;
    } else if (address) {
        c.peer = *address;
    }
    c.alive = 255;
    if (index + 1 > LanClientCount) LanClientCount = index + 1;
    if (index) LanRefreshTitle();
    return index;
}

void FreeClientReadAreas(int index) {
    LanClient& c = LanClients[index];
    for (LanReadArea* a = c.areas; a;) {
        LanReadArea* next = a->next;
        MyFree(static_cast<void*>(a));
        LanRecordsInUse--;
        a = next;
    }
    c.areas = nullptr;
    c.areaCount = 0;
    c.nextArea = 0;
    c.caps = 0;
    c.noBroadcast = false;
    c.noticeCount = 0;
    c.number = 0;
}

void RemoveClient(int index) {
    if (!LanEntryUsed(index)) return;
    LanClient& c = LanClients[index];
    if (c.kind != 2 && index != 0) {
        shutdown(c.socket, SD_BOTH);
        closesocket(c.socket);
    }
    FreeClientReadAreas(index);
    LanReturnBuffer(c.rxBuffer);
    delete[] c.txRest;
    ClearEntry(c);
    LanRefreshTitle();
}

int CloseAllClients() {
    for (int i = 0; i < LanMaxClients; i++)
        if (LanEntryUsed(i)) RemoveClient(i);
    LanClientCount = 0;
    return -1;
}

// ---- server sockets ------------------------------------------------------------

int OpenServerSocket(HWND window, int startWinsock, int kind) {
    if (KindDisabled[kind]) return 0;
    CloseAllClients();
    LanRefreshTitle();
    if (startWinsock) {
        WSADATA data;
        int rc = WSAStartup(MAKEWORD(1, 1), &data);
        if (rc == 0) WinsockStarts++;
        if (rc != 0 || data.wVersion != MAKEWORD(1, 1)) {
            LanError("Failed to match Windows Sockets!%s [Error=%d]", rc ? "" : " Version required not supported",
                     rc ? rc : WSAVERNOTSUPPORTED, true, true, false, -1);
            return 0;
        }
    }
    bool udp = kind == 2;
    SOCKET s = udp ? socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP) : socket(AF_INET, SOCK_STREAM, 0);
    if (s == INVALID_SOCKET) {
        int e = WSAGetLastError();
        if (!(udp && e == WSAEAFNOSUPPORT))
            LanError(udp ? "UDP/IP socket() failed%s [Error=%d]" : "TCP/IP socket() failed%s [Error=%d]", "", e, true,
                     false, false, -1);
        if (e >= 10043 && e <= 10047 && !KindDisabled[0] && !KindDisabled[1] && !KindDisabled[2])
            KindDisabled[kind] = true;
        return 0;
    }
    static int InitLogs;
    if (LanOptions.logDebug || (LanOptions.logValue >= 3 && InitLogs < 2 && !LanZeroReceptionRestart)) {
        InitLogs++;
        LanLogF(udp ? "Initialising UDP/IP server" : "Initialising TCP/IP server");
        if (LanOptions.logDebug) LanLogF("Serving socket obtained okay");
    }
    BOOL on = TRUE;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof on);
    if (udp) {
        linger l{1, 0};
        setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l);
    } else {
        setsockopt(s, SOL_SOCKET, SO_DONTLINGER, reinterpret_cast<const char*>(&on), sizeof on);
    }
    int bufferSize = LanBufferData;
    setsockopt(s, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&bufferSize), sizeof bufferSize);
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bufferSize), sizeof bufferSize);
    if (udp && LanOptions.broadcastMode) setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof on);
    if (!udp && !LanOptions.tcpCoalesce) setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(LanOptions.port);
    local.sin_addr.s_addr = INADDR_ANY;
    if (bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) == SOCKET_ERROR) {
        LanError("Server bind() failed%s [Error=%d]", "", WSAGetLastError(), true, false, false, -1);
        closesocket(s);
        return 0;
    }
    if (LanOptions.logDebug) LanLogF("Socket bound to address+port okay");
    int rc;
    if (udp) {
        rc = WSAAsyncSelect(s, window, WM_LAN_READ, FD_READ | FD_CLOSE);
        LanUdpSocket = s;
    } else {
        int attempt = 0;
        while (listen(s, SOMAXCONN) == SOCKET_ERROR) {
            if (++attempt >= 5) {
                LanError("Server listen() failed all attempts%s [Error=%d]", "", WSAGetLastError(), true, false, false, -1);
                closesocket(s);
                return 0;
            }
            if (LanOptions.logDebug) LanLogF("listen failed: retrying now ...");
            Sleep(200);
        }
        if (LanOptions.logDebug) LanLogF("Listening on socket now ...");
        rc = WSAAsyncSelect(s, window, WM_LAN_ACCEPT, FD_ACCEPT | FD_CLOSE);
        LanTcpSocket = s;
        if (rc == 0 && LanOptions.logDebug) LanLogF("Set to receive Accept message upon connection");
    }
    if (rc == SOCKET_ERROR) {
        LanError("Error on server WSAAsyncSelect()%s [Error=%d]", "", WSAGetLastError(), true, false, false, -1);
        closesocket(s);
        (udp ? LanUdpSocket : LanTcpSocket) = INVALID_SOCKET;
        return 0;
    }
    PokeOffset<uint16_t>(0x333C, 1);
    PokeOffset<uint16_t>(0x3322, 0x7076);
    return 1;
}

void CloseServerSockets() {
    for (SOCKET* s : {&LanTcpSocket, &LanUdpSocket})
        if (*s != INVALID_SOCKET) {
            if (LanWindowHandle) WSAAsyncSelect(*s, LanWindowHandle, 0, 0);
            closesocket(*s);
            *s = INVALID_SOCKET;
        }
    CloseAllClients();
}

void LanEndWinsock() {
    while (WinsockStarts > 0) {
        WSACleanup();
        WinsockStarts--;
    }
}

void ReestablishService() {
    CloseServerSockets();
    LanServiceState = 0;
    if (!LanServicePaused()) {
        if (LanOptions.logDebug) LanLogF("Re-establishing service after Accept error");
        // Serving (and so "waiting for clients") only once both sockets are open.
        bool any = false;
        for (int kind : {0, 2})
            if (OpenServerSocket(LanWindowHandle, 1, kind)) any = true;
        if (any) {
            LanServiceState |= 1;
            LanZeroReceptionTime = 0;
        }
    }
    LanRefreshTitle();
}

// ---- accept --------------------------------------------------------------------

void OnLanAccept(HWND window, WPARAM wParam, LPARAM lParam) {
    SOCKET socket = static_cast<SOCKET>(wParam);
    int error = WSAGETSELECTERROR(lParam), event = WSAGETSELECTEVENT(lParam);
    if (event == FD_CLOSE) {
        for (int i = 1; i < LanClientCount; i++)
            if (LanClients[i].socket == socket) {
                char t[64];
                snprintf(t, sizeof t, " (Socket=%lld]", static_cast<long long>(socket));
                LanError("Received CLOSE msg during ACCEPT%s", t, 0, false, false, true, i);
                RemoveClient(i);
            }
        return;
    }
    if (error) {
        LanError("Error on accept msg%s [Error=%d]", "", error, true, false, false, -1);
        ReestablishService();
        return;
    }
    if (event != FD_ACCEPT) {
        LanLogF("Unknown return on accept msg [Event=%d]", event);
        return;
    }
    sockaddr_in peer{};
    int length = sizeof peer;
    SOCKET s = accept(LanTcpSocket, reinterpret_cast<sockaddr*>(&peer), &length);
    if (s == INVALID_SOCKET) {
        int e = WSAGetLastError();
        // A peer that went away before it was accepted ends only its own connection.
        if (e == WSAEWOULDBLOCK || e == WSAECONNRESET || e == WSAECONNABORTED || e == WSAENOTCONN) return;
        LanError("Accept() failed!%s [Error=%d]", "", e, true, false, false, -1);
        ReestablishService();
        return;
    }
    if (!LanPeerAllowed(peer.sin_addr.s_addr)) {
        LogRefused(peer.sin_addr.s_addr);
        closesocket(s);
        return;
    }
    if (LanClientCount == 0) AddClient(LanUdpSocket, nullptr, 2);
    int index = AddClient(s, nullptr, peer.sin_family == AF_IPX ? 1 : 0);
    if (index < 0) {
        if (LanLogLevelAbove(2)) LanLogF("No room for incoming connection -- table is full!");
        closesocket(s);
        return;
    }
    if (LanLogLevelAbove(2)) LanClientLogF(index, "Incoming connection Accepted ok");
    if (WSAAsyncSelect(s, window, WM_LAN_READ, FD_READ | FD_CLOSE) == SOCKET_ERROR) {
        LanError("AsyncSelect() failed!%s [Error=%d]", "", WSAGetLastError(), true, false, false, -1);
        ReestablishService();
        return;
    }
    if (LanOptions.logDebug) LanLogF("WSA_ACCEPT: New connection established");
}

// ---- receive -------------------------------------------------------------------

void DropStalePartials() {
    uint32_t now = GetTickCount();
    for (int i = 0; i < LanClientCount; i++) {
        LanClient& c = LanClients[i];
        if (c.socket == INVALID_SOCKET || !c.partialTime || now - c.partialTime <= LanPartialMs) continue;
        if (LanOptions.logDebug)
            LanLogF("WSA_READ: %lu bytes discarded -- rest not received in 500 mSecs!", static_cast<unsigned long>(c.rxFill));
        c.rxFill = 0;
        c.partialTime = 0;
        c.lastWasPartial = true;
        LanReturnBuffer(c.rxBuffer);
        c.rxBuffer = nullptr;
    }
    // TCP clients whose bytes waited for a buffer are read again now.
    for (int i = 1; i < LanClientCount; i++) {
        LanClient& c = LanClients[i];
        if (c.socket == INVALID_SOCKET || !c.readWaiting) continue;
        c.readWaiting = false;
        PostMessageA(LanWindowHandle, WM_LAN_READ, c.socket, FD_READ);
    }
}

namespace {

int FindTcpEntry(SOCKET s) {
    for (int i = 1; i < LanClientCount; i++)
        if (LanClients[i].socket == s && LanClients[i].kind != 2) return i;
    return -1;
}

// Bytes of the buffer that form complete blocks, or all of it when the first
// block's size can never fit.
bool BlockReady(const LanClient& c) {
    if (c.rxFill < LanHeaderSize) return false;
    uint64_t size = LanGet32(c.rxBuffer);
    return size > LanBufferData - LanHeaderSize || c.rxFill >= size + LanHeaderSize;
}

}  // namespace

void OnLanRead(HWND window, WPARAM wParam, LPARAM lParam) {
    if (LanStopping) return;
    if (LanNetworkThread) Sleep(1);
    UpdateTickOffsets();
    PostMessageA(window, WM_MYTIMER2, 0, 0);
    SOCKET socket = static_cast<SOCKET>(wParam);
    int error = WSAGETSELECTERROR(lParam), event = WSAGETSELECTEVENT(lParam);
    if (error && (LanLogLevelAbove(2) || error != WSAECONNRESET))
        LanError("Error on read msg%s [Error=%d]", "", error, true, false, false, -1);
    if (event == FD_CLOSE) {
        int i = FindTcpEntry(socket);
        if (i >= 0) {
            char t[64];
            snprintf(t, sizeof t, " (Socket=%lld]", static_cast<long long>(socket));
            if (LanLogLevelAbove(2)) LanClientLogF(i, "Received FD_CLOSE msg%s", t);
            RemoveClient(i);
        }
        return;
    }
    if (error) {
        // FD_READ is posted again only after a recvfrom: an error here (a
        // refused earlier sendto comes back as WSAECONNRESET) must not leave
        // the UDP socket deaf for good. What is waiting is dropped.
        if (socket == LanUdpSocket && socket != INVALID_SOCKET)
            recvfrom(socket, reinterpret_cast<char*>(Datagram), sizeof Datagram, 0, nullptr, nullptr);
        return;
    }
    if (event != FD_READ) {
        LanLogF("Unknown return on read msg [Event=%d]", event);
        return;
    }
    int index = -1;
    uint32_t datagramSize = 0;
    bool udp = socket == LanUdpSocket && socket != INVALID_SOCKET;
    if (udp) {
        sockaddr_in from{};
        int fromLength = sizeof from;
        int n = recvfrom(socket, reinterpret_cast<char*>(Datagram), sizeof Datagram, 0,
                         reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n == SOCKET_ERROR) {
            int e = WSAGetLastError();
            // A datagram larger than the scratch buffer is cut; any other error drops it.
            if (e != WSAEMSGSIZE) return;
            n = sizeof Datagram;
        }
        if (!from.sin_addr.s_addr || (n >= int(LanHeaderSize) && Datagram[10] >= 128)) return;
        if (!LanPeerAllowed(from.sin_addr.s_addr)) {
            LogRefused(from.sin_addr.s_addr);
            return;
        }
        for (int i = 1; i < LanClientCount && index < 0; i++)
            if (LanClients[i].socket == socket && LanClients[i].kind == 2 &&
                LanClients[i].peer.sin_addr.s_addr == from.sin_addr.s_addr)
                index = i;
        if (index < 0) {
            if (LanClientCount == 0) AddClient(LanUdpSocket, nullptr, 2);
            index = AddClient(socket, &from, 2);
            if (index == 0) {   // the broadcast entry is never a sender's
                RemoveClient(0);
                index = -1;
            }
            if (index < 0) {
                char t[48];
                snprintf(t, sizeof t, " [Skt=%lld]", static_cast<long long>(socket));
                LanLogF("Receive from new client but tables are full!%s", t);
                return;
            }
        }
        datagramSize = static_cast<uint32_t>(n);
    } else {
        index = FindTcpEntry(socket);
        if (index < 0) {
            if (LanLogLevelAbove(2)) LanLogF("Incoming read on unknown socket -- Ignored!");
            return;
        }
    }
    LanClient& c = LanClients[index];
    uint32_t now = GetTickCount();
    if (c.partialTime && now - c.partialTime > LanPartialMs) {
        if (LanOptions.logDebug)
            LanLogF("WSA_READ: %lu bytes discarded -- rest not received in 500 mSecs!", static_cast<unsigned long>(c.rxFill));
        c.rxFill = 0;
        c.partialTime = 0;
        c.lastWasPartial = true;
    }
    if (!c.rxBuffer) {
        c.rxBuffer = LanTakeBuffer(254);
        if (!c.rxBuffer) {
            if (LanLogLevelAbove(2)) LanLogF("Incoming read: no buffer available!");
            c.readWaiting = !udp;
            return;
        }
    }
    if (LanOptions.logDebug) LanLogF("WSA_READ: FD_READ request");
    if (c.rxFill >= LanBufferData) {
        c.readWaiting = !udp;
        return;
    }
    int got;
    if (udp) {
        uint32_t room = LanBufferData - c.rxFill;
        got = static_cast<int>(datagramSize < room ? datagramSize : room);
        memcpy(c.rxBuffer + c.rxFill, Datagram, got);
    } else {
        got = recv(socket, reinterpret_cast<char*>(c.rxBuffer + c.rxFill), static_cast<int>(LanBufferData - c.rxFill), 0);
        if (got == SOCKET_ERROR) {
            int e = WSAGetLastError();
            if (e == WSAEWOULDBLOCK) {
                if (!c.rxFill) {
                    LanReturnBuffer(c.rxBuffer);
                    c.rxBuffer = nullptr;
                }
                return;
            }
            char t[48] = "";
            if (LanOptions.logDebug) LanError("WSA_READ: recv failed!%s [Error=%d]", t, e, true, false, true, index);
            c.rxFill = 0;
            c.partialTime = 0;
            LanReturnBuffer(c.rxBuffer);
            c.rxBuffer = nullptr;
            if (e == WSAECONNRESET || e == WSAECONNABORTED) {
                if (!LanOptions.logDebug) LanError("recvfrom failed: closing client!%s [Error=%d]", t, e, true, false, true, index);
                RemoveClient(index);
            }
            return;
        }
        if (got == 0) {   // the close event follows
            if (!c.rxFill) {
                LanReturnBuffer(c.rxBuffer);
                c.rxBuffer = nullptr;
            }
            return;
        }
    }
    c.rxFill += static_cast<uint32_t>(got);
    c.sendFailed = false;
    if (!BlockReady(c)) {
        if (LanOptions.logDebug)
            LanLogF("WSA_READ: Received total %d bytes, need >= %d, waiting for more", int(c.rxFill),
                    int(c.rxFill >= LanHeaderSize ? LanGet32(c.rxBuffer) + LanHeaderSize : LanHeaderSize));
        if (!c.partialTime) c.partialTime = now ? now : 1;
        return;
    }
    if (LanOptions.logDebug || (LanLogBit(LanLogRxData) && LanGet32(c.rxBuffer) == 0))
        LanLogF("WSA_READ: Block ready! Data received: %lu bytes, ulSize=%d", static_cast<unsigned long>(c.rxFill),
                int(LanGet32(c.rxBuffer)));
    LanLastBlockTime = now;
    LanBytesReceived += c.rxFill;
    if (c.number >= 1 && c.number <= 32) {
        LanNumberStats[c.number].frames++;
        LanNumberStats[c.number].bytes += c.rxFill;
    }
    if (LanOptions.showCounts) LanRefreshTitle();
    c.alive = 255;
    uint32_t fill = c.rxFill;
    uint32_t used = 0;
    ProcessLanBlock(window, c.rxBuffer, fill, index);
    // The entry may have gone while its records were acted on.
    if (!LanEntryUsed(index) || LanClients[index].rxBuffer != c.rxBuffer) return;
    used = c.rxFill;   // ProcessLanBlock leaves here what it kept
    c.lastWasPartial = false;
    if (used && !udp) {
        c.partialTime = now ? now : 1;
    } else {
        c.rxFill = 0;
        c.partialTime = 0;
        LanReturnBuffer(c.rxBuffer);
        c.rxBuffer = nullptr;
    }
}
