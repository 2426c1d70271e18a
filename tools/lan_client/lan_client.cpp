#include "lan_client.h"

#include <ws2tcpip.h>

#include <cstring>

namespace {

uint32_t Get32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void Add32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; i++) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void AddBytes(std::vector<uint8_t>& v, const void* data, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (n) v.insert(v.end(), p, p + n);
}

void Mirror(LanClientConn& c, const LcBlock& b) {
    for (const LcRecord& r : b.records) {
        if (r.type == 0xED) continue;
        if (r.offset < 0x10000) {
            size_t n = r.data.size();
            if (r.offset + n > 0x10000) n = 0x10000 - r.offset;
            if (n) memcpy(c.mirror.data() + r.offset, r.data.data(), n);
        } else {
            c.beyond[r.offset] = r.data;
        }
    }
}

void TakeBlock(LanClientConn& c, const uint8_t* data, size_t size) {
    LcBlock b;
    if (!LcParseBlock(data, size, b)) {
        c.badBlocks++;
        return;
    }
    Mirror(c, b);
    c.blocks.push_back(std::move(b));
}

}  // namespace

uint16_t LcSum(const uint8_t* data, size_t size) {
    unsigned sum = 0;
    for (size_t i = 0; i < size; i++) sum = (sum + data[i]) & 0xFFFF;
    return static_cast<uint16_t>(sum);
}

bool LcUnpack(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
    out.clear();
    for (size_t i = 0; i < size;) {
        if (data[i] != 0xAA) {
            out.push_back(data[i++]);
            continue;
        }
        if (i + 2 >= size) return false;
        out.insert(out.end(), size_t(data[i + 2]) + 1, data[i + 1]);
        i += 3;
    }
    return true;
}

bool LcParseBlock(const uint8_t* block, size_t size, LcBlock& out) {
    if (size < 11) return false;
    uint32_t recordBytes = Get32(block);
    if (size_t(recordBytes) + 11 != size) return false;
    if (LcSum(block + 11, recordBytes) != Get16(block + 8)) return false;
    out.time = Get32(block + 4);
    out.used = block[10];
    out.length = static_cast<uint32_t>(size);
    const uint8_t* p = block + 11;
    size_t left = recordBytes;
    while (left >= 4) {
        LcRecord r;
        uint8_t marker = p[3];
        size_t header, dataSize;
        if (marker == 0xFE || marker == 0xFC) {
            if (left < 6) return false;
            r.compact = true;
            r.type = marker == 0xFE ? 1 : 3;
            r.offset = Get32(p) & 0xFFFFFF;
            dataSize = Get16(p + 4);
            header = 6;
        } else {
            if (left < 16) return false;
            r.type = Get32(p);
            r.offset = Get32(p + 4);
            dataSize = Get32(p + 8);
            header = 16;
            if (r.type != 1 && r.type != 3 && r.type != 0xED) return false;
        }
        if (dataSize > left - header) return false;
        r.wireSize = static_cast<uint32_t>(dataSize);
        if (r.type == 3) {
            if (!LcUnpack(p + header, dataSize, r.data)) return false;
        } else {
            r.data.assign(p + header, p + header + dataSize);
        }
        out.records.push_back(std::move(r));
        p += header + dataSize;
        left -= header + dataSize;
    }
    return left == 0;
}

std::vector<uint8_t> LcWrapBlock(const std::vector<uint8_t>& records, uint32_t time) {
    std::vector<uint8_t> b;
    Add32(b, static_cast<uint32_t>(records.size()));
    Add32(b, time);
    uint16_t sum = LcSum(records.data(), records.size());
    b.push_back(static_cast<uint8_t>(sum));
    b.push_back(static_cast<uint8_t>(sum >> 8));
    b.push_back(0);
    AddBytes(b, records.data(), records.size());
    return b;
}

void LcPutRead(std::vector<uint8_t>& r, uint32_t type, uint32_t offset, uint32_t size) {
    Add32(r, type);
    Add32(r, offset);
    Add32(r, size);
    Add32(r, 0);
    if ((type & 0x3FFFFFFF) == 1) r.insert(r.end(), size, 0);
}

void LcPutWrite(std::vector<uint8_t>& r, uint32_t offset, const void* data, uint32_t size) {
    Add32(r, 2);
    Add32(r, offset);
    Add32(r, size);
    AddBytes(r, data, size);
}

