// A small unzip for the update tests: "unzip -o PKG -d DIR" extracts the
// stored (uncompressed) entries of PKG below DIR. Exit 0 on success; 2 for a
// bad archive (compressed, cut, wrong CRC, a name leaving DIR) or bad arguments.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

uint32_t Crc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFF;
    for (size_t i = 0; i < n; i++) {
        c ^= p[i];
        for (int k = 0; k < 8; k++) c = (c >> 1) ^ (0xEDB88320 & (0 - (c & 1)));
    }
    return ~c;
}

uint32_t U16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

bool ReadAll(const char* path, std::vector<uint8_t>& out) {
    FILE* f = fopen(path, "rb");
    if (!f) return false;
    uint8_t b[65536];
    size_t n;
    while ((n = fread(b, 1, sizeof b, f)) > 0) out.insert(out.end(), b, b + n);
    fclose(f);
    return true;
}

bool SafeName(const std::string& name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find(':') != std::string::npos) return false;
    return name.find("..") == std::string::npos;
}

bool Write(const std::string& dir, std::string name, const uint8_t* data, size_t n) {
    for (char& c : name)
        if (c == '/') c = '\\';
    for (size_t at = name.find('\\'); at != std::string::npos; at = name.find('\\', at + 1))
        CreateDirectoryA((dir + "\\" + name.substr(0, at)).c_str(), nullptr);
    if (name.back() == '\\') return true;
    FILE* f = fopen((dir + "\\" + name).c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(data, 1, n, f) == n;
    return fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 || strcmp(argv[1], "-o") || strcmp(argv[3], "-d")) return 2;
    std::vector<uint8_t> zip;
    if (!ReadAll(argv[2], zip)) return 2;
    std::string dir = argv[4];
    size_t at = 0, entries = 0;
    bool central = false;
    while (at + 4 <= zip.size()) {
        uint32_t sig = U32(&zip[at]);
        if (sig == 0x02014b50) {
            central = true;
            break;
        }
        if (sig != 0x04034b50 || at + 30 > zip.size()) return 2;
        const uint8_t* h = &zip[at];
        uint32_t flags = U16(h + 6), method = U16(h + 8), crc = U32(h + 14), csize = U32(h + 18), usize = U32(h + 22);
        uint32_t nameLength = U16(h + 26), extra = U16(h + 28);
        if (method != 0 || (flags & 8) || csize != usize) return 2;
        size_t data = at + 30 + nameLength + extra;
        if (data > zip.size() || csize > zip.size() - data) return 2;
        std::string name(reinterpret_cast<const char*>(h + 30), nameLength);
        if (!SafeName(name) || Crc32(&zip[data], csize) != crc) return 2;
        if (!Write(dir, name, &zip[data], csize)) return 2;
        entries++;
        at = data + csize;
    }
    return central && entries ? 0 : 2;
}
