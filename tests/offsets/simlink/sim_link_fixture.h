// The end-to-end tests of the simulator link: the offsets session started
// from plain settings, connected once the simulator flies.
#pragma once
#include <string>
#include <vector>

#include "tests/offsets/sim_session.h"

inline size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) n++;
    return n;
}

inline std::string Title(HWND w) {
    char text[256] = "";
    GetWindowTextA(w, text, sizeof text);
    return text;
}

inline const std::string BaseIni = SimSession::Ini("");

class SimLink : public SimSession {
protected:
    void Start(const std::string& name, const std::string& ini, const std::string& simArgs = "-window",
               const std::vector<std::string>& simFirst = {}) {
        SimSession::Start(name, BaseIni + ini, simArgs, simFirst);
    }
    void Connect() { ASSERT_NO_FATAL_FAILURE(Fly()); }
};
