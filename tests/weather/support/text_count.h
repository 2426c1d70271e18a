// How often a text occurs in a log or in journal lines.
#pragma once
#include <string>
#include <vector>

inline size_t CountOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) n++;
    return n;
}

inline size_t CountOf(const std::vector<std::string>& lines, const std::string& what) {
    size_t n = 0;
    for (const std::string& l : lines) n += CountOf(l, what) ? 1 : 0;
    return n;
}
