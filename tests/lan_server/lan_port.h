// A loopback port for a LAN server of a test.
#pragma once
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdint>

#include "lan_client.h"

// A port free for TCP and UDP on loopback. The server binds its UDP socket
// with SO_REUSEADDR, which lets it share a port another server holds (and
// lose the datagrams to it): a port taken for TCP only is not enough.
inline uint16_t FreeLanPort() {
    LcStartup();
    for (int attempt = 0; attempt < 50; attempt++) {
        SOCKET t = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        int len = sizeof a;
        bind(t, reinterpret_cast<sockaddr*>(&a), sizeof a);
        getsockname(t, reinterpret_cast<sockaddr*>(&a), &len);
        SOCKET u = socket(AF_INET, SOCK_DGRAM, 0);
        bool ok = bind(u, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        closesocket(u);
        closesocket(t);
        if (ok) return ntohs(a.sin_port);
    }
    return 0;
}
