// Command-line IPC client: sends one request built from its arguments and
// prints the answer and every read.
//   ipc_client [--window CLASS] [--pid N] [--message NAME] BLOCK...
//   BLOCK: r1:OFFSET:SIZE, r4:OFFSET:SIZE (hex offset, decimal size) or
//          w:OFFSET:HEXBYTES
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ipc_client.h"

namespace {

struct Read {
    uint32_t offset, size;
    uint8_t* area;
};

bool ParseHexBytes(const char* text, std::vector<uint8_t>& bytes) {
    size_t n = strlen(text);
    if (n % 2) return false;
    for (size_t i = 0; i < n; i += 2) {
        char pair[3] = {text[i], text[i + 1], 0};
        char* end;
        bytes.push_back(static_cast<uint8_t>(strtoul(pair, &end, 16)));
        if (*end) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const char* windowClass = "FS98MAIN";
    const char* messageName = "ZoruzEzi:IPC";
    DWORD pid = 0;
    int first = 1;
    for (; first + 1 < argc && strncmp(argv[first], "--", 2) == 0; first += 2) {
        if (!strcmp(argv[first], "--window")) windowClass = argv[first + 1];
        else if (!strcmp(argv[first], "--pid")) pid = strtoul(argv[first + 1], nullptr, 10);
        else if (!strcmp(argv[first], "--message")) messageName = argv[first + 1];
    }
    HWND target = IpcFindWindow(windowClass, pid);
    if (!target) {
        fprintf(stderr, "no window of class %s\n", windowClass);
        return 2;
    }
    IpcClient c;
    if (!IpcOpen(c, target, messageName)) {
        fprintf(stderr, "cannot open the mapping\n");
        return 2;
    }
    std::vector<Read> reads;
    for (int i = first; i < argc; i++) {
        char kind[4] = "";
        unsigned offset = 0;
        char rest[2048] = "";
        if (sscanf(argv[i], "%3[rw14]:%x:%2047s", kind, &offset, rest) != 3) {
            fprintf(stderr, "bad block %s\n", argv[i]);
            return 2;
        }
        if (kind[0] == 'r') {
            uint32_t size = strtoul(rest, nullptr, 10);
            reads.push_back({offset, size, IpcAddRead(c, offset, size, kind[1] == '4' ? 4 : 1)});
        } else {
            std::vector<uint8_t> bytes;
            if (!ParseHexBytes(rest, bytes)) return 2;
            IpcAddWrite(c, offset, static_cast<uint32_t>(bytes.size()), bytes.data());
        }
    }
    LRESULT result = IpcSend(c);
    printf("result=%ld\n", static_cast<long>(result));
    for (const Read& r : reads) {
        printf("%04X:", r.offset);
        for (uint32_t i = 0; r.area && i < r.size; i++) printf("%02X", r.area[i]);
        printf("\n");
    }
    fflush(stdout);
    IpcClose(c);
    return result == 1 ? 0 : 1;
}