void LcPutIdentity(std::vector<uint8_t>& r, const char* name, uint8_t caps, uint16_t version) {
    std::vector<uint8_t> body(name, name + strlen(name));
    body.push_back(0);
    body.push_back(caps);
    body.push_back(0);
    body.push_back(static_cast<uint8_t>(version));
    body.push_back(static_cast<uint8_t>(version >> 8));
    body.push_back(0);
    Add32(r, 0x1002);
    Add32(r, static_cast<uint32_t>(body.size()));
    AddBytes(r, body.data(), body.size());
}

// Extra data and special requests share one layout: type, word, size, 0, data.
void PutWithData(std::vector<uint8_t>& r, uint32_t type, uint32_t word, const void* data, uint32_t size) {
    Add32(r, type);
    Add32(r, word);
    Add32(r, size);
    Add32(r, 0);
    AddBytes(r, data, size);
}

void LcPutExtra(std::vector<uint8_t>& r, uint32_t channel, const void* data, uint32_t size) {
    PutWithData(r, 0xED, channel, data, size);
}

void LcPutSpecial(std::vector<uint8_t>& r, uint32_t word, const void* data, uint32_t size) {
    PutWithData(r, 0xABAC, word, data, size);
}

bool LcStartup() {
    static bool started;
    if (started) return true;
    WSADATA d;
    started = WSAStartup(MAKEWORD(2, 2), &d) == 0;
    return started;
}

bool LcConnect(LanClientConn& c, uint16_t port, bool udp, const char* host) {
    if (!LcStartup()) return false;
    c.udp = udp;
    c.server.sin_family = AF_INET;
    c.server.sin_port = htons(port);
    inet_pton(AF_INET, host, &c.server.sin_addr);
    c.socket = udp ? socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP) : socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (c.socket == INVALID_SOCKET) return false;
    if (udp) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.1", &local.sin_addr);
        if (strcmp(host, "127.0.0.1") == 0) bind(c.socket, reinterpret_cast<sockaddr*>(&local), sizeof local);
        return connect(c.socket, reinterpret_cast<sockaddr*>(&c.server), sizeof c.server) == 0;
    }
    BOOL on = TRUE;
    setsockopt(c.socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    return connect(c.socket, reinterpret_cast<sockaddr*>(&c.server), sizeof c.server) == 0;
}

void LcClose(LanClientConn& c) {
    if (c.socket != INVALID_SOCKET) closesocket(c.socket);
    c.socket = INVALID_SOCKET;
}

bool LcSendRaw(LanClientConn& c, const void* bytes, size_t size) {
    const char* p = static_cast<const char*>(bytes);
    size_t sent = 0;
    while (sent < size) {
        int n = send(c.socket, p + sent, static_cast<int>(size - sent), 0);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
        if (c.udp) break;
    }
    return true;
}

bool LcSend(LanClientConn& c) {
    std::vector<uint8_t> b = LcWrapBlock(c.records, c.time++);
    c.records.clear();
    return LcSendRaw(c, b.data(), b.size());
}

int LcPoll(LanClientConn& c, int waitMs) {
    size_t before = c.blocks.size();
    int wait = waitMs;
    std::vector<uint8_t> buf(70000);
    for (;;) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(c.socket, &set);
        timeval tv{wait / 1000, (wait % 1000) * 1000};
        if (select(0, &set, nullptr, nullptr, &tv) <= 0) break;
        wait = 0;
        int n = recv(c.socket, reinterpret_cast<char*>(buf.data()), static_cast<int>(buf.size()), 0);
        if (n <= 0) {
            if (!c.udp) c.closed = true;
            if (n == 0 || WSAGetLastError() != WSAEMSGSIZE) break;
            continue;
        }
        c.bytesReceived += static_cast<uint64_t>(n);
        if (c.udp) {
            TakeBlock(c, buf.data(), static_cast<size_t>(n));
            continue;
        }
        c.stream.insert(c.stream.end(), buf.begin(), buf.begin() + n);
        while (c.stream.size() >= 11) {
            size_t whole = size_t(Get32(c.stream.data())) + 11;
            if (c.stream.size() < whole) break;
            TakeBlock(c, c.stream.data(), whole);
            c.stream.erase(c.stream.begin(), c.stream.begin() + static_cast<ptrdiff_t>(whole));
        }
    }
    return static_cast<int>(c.blocks.size() - before);
}

uint32_t LcMirror32(const LanClientConn& c, uint32_t offset) { return offset + 4 <= 0x10000 ? Get32(&c.mirror[offset]) : 0; }
uint16_t LcMirror16(const LanClientConn& c, uint32_t offset) { return offset + 2 <= 0x10000 ? Get16(&c.mirror[offset]) : 0; }
