// Reading GPS sends at the far end of a port: a send is what arrives before a
// quiet gap of 40 ms.
#pragma once
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

struct GpsSend {
    DWORD tick;    // when its first bytes were read: it came before this
    DWORD quiet;   // when the read began that last found nothing before it: it came after this
    bool quietKnown;   // false when its bytes were waiting at the first read
    std::string text;
};

// The longest the time from send a to send b can have been, as this reader
// saw them: a reader held up by a busy machine makes no gap look shorter.
// Max when a's start is not known.
inline DWORD LongestGap(const GpsSend& a, const GpsSend& b) { return a.quietKnown ? b.tick - a.quiet : MAXDWORD; }

// Sends that arrive within ms, or the first `enough` of them. With `fresh`,
// bytes waiting when it begins are dropped: they may be part of a send, or
// from a time the reader did not see. Bytes read together are parted where
// their first sentence begins again: each send holds its sentences in one order.
inline std::vector<GpsSend> CollectSends(HANDLE peer, DWORD ms, size_t enough = SIZE_MAX, bool fresh = false) {
    std::vector<GpsSend> sends;
    DWORD start = GetTickCount();
    std::string current;
    DWORD firstTick = 0, firstQuiet = 0, quiet = 0;
    bool quietSeen = false, firstKnown = false;
    auto finish = [&] {
        std::string opener = current.substr(0, current.find(','));
        size_t at = 0;
        while (at < current.size()) {
            size_t next = opener.size() > 1 ? current.find(opener + ",", at + 1) : std::string::npos;
            size_t length = next == std::string::npos ? next : next - at;
            sends.push_back({firstTick, firstQuiet, firstKnown, current.substr(at, length)});
            at = next;
        }
        current.clear();
    };
    while (GetTickCount() - start < ms && sends.size() < enough) {
        char buf[2048];
        DWORD n = 0;
        DWORD before = GetTickCount();
        ReadFile(peer, buf, sizeof buf, &n, nullptr);
        if (n) {
            if (fresh && !quietSeen) continue;
            if (current.empty()) {
                firstTick = GetTickCount();
                firstQuiet = quiet;
                firstKnown = quietSeen;
            }
            current.append(buf, n);
        } else {
            quiet = before;
            quietSeen = true;
            if (!current.empty()) finish();
        }
    }
    if (sends.size() > enough) sends.resize(enough);
    return sends;
}

// True when every "$" sentence ends with its "*XX" checksum and CR LF; counts them.
inline bool ChecksumsHold(const std::string& s, int* count) {
    size_t at = 0;
    *count = 0;
    while ((at = s.find('$', at)) != std::string::npos) {
        size_t star = s.find('*', at);
        if (star == std::string::npos || star + 5 > s.size()) return false;
        uint8_t sum = 0;
        for (size_t i = at + 1; i < star; i++) sum ^= static_cast<uint8_t>(s[i]);
        if (strtoul(s.substr(star + 1, 2).c_str(), nullptr, 16) != sum || s.compare(star + 3, 2, "\r\n") != 0)
            return false;
        ++*count;
        at = star;
    }
    return true;
}
