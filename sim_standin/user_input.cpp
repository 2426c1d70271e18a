// The user's own input on a simulator control ("userevent NAME [DATA]"): the
// event goes through the clients' groups in priority order as "simevent"
// does, and the simulator acts on it only when no maskable member took it.
// Either way the journal says what became of it.
#include <cstdlib>

#include "sim_standin/standin.h"

std::string RunUserEvent(const std::vector<std::string>& words) {
    if (words.empty() || words[0].empty()) return "ERR userevent needs a control\n";
    DWORD data = static_cast<DWORD>(strtol(words.size() > 1 ? words[1].c_str() : "0", nullptr, 0));
    bool masked = false;
    std::string name;
    std::string error = RaiseControlEvent(words[0], {data}, &masked, &name);
    if (name.empty()) return "ERR " + error + "\n";
    if (!masked) ApplySimEvent(name, data);
    Journal("user " + name + " data " + std::to_string(static_cast<int32_t>(data)) + (masked ? " masked" : " applied"));
    return "OK\n";
}
