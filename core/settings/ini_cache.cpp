#include "core/settings/ini_cache.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/log.h"
#include "core/memory.h"

CRITICAL_SECTION IniCacheLock;

namespace {

unsigned WriteFailures;   // failed section writes since start

struct SectionCache {
    char buffer[IniCacheSize];
    int32_t used;           // bytes in use including the final NUL
    char lastFile[MAX_PATH];
    char lastSection[MAX_PATH];
    bool edited;            // differs from the file's copy of the section
};

SectionCache Cache;

// Keys of other sections go to the file one by one, and every profile call is
// a whole read of the file (and a changed key a whole write). A key whose
// value is the one last written, in a file that nobody has changed since, is
// left alone: the file's text is the same either way.
struct FileStamp {
    FILETIME written;
    DWORD sizeHigh, sizeLow;
};

struct KnownKey {
    char section[64];
    char key[64];
    char value[128];
    bool absent;
};

struct KnownKeys {
    char file[MAX_PATH];
    FileStamp stamp;        // the file as it was after our last write
    KnownKey keys[96];
    int count;
};

KnownKeys Known;

FileStamp StampOf(const char* file) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    FileStamp s{};
    if (GetFileAttributesExA(file, GetFileExInfoStandard, &data))
        s = {data.ftLastWriteTime, data.nFileSizeHigh, data.nFileSizeLow};
    return s;
}

bool SameStamp(const FileStamp& a, const FileStamp& b) {
    return a.written.dwLowDateTime == b.written.dwLowDateTime &&
           a.written.dwHighDateTime == b.written.dwHighDateTime && a.sizeHigh == b.sizeHigh &&
           a.sizeLow == b.sizeLow && (a.sizeLow || a.sizeHigh || a.written.dwLowDateTime);
}

// True when the known keys still describe the file: only our own writes have
// changed it since they were noted.
bool KnownStillTrue(const char* file) {
    return Known.count && strcmp(Known.file, file) == 0 && SameStamp(Known.stamp, StampOf(file));
}

// After one of our writes: the stamp moves on with it when the known keys were
// still true before, else they are forgotten.
void NoteOwnWrite(const char* file, bool knownBefore) {
    if (!knownBefore || strlen(file) >= sizeof Known.file) {
        Known.count = 0;
        if (strlen(file) >= sizeof Known.file) return;
        snprintf(Known.file, sizeof Known.file, "%s", file);
    }
    Known.stamp = StampOf(file);
}

KnownKey* FindKnown(const char* section, const char* key) {
    for (int i = 0; i < Known.count; i++)
        if (_stricmp(Known.keys[i].section, section) == 0 && _stricmp(Known.keys[i].key, key) == 0)
            return &Known.keys[i];
    return nullptr;
}

void RememberKey(const char* section, const char* key, const char* value) {
    if (strlen(section) >= sizeof Known.keys[0].section || strlen(key) >= sizeof Known.keys[0].key) return;
    bool absent = value == nullptr;
    if (!absent && strlen(value) >= sizeof Known.keys[0].value) return;
    KnownKey* k = FindKnown(section, key);
    if (!k) {
        if (Known.count == int(sizeof Known.keys / sizeof Known.keys[0])) return;
        k = &Known.keys[Known.count++];
        snprintf(k->section, sizeof k->section, "%s", section);
        snprintf(k->key, sizeof k->key, "%s", key);
    }
    k->absent = absent;
    snprintf(k->value, sizeof k->value, "%s", absent ? "" : value);
}

bool NameEquals(const char* cached, const char* wanted) {
    // Names longer than the slot can never have been stored whole, so never match.
    if (strlen(wanted) >= MAX_PATH) return false;
    return strcmp(cached, wanted) == 0;
}

void CopyName(char* slot, const char* name) {
    size_t n = strlen(name);
    if (n >= MAX_PATH) {
        slot[0] = 0;  // too long to remember: the next access reloads
        return;
    }
    memcpy(slot, name, n + 1);
}

// Finds an entry by key. Returns the entry's start, or null; sets *value to its value.
char* FindKey(const char* key, char** value) {
    size_t keyLen = strlen(key);
    char* p = Cache.buffer;
    char* end = Cache.buffer + Cache.used;
    while (p < end && *p) {
        size_t entryLen = strnlen(p, end - p);
        char* eq = static_cast<char*>(memchr(p, '=', entryLen));
        if (eq) {
            char* k = eq;
            while (k > p && k[-1] == ' ') k--;
            if (static_cast<size_t>(k - p) == keyLen && _strnicmp(p, key, keyLen) == 0) {
                char* v = eq + 1;
                while (*v == ' ') v++;
                *value = v;
                return p;
            }
        }
        p += entryLen + 1;
    }
    return nullptr;
}

