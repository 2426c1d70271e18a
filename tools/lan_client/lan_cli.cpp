// lan_client: reads and writes the offsets of a TAVRIX7 on another PC.
//   lan_client [-udp] [-port N] [-host A.B.C.D] [-name PC] [-packed|-compact]
//              read OFFSET SIZE [read ...] [write OFFSET HEXBYTES ...] [-seconds N]
// Offsets are hexadecimal. Changes of the areas are printed as they arrive.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lan_client.h"

int main(int argc, char** argv) {
    LanClientConn c;
    uint16_t port = 8002;
    bool udp = false;
    const char* host = "127.0.0.1";
    const char* name = "LANCLIENT";
    uint32_t readType = 0x1001;
    int seconds = 10;
    std::vector<uint8_t> records;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (!strcmp(a, "-udp")) udp = true;
        else if (!strcmp(a, "-port") && i + 1 < argc) port = static_cast<uint16_t>(atoi(argv[++i]));
        else if (!strcmp(a, "-host") && i + 1 < argc) host = argv[++i];
        else if (!strcmp(a, "-name") && i + 1 < argc) name = argv[++i];
        else if (!strcmp(a, "-packed")) readType = 0x3001;
        else if (!strcmp(a, "-compact")) readType = 0x7001;
        else if (!strcmp(a, "-seconds") && i + 1 < argc) seconds = atoi(argv[++i]);
        else if (!strcmp(a, "read") && i + 2 < argc) {
            uint32_t offset = static_cast<uint32_t>(strtoul(argv[i + 1], nullptr, 16));
            uint32_t size = static_cast<uint32_t>(strtoul(argv[i + 2], nullptr, 0));
            LcPutRead(records, readType, offset, size);
            i += 2;
        } else if (!strcmp(a, "write") && i + 2 < argc) {
            uint32_t offset = static_cast<uint32_t>(strtoul(argv[i + 1], nullptr, 16));
            std::vector<uint8_t> bytes;
            for (const char* h = argv[i + 2]; h[0] && h[1]; h += 2) {
                char two[3] = {h[0], h[1], 0};
                bytes.push_back(static_cast<uint8_t>(strtoul(two, nullptr, 16)));
            }
            LcPutWrite(records, offset, bytes.data(), static_cast<uint32_t>(bytes.size()));
            i += 2;
        } else {
            fprintf(stderr, "usage: lan_client [-udp] [-port N] [-host A.B.C.D] [-name PC] [-packed|-compact] "
                            "read OFFSET SIZE ... write OFFSET HEX ... [-seconds N]\n");
            return 2;
        }
    }
    if (!LcConnect(c, port, udp, host)) {
        fprintf(stderr, "cannot connect to %s:%d\n", host, port);
        return 1;
    }
    std::vector<uint8_t> identity;
    LcPutIdentity(identity, name, 0, 0x6900);
    identity.insert(identity.end(), records.begin(), records.end());
    c.records = identity;
    LcSend(c);
    DWORD end = GetTickCount() + DWORD(seconds) * 1000;
    size_t shown = 0;
    while (GetTickCount() < end) {
        LcPoll(c, 100);
        for (; shown < c.blocks.size(); shown++)
            for (const LcRecord& r : c.blocks[shown].records) {
                printf("%08X %4u:", r.offset, unsigned(r.data.size()));
                for (size_t k = 0; k < r.data.size() && k < 32; k++) printf(" %02X", r.data[k]);
                printf(r.data.size() > 32 ? " ...\n" : "\n");
            }
        fflush(stdout);
        if (c.closed) break;
    }
    LcClose(c);
    return 0;
}
