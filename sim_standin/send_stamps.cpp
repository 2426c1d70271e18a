// When a changed variable left the stand-in: for a benchmark that splits a
// change's delay into the stand-in's part and the client's. A "set" from the
// control channel marks the variable; the first data message carrying it
// afterwards is stamped with the performance counter in milliseconds, the
// clock every process on this machine shares. "sentat NAME" answers it.
#include <cstdio>

#include "sim_standin/standin.h"

namespace {

struct Stamp {
    bool waiting = false;   // set, not sent yet
    double sentMs = -1;     // the first send after the last set
};
std::map<std::string, Stamp> Stamps;        // by variable key
std::vector<std::string> InMessage;         // variables of the message being built

double CounterMs() {
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) * 1000.0 / double(f.QuadPart);
}

}  // namespace

void NoteVariableSet(const std::string& name) {
    Stamp& s = Stamps[VarKey(name)];
    s.waiting = true;
    s.sentMs = -1;
}

void NoteVariableInMessage(const std::string& name) {
    if (!Stamps.empty()) InMessage.push_back(name);
}

void NoteMessageSent() {
    if (InMessage.empty()) return;
    double now = CounterMs();
    for (const std::string& name : InMessage) {
        auto it = Stamps.find(VarKey(name));
        if (it == Stamps.end() || !it->second.waiting) continue;
        it->second.waiting = false;
        it->second.sentMs = now;
    }
    InMessage.clear();
}

std::string SentAtReply(const std::string& name) {
    auto it = Stamps.find(VarKey(name));
    if (it == Stamps.end() || it->second.sentMs < 0) return "ERR not sent since set\n";
    char line[64];
    snprintf(line, sizeof line, "OK %.4f\n", it->second.sentMs);
    return line;
}