int EditKey(const char* key, const char* value) {
    bool absent = value == nullptr || *value == 0;
    char* oldValue = nullptr;
    char* entry = FindKey(key, &oldValue);
    if (!entry) {
        if (absent) return 1;
        size_t k = strlen(key), v = strlen(value);
        if (Cache.used + static_cast<int64_t>(k + v + 2) > IniCacheSize) return 0;
        Cache.edited = true;
        char* at = Cache.buffer + Cache.used - 1;  // over the final NUL
        memcpy(at, key, k);
        at[k] = '=';
        memcpy(at + k + 1, value, v + 1);
        at[k + v + 2] = 0;
        Cache.used += static_cast<int32_t>(k + v + 2);
        return 1;
    }
    size_t oldLen = strlen(entry) + 1;
    char* after = entry + oldLen;
    size_t tail = Cache.buffer + Cache.used - after;
    if (absent) {
        Cache.edited = true;
        memmove(entry, after, tail);
        Cache.used -= static_cast<int32_t>(oldLen);
        memset(Cache.buffer + Cache.used, 0, oldLen);
        return 1;
    }
    size_t newLen = strlen(key) + 1 + strlen(value) + 1;
    if (newLen == oldLen && strncmp(entry, key, strlen(key)) == 0 && entry[strlen(key)] == '=' &&
        strcmp(entry + strlen(key) + 1, value) == 0)
        return 1;   // the same text: nothing to store
    Cache.edited = true;
    int64_t grown = Cache.used + static_cast<int64_t>(newLen) - static_cast<int64_t>(oldLen);
    if (grown > IniCacheSize) return 0;
    std::string text = std::string(key) + "=" + value;  // value may point into the buffer
    memmove(entry + newLen, after, tail);
    memcpy(entry, text.c_str(), newLen);
    Cache.used = static_cast<int32_t>(grown);
    if (newLen < oldLen) memset(Cache.buffer + Cache.used, 0, oldLen - newLen);
    return 1;
}

}  // namespace

void InitIniCacheLock() { InitializeCriticalSection(&IniCacheLock); }
void DeleteIniCacheLock() { DeleteCriticalSection(&IniCacheLock); }

void EnterIniCacheLock() {
    while (!TryEnterCriticalSection(&IniCacheLock)) Sleep(0);
}

void LeaveIniCacheLock() { LeaveCriticalSection(&IniCacheLock); }

int32_t LoadIniSection(const char* section, const char* file) {
    if (Cache.used > 0 && NameEquals(Cache.lastSection, section) && NameEquals(Cache.lastFile, file))
        return Cache.used - 1;
    Cache.buffer[0] = 0;
    DWORD got = GetPrivateProfileSectionA(section, Cache.buffer, IniCacheSize - 2, file);
    Cache.used = static_cast<int32_t>(got) + 1;
    memset(Cache.buffer + Cache.used, 0, IniCacheSize - Cache.used);
    CopyName(Cache.lastFile, file);
    CopyName(Cache.lastSection, section);
    Cache.edited = false;
    return static_cast<int32_t>(got);
}

int32_t ReadIniKey(const char* section, const char* key, const char*, char* dest,
                   uint32_t destSize, const char* file) {
    if (!dest || destSize == 0) return 0;
    dest[0] = 0;
    int32_t copied = 0;
    EnterIniCacheLock();
    LoadIniSection(section, file);
    char* value = nullptr;
    if (key && FindKey(key, &value)) {
        size_t n = strnlen(value, destSize - 1);
        memcpy(dest, value, n);
        dest[n] = 0;
        copied = static_cast<int32_t>(n);
    }
    LeaveIniCacheLock();
    return copied;
}

int WriteIniKey(const char* section, const char* key, const char* value, const char* file) {
    EnterIniCacheLock();
    int result;
    if (key) {
        LoadIniSection(section, file);
        result = EditKey(key, value);
    } else {
        // Store what the cache holds for this section: when another section was
        // loaded since the edits, that is the file's own copy, never the other one.
        LoadIniSection(section, file);
        // Unedited, the section is the file's own: writing it again would give
        // the same text.
        if (!Cache.edited) {
            LeaveIniCacheLock();
            return 1;
        }
        bool empty = Cache.used <= 1 || Cache.buffer[0] == 0;
        bool known = KnownStillTrue(file);
        result = WritePrivateProfileSectionA(section, empty ? nullptr : Cache.buffer, file);
        NoteOwnWrite(file, known);
        if (result) Cache.edited = false;
        if (!result) {
            // The values stay live; the caller writes them again at its next save.
            WriteFailures++;
            LogF("Settings: could not write [%s] to %s (error %lu)", section, file, GetLastError());
        }
    }
    LeaveIniCacheLock();
    return result;
}

