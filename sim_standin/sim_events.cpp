// Control events raised on the simulator's side, as when the user works a
// cockpit control: "simevent NAME-OR-NUMBER [DATA [D2 D3 D4 D5]]". The event
// goes to every group that holds it, lowest priority number first, and stops
// at a maskable member; one data word gives the plain event (kind 4), five the
// five-word form (kind 27).
#include <algorithm>
#include <cstdlib>

#include "sim_standin/standin.h"

namespace {

std::string UpperName(std::string s) {
    for (char& ch : s) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    return s;
}

// A number names the event as the clients mapped that number.
std::string SimEventName(const std::string& nameOrNumber) {
    char* end = nullptr;
    unsigned long number = strtoul(nameOrNumber.c_str(), &end, 0);
    if (nameOrNumber.empty() || *end) return UpperName(nameOrNumber);
    for (const ClientPtr& c : Clients) {
        auto named = c->eventNames.find(static_cast<DWORD>(number));
        if (named != c->eventNames.end() && !named->second.empty()) return named->second;
    }
    return "";
}

struct Holder {
    Client* client;
    DWORD group, priority, eventId;
    bool maskable;
};

}  // namespace

std::string RaiseControlEvent(const std::string& nameOrNumber, const std::vector<DWORD>& data, bool* masked,
                              std::string* simName) {
    std::string name = SimEventName(nameOrNumber);
    if (simName) *simName = name;
    if (masked) *masked = false;
    if (name.empty()) return "no client maps " + nameOrNumber;
    std::vector<Holder> holders;
    for (const ClientPtr& cp : Clients) {
        if (cp->dead || !cp->open) continue;
        for (auto& [gid, g] : cp->groups)
            for (auto& [member, maskable] : g.members) {
                auto named = cp->eventNames.find(member);
                if (named != cp->eventNames.end() && named->second == name)
                    holders.push_back({cp.get(), gid, g.priority, member, maskable});
            }
    }
    std::stable_sort(holders.begin(), holders.end(),
                     [](const Holder& a, const Holder& b) { return a.priority < b.priority; });
    bool five = data.size() > 1;
    for (const Holder& h : holders) {
        Msg m(five ? SIMCONNECT_RECV_ID_EVENT_EX1 : SIMCONNECT_RECV_ID_EVENT);
        m.U32(h.group);
        m.U32(h.eventId);
        for (size_t i = 0; i < (five ? 5u : 1u); i++) m.U32(i < data.size() ? data[i] : 0);
        SendMessageBytes(*h.client, m.Finish());
        Journal("#" + std::to_string(h.client->number) + " <- simevent " + name + " group " + std::to_string(h.group) +
                " data " + std::to_string(data.empty() ? 0 : data[0]));
        if (h.maskable) {
            if (masked) *masked = true;
            break;
        }
    }
    return holders.empty() ? "no group holds " + name : "";
}
