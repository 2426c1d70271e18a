#include "core/share_paths/share_paths.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "core/log.h"

bool SharePathUsed;

namespace {

const char SharesKey[] = "SYSTEM\\CurrentControlSet\\Services\\lanmanserver\\Shares";
const size_t NameSize = 260, DataSize = 1024, BestStart = 261;
// A network form longer than the caller's buffer would reach it cut short.
const size_t MaxResult = 255;

// The folder of a share's "Path=" text, or null. The data is a list of
// NUL-terminated texts; only the `size` bytes read are looked at, whether or
// not the list ends in its NULs.
const char* SharedFolder(char* data, DWORD size, char* folder, size_t folderSize) {
    for (DWORD at = 0; at < size;) {
        const char* text = data + at;
        size_t n = strnlen(text, size - at);
        if (n > 5 && _strnicmp(text, "PATH=", 5) == 0) {
            snprintf(folder, folderSize, "%.*s", int(n - 5), text + 5);
            return folder;
        }
        at += DWORD(n) + 1;
    }
    return nullptr;
}

bool IsBareDrive(const char* folder) {
    return folder[0] && folder[1] == ':' && folder[2] == '\\' && folder[3] == 0;
}

// The network form of `path` through this share, or false when the path is
// not inside the shared folder or the result would not fit.
bool Candidate(const char* path, const char* share, const char* folder, char* out, size_t size) {
    size_t n = strlen(folder);
    if (n == 0 || _strnicmp(path, folder, n) != 0) return false;
    bool endsInSeparator = folder[n - 1] == '\\';
    if (!IsBareDrive(folder) && !endsInSeparator && path[n] != 0 && path[n] != '\\') return false;
    int written = snprintf(out, size, "\\\\%s\\%s%s%s", ComputerName, share, endsInSeparator ? "\\" : "", path + n);
    return written > 0 && size_t(written) < size;
}

bool ExistsAs(const char* path, int wantFile) {
    DWORD a = GetFileAttributesA(path);
    if (a == INVALID_FILE_ATTRIBUTES) return false;
    bool folder = (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return wantFile ? !folder : folder;
}

}  // namespace

void MakeSharePath(char* path, int wantFile) {
    SharePathUsed = false;
    if (!path) return;
    for (char* p = path; *p; p++)
        if (*p == '/') *p = '\\';
    if (!strchr(path, ':')) return;
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, SharesKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    char best[BestStart + 1] = "";
    size_t bestLength = BestStart;
    for (DWORD index = 0;; index++) {
        char name[NameSize], data[DataSize], folder[DataSize], candidate[MaxResult + 1];
        DWORD nameSize = sizeof name, dataSize = sizeof data, type = 0;
        LONG r = RegEnumValueA(key, index, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataSize);
        if (r == ERROR_NO_MORE_ITEMS) break;
        if (r != ERROR_SUCCESS) continue;   // a value too large to read is not a share we can use
        if (dataSize > sizeof data) dataSize = sizeof data;
        if (!SharedFolder(data, dataSize, folder, sizeof folder)) continue;
        if (!Candidate(path, name, folder, candidate, sizeof candidate)) continue;
        size_t length = strlen(candidate);
        if (length < bestLength && ExistsAs(candidate, wantFile)) {
            memcpy(best, candidate, length + 1);
            bestLength = length;
        }
    }
    RegCloseKey(key);
    if (!best[0]) return;
    snprintf(path, 256, "%s", best);
    SharePathUsed = true;
}
