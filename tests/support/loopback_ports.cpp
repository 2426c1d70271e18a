#include "loopback_ports.h"

namespace {

bool SocketsStarted() {
    static WSADATA wsa;
    static bool started = WSAStartup(MAKEWORD(2, 2), &wsa) == 0;
    return started;
}

}  // namespace

bool LoopbackPortFree(u_short port, int type) {
    if (!SocketsStarted()) return false;
    SOCKET probe = socket(AF_INET, type, 0);
    if (probe == INVALID_SOCKET) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool free = bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    closesocket(probe);
    return free;
}

int FreeLoopbackPort() {
    if (!SocketsStarted()) return 0;
    SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (probe == INVALID_SOCKET) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof a;
    int port = 0;
    if (bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(probe, reinterpret_cast<sockaddr*>(&a), &length) == 0)
        port = ntohs(a.sin_port);
    closesocket(probe);
    return port;
}