int WriteFileKey(const char* section, const char* key, const char* value, const char* file) {
    EnterIniCacheLock();
    int result = 1;
    bool known = KnownStillTrue(file);
    const KnownKey* k = known ? FindKnown(section, key) : nullptr;
    bool same = k && (value ? !k->absent && strcmp(k->value, value) == 0 : k->absent);
    if (!same) {
        result = WritePrivateProfileStringA(section, key, value, file);
        NoteOwnWrite(file, known);
        if (result) RememberKey(section, key, value);
        // The cached section may be this one: read again at its next use.
        if (NameEquals(Cache.lastSection, section)) Cache.lastSection[0] = 0;
    }
    LeaveIniCacheLock();
    return result;
}

unsigned IniWriteFailures() { return WriteFailures; }

void InvalidateIniCache() {
    EnterIniCacheLock();
    Cache.lastFile[0] = 0;
    Cache.lastSection[0] = 0;
    LeaveIniCacheLock();
}

// ---- the repair pass ----

namespace {

bool HasPrintable(const char* p, const char* end) {
    for (; p < end; p++)
        if (isgraph(static_cast<unsigned char>(*p))) return true;
    return false;
}

// Repairs the contents line by line into out (which grows as needed).
std::string RepairSettingsText(const char* text, size_t len) {
    std::string out;
    out.reserve(len + 256);
    int commentNumber = 0;
    bool sawNonHeader = false;   // a non-header line has been seen
    bool lastNonHeaderBlank = false;
    size_t pos = 0;
    while (pos < len) {
        size_t eol = pos;
        while (eol < len && text[eol] != '\n') eol++;
        size_t next = eol < len ? eol + 1 : eol;
        std::string line(text + pos, next - pos);  // with its line end
        // content without the line end
        size_t contentLen = line.size();
        if (contentLen && line[contentLen - 1] == '\n') contentLen--;
        if (contentLen && line[contentLen - 1] == '\r') contentLen--;
        std::string lineEnd = line.substr(contentLen);
        std::string content = line.substr(0, contentLen);
        pos = next;

        if (!content.empty() && content[0] == '[') {
            // Further '[' become '(' and the first ']' after such a one becomes ')'.
            bool pendingOpen = false;
            for (size_t i = 1; i < content.size(); i++) {
                if (content[i] == '[') {
                    content[i] = '(';
                    pendingOpen = true;
                } else if (content[i] == ']' && pendingOpen) {
                    content[i] = ')';
                    pendingOpen = false;
                }
            }
            size_t close = content.find(']', 1);
            const char* scanEnd = content.c_str() + (close == std::string::npos ? content.size() : close);
            bool named = HasPrintable(content.c_str() + 1, scanEnd);
            bool closed = close != std::string::npos;
            if (!named && !closed) continue;  // a lone '[': dropped with its line end
            if (named && !closed) {
                size_t last = content.size();
                while (last > 1 && !isgraph(static_cast<unsigned char>(content[last - 1]))) last--;
                content.insert(last, "]");
            }
            if (sawNonHeader && !lastNonHeaderBlank) out += "\r\n";
            out += content;
            out += lineEnd;
            // a header resets the run: the blank we just added counts as the last blank
            lastNonHeaderBlank = true;
            sawNonHeader = false;
            continue;
        }
        bool blank = !HasPrintable(content.c_str(), content.c_str() + content.size());
        if (!blank && content.find('=') == std::string::npos) {
            char prefix[24];
            snprintf(prefix, sizeof prefix, "!%d=", ++commentNumber);
            content.insert(0, prefix);
        }
        sawNonHeader = true;
        lastNonHeaderBlank = blank;
        out += content;
        out += lineEnd;
    }
    return out;
}

}  // namespace

void PruneEmptyProfileSections() {
    static const char* const EmptyNamed[] = {"Profile.", "Axes.", "Keys.", "Buttons.", "JoystickCalibration."};
    for (const char* s : EmptyNamed) WritePrivateProfileSectionA(s, nullptr, IniFilePath);

    HANDLE h = CreateFileA(IniFilePath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    InvalidateIniCache();
    DWORD size = GetFileSize(h, nullptr);
    if (size == INVALID_FILE_SIZE || size > 0x7FFF0000u) {
        CloseHandle(h);
        return;
    }
    char* block = static_cast<char*>(MyAllocMem(size + 16000));
    if (!block) {
        CloseHandle(h);
        return;
    }
    DWORD got = 0;
    ReadFile(h, block, size, &got, nullptr);
    CloseHandle(h);
    block[got] = 0;

    // Leading bytes of 0x80 and above (a byte-order mark and the like) go.
    size_t start = 0;
    while (start < got && static_cast<unsigned char>(block[start]) >= 0x80) start++;
    std::string text;
    text.reserve(got - start);
    for (size_t i = start; i < got; i++)
        if (block[i]) text += block[i];
    MyFree(block);

    std::string repaired = RepairSettingsText(text.data(), text.size());
    HANDLE w = CreateFileA(IniFilePath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (w == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(w, repaired.data(), static_cast<DWORD>(repaired.size()), &written, nullptr);
    CloseHandle(w);
}
