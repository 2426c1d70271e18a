// The control channel ("\\.\pipe\<pipe name>.ctl"): one text command per
// line, answered by zero or more lines and a last line that starts "OK" or
// "ERR". Words are separated by blanks; a word in double quotes may hold blanks
// (\" and \\ inside). CONN is a connection number or client name (the newest
// of that name), OBJ "user" or an object id, CALL a call name such as
// "AddToDataDefinition".
//
//   ping | state | conns | texts                  status
//   commands                                      every command name, one a line
//   journal [FROM]                                "| line" each, then "OK <next FROM>"
//   set OBJ NAME NUMBER [UNIT] | sets OBJ NAME TEXT | set3 OBJ NAME A B C
//   get OBJ NAME [UNIT] | animate OBJ NAME RATE-PER-SECOND | reject NAME
//   sentat NAME                                   "OK <ms>": performance-counter time of the first
//                                                 data message carrying NAME after its last set
//   event SYSTEMEVENT [DATA] | fileevent SYSTEMEVENT PATH
//   scenario mainmenu|flying|paused|unpaused|crashed|reset|quit | scenario aircraft PATH [TITLE]
//   refuse N | withhold N                         refuse the next N opens / send no open reply
//   exception CONN CODE SENDID INDEX              inject an exception message
//   fail CALL N [CODE [INDEX]]                    next N such calls raise that exception
//   failhr CONN CALL N [HRESULT]                  next N such calls return HRESULT in the layer
//   drop CONN | quitconn CONN                     break the pipe (quitconn sends kind 3 first)
//   stall CONN | unstall CONN                     stop / resume the data messages (kinds 8, 9, 16)
//                                                 of a connection; its pipe and events go on
//   raw CONN HEXBYTES                             deliver any bytes as a received message
//   key KEYNAME down|up | menu RESULT | menuitem EVENTID
//   ai add ID TYPE LAT LON ALTFEET | ai remove ID | ai place ID DISTNM BEARING ALTFEET [TYPE] | ai list
//   ie add NAME TYPE PARAMS VALUE | ie set NAME-OR-HASH VALUE | iepage N
//   airport add IDENT REGION LAT LON ALTM | airport clear | airportpage N
//   cd create NAME SIZE | cd write NAME OFFSET HEXBYTES
//   simtext TEXT [TYPE [SECONDS]] | quit
//   simevent NAME-OR-NUMBER [DATA [D2 D3 D4 D5]]  a control event from the simulator's side
//   userevent NAME-OR-NUMBER [DATA]               the user's own input: applied unless a maskable
//                                                 group member takes it (sim_standin/user_input.cpp)
//   metar ICAO|position TEXT                      what observation requests get
//   wxreply CONN REQUEST [TEXT]                   deliver any weather observation reply
//   weathermode N                                 the user changed the weather mode
//   wasm ...                                      the WASM module (sim_standin/wasm_module.cpp)
//   msgwindow|luadisplay docked|floating|off | clientsize W H   (sim_standin/message_windows.cpp)
//   hang MS                                       the window's thread hangs MS ms (0 ends it)
#include <cstdio>
#include <cstdlib>

#include "sim_standin/standin.h"
#include "simconnect/sc_wire.h"

namespace {

// Every command the channel takes; any other first word is refused as unknown.
// A new command goes here and into the list above.
const char* const CommandNames[] = {
    "ping", "state", "conns", "texts", "commands", "journal", "set", "sets", "set3", "get", "animate", "reject",
    "sentat", "event", "fileevent", "scenario", "refuse", "withhold", "exception", "fail", "failhr", "drop",
    "quitconn", "stall", "unstall", "raw", "key", "menu", "menuitem", "ai", "ie", "iepage", "airport", "airportpage",
    "cd", "simtext", "quit", "simevent", "userevent", "metar", "wxreply", "weathermode", "wasm", "msgwindow",
    "luadisplay", "clientsize", "hang",
};

bool KnownCommand(const std::string& name) {
    for (const char* c : CommandNames)
        if (name == c) return true;
    return false;
}

struct Word {
    std::string text;
    bool quoted = false;
};

std::vector<Word> Words(const std::string& line) {
    std::vector<Word> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
        if (i >= line.size()) break;
        Word w;
        if (line[i] == '"') {
            w.quoted = true;
            for (i++; i < line.size() && line[i] != '"'; i++) {
                if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) i++;
                w.text += line[i];
            }
            i++;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t') w.text += line[i++];
        }
        out.push_back(w);
    }
    return out;
}

bool ParseNumber(const std::string& s, double& v) {
    char* end = nullptr;
    v = strtod(s.c_str(), &end);
    return !s.empty() && end && *end == 0;
}

DWORD ParseU32(const std::string& s) { return (DWORD)strtoul(s.c_str(), nullptr, 0); }

bool ParseHex(const std::string& hex, std::string& out) {
    if (hex.size() % 2) return false;
    for (size_t i = 0; i < hex.size(); i += 2) {
        char pair[3] = {hex[i], hex[i + 1], 0};
        char* end;
        long v = strtol(pair, &end, 16);
        if (*end) return false;
        out += (char)v;
    }
    return true;
}

SimObject* ObjectArg(const std::string& s) {
    return FindObject(_stricmp(s.c_str(), "user") == 0 ? UserObjectId : ParseU32(s));
}

std::string Ok(const std::string& text = "") { return text.empty() ? "OK\n" : "OK " + text + "\n"; }
std::string Err(const std::string& text) { return "ERR " + text + "\n"; }

// failhr: the rule goes to the client's layer, which acknowledges it; wait for that.
std::string FailInLayer(const std::vector<Word>& w) {
    if (w.size() < 4) return Err("usage: failhr CONN CALL COUNT [HRESULT]");
    uint32_t call = ScCallByName(w[2].text.c_str());
    if (!call) return Err("unknown call " + w[2].text);
    uint32_t rule[3] = {call, ParseU32(w[3].text), w.size() > 4 ? ParseU32(w[4].text) : (uint32_t)E_FAIL};
    ClientPtr c;
    {
        Lock lock;
        c = FindClient(w[1].text);
        if (!c) return Err("no connection " + w[1].text);
        c->ackedRules.erase(call);
        SendFrame(*c, ScFrameFailRule, rule, sizeof rule);
    }
    for (int i = 0; i < 300; i++) {
        {
            Lock lock;
            if (c->ackedRules.count(call)) return Ok();
            if (c->dead) return Err("connection gone");
        }
        Sleep(10);
    }
    return Err("no acknowledgement");
}

std::string Run(const std::vector<Word>& w) {
    const std::string cmd = w[0].text;
    auto need = [&](size_t n) { return w.size() >= n; };
    if (cmd == "ping") return Ok("pong");
    if (cmd == "metar" || cmd == "wxreply" || cmd == "weathermode") {
        std::vector<std::string> words;
        for (const Word& x : w) words.push_back(x.text);
        return WeatherCommand(words);
    }
    if (cmd == "conns") {
        std::string out;
        for (const ClientPtr& c : Clients)
            if (!c->dead) out += std::to_string(c->number) + " " + c->name + (c->open ? "" : " (opening)") + "\n";
        return out + Ok();
    }
    if (cmd == "state") return Ok(StateSummary());
    if (cmd == "texts") {
        std::string out;
        for (const std::string& t : ShownTexts()) out += t + "\n";
        return out + Ok();
    }
    if ((cmd == "set" || cmd == "sets" || cmd == "set3" || cmd == "get" || cmd == "animate") && need(3)) {
        SimObject* o = ObjectArg(w[1].text);
        if (!o) return Err("no object " + w[1].text);
        const std::string& name = w[2].text;
        if (cmd == "get") {
            Var& v = GetVar(*o, name);
            if (v.isString) return Ok("\"" + v.str + "\"");
            char buf[64];
            snprintf(buf, sizeof buf, "%.10g", GetNumber(*o, name, w.size() > 3 ? w[3].text : ""));
            return Ok(buf);
        }
        if (!need(4)) return Err("value missing");
        if (cmd == "sets") {
            SetString(*o, name, w[3].text);
            return Ok();
        }
        double v;
        if (cmd == "set3") {
            if (!need(6)) return Err("three values needed");
            Var& var = GetVar(*o, name);
            for (int i = 0; i < 3; i++) var.v3[i] = atof(w[3 + i].text.c_str());
            var.isTriple = true;
            return Ok();
        }
        if (!ParseNumber(w[3].text, v)) return Err("not a number: " + w[3].text);
        if (cmd == "animate") {
            GetVar(*o, name).rate = v;
            return Ok();
        }
        SetNumber(*o, name, v, w.size() > 4 ? w[4].text : "");
        NoteVariableSet(name);
        return Ok();
    }
    if (cmd == "sentat" && need(2)) return SentAtReply(w[1].text);
    if (cmd == "reject" && need(2)) {
        RejectVarName(w[1].text);
        return Ok();
    }
    if (cmd == "event" && need(2)) {
        EmitSystemEvent(w[1].text, need(3) ? ParseU32(w[2].text) : 0);
        return Ok();
    }
    if (cmd == "fileevent" && need(3)) {
        EmitFileEvent(w[1].text, w[2].text);
        return Ok();
    }
    if (cmd == "scenario" && need(2)) {
        std::string error;
        SetScenario(w[1].text, need(3) ? w[2].text : "", need(4) ? w[3].text : "", error);
        return error.empty() ? Ok() : Err(error);
    }
    if (cmd == "refuse" && need(2)) {
        Sim.refuseOpens = (int)ParseU32(w[1].text);
        return Ok();
    }
    if (cmd == "withhold" && need(2)) {
        Sim.withholdOpens = (int)ParseU32(w[1].text);
        return Ok();
    }
    if (cmd == "exception" && need(5)) {
        ClientPtr c = FindClient(w[1].text);
        if (!c) return Err("no connection " + w[1].text);
        SendException(*c, ParseU32(w[2].text), ParseU32(w[3].text), ParseU32(w[4].text));
        return Ok();
    }
    if (cmd == "fail" && need(3)) {
        uint32_t call = ScCallByName(w[1].text.c_str());
        if (!call) return Err("unknown call " + w[1].text);
        FailNextCalls(call, (int)ParseU32(w[2].text), need(4) ? ParseU32(w[3].text) : SIMCONNECT_EXCEPTION_ERROR,
                      need(5) ? ParseU32(w[4].text) : 1);
        return Ok();
    }
    if ((cmd == "drop" || cmd == "quitconn") && need(2)) {
        ClientPtr c = FindClient(w[1].text);
        if (!c) return Err("no connection " + w[1].text);
        if (cmd == "quitconn") {
            Msg m(SIMCONNECT_RECV_ID_QUIT);
            SendMessageBytes(*c, m.Finish());
        }
        DropClient(*c);
        return Ok();
    }
    if ((cmd == "stall" || cmd == "unstall") && need(2)) {
        ClientPtr c = FindClient(w[1].text);
        if (!c) return Err("no connection " + w[1].text);
        c->dataStalled = cmd == "stall";
        return Ok();
    }
    if (cmd == "commands") {
        std::string out;
        for (const char* c : CommandNames) out += std::string(c) + "\n";
        return out + Ok();
    }
    if (cmd == "raw" && need(3)) {
        ClientPtr c = FindClient(w[1].text);
        if (!c) return Err("no connection " + w[1].text);
        std::string bytes;
        if (!ParseHex(w[2].text, bytes)) return Err("bad hex");
        SendFrame(*c, ScFrameMessage, bytes.data(), bytes.size());
        return Ok();
    }
    if (cmd == "key" && need(3)) {
        FireKey(w[1].text, _stricmp(w[2].text.c_str(), "down") == 0);
        return Ok();
    }
    if (cmd == "menu" && need(2)) {
        AnswerMenu(ParseU32(w[1].text));
        return Ok();
    }
    if (cmd == "menuitem" && need(2)) return SelectMenuItem(ParseU32(w[1].text)) ? Ok() : Err("no such menu item");
    if (cmd == "ai") {
        std::vector<std::string> words;
        for (const Word& x : w) words.push_back(x.text);
        std::string reply;
        if (AiTrafficCommand(words, reply)) return reply;
    }
    if (cmd == "ai" && need(3)) {
        if (w[1].text == "remove") return RemoveAiObject(ParseU32(w[2].text)) ? Ok() : Err("no such object");
        if (w[1].text == "add" && need(7)) {
            DWORD id = ParseU32(w[2].text);
            if (id == UserObjectId || id == 0) return Err("id taken");
            AddAiObject(id, ParseU32(w[3].text), atof(w[4].text.c_str()), atof(w[5].text.c_str()),
                        atof(w[6].text.c_str()));
            return Ok();
        }
        return Err("usage: ai add ID TYPE LAT LON ALTFEET | ai remove ID");
    }
    if (cmd == "ie" && need(4) && w[1].text == "set")
        return SetInputEventValue(w[2].text, w[3].text) ? Ok() : Err("no such input event");
    if (cmd == "ie" && need(6) && w[1].text == "add") {
        AddInputEvent(w[2].text, ParseU32(w[3].text), w[4].text, w[5].text);
        return Ok();
    }
    if (cmd == "iepage" && need(2)) {
        Sim.inputEventPage = (int)ParseU32(w[1].text);
        return Ok();
    }
    if (cmd == "airport" && need(2) && w[1].text == "clear") {
        ClearAirports();
        return Ok();
    }
    if (cmd == "airport" && need(7) && w[1].text == "add") {
        AddAirport(w[2].text, w[3].text, atof(w[4].text.c_str()), atof(w[5].text.c_str()), atof(w[6].text.c_str()));
        return Ok();
    }
    if (cmd == "airportpage" && need(2)) {
        Sim.airportPage = (int)ParseU32(w[1].text);
        return Ok();
    }
    if (cmd == "cd" && need(4) && w[1].text == "create") {
        CreateClientDataArea(w[2].text, ParseU32(w[3].text) > 65536 ? 65536 : ParseU32(w[3].text));
        return Ok();
    }
    if (cmd == "cd" && need(5) && w[1].text == "write") {
        std::string bytes;
        if (!ParseHex(w[4].text, bytes)) return Err("bad hex");
        WriteClientDataArea(w[2].text, ParseU32(w[3].text), bytes);
        NotifyAreaWritten(w[2].text);
        return Ok();
    }
    if (cmd == "simtext" && need(2)) {
        ShowSimText(w[1].text, need(3) ? ParseU32(w[2].text) : SIMCONNECT_TEXT_TYPE_PRINT_WHITE,
                    need(4) ? (float)atof(w[3].text.c_str()) : 0.0f);
        return Ok();
    }
    if (cmd == "simevent" && need(2)) {
        std::vector<DWORD> data;
        for (size_t i = 2; i < w.size() && i < 7; i++) data.push_back(ParseU32(w[i].text));
        std::string error = RaiseControlEvent(w[1].text, data);
        return error.empty() ? Ok() : Err(error);
    }
    if (cmd == "userevent") return RunUserEvent(std::vector<std::string>{w.size() > 1 ? w[1].text : "", w.size() > 2 ? w[2].text : "0"});
    if (cmd == "msgwindow" || cmd == "luadisplay" || cmd == "clientsize") {
        std::vector<std::string> words;
        for (const Word& x : w) words.push_back(x.text);
        return RunMessageWindowCommand(words);
    }
    if (cmd == "wasm") {
        std::vector<std::string> words;
        for (const Word& x : w) words.push_back(x.text);
        return RunWasmCommand(words);
    }
    if (cmd == "hang" && need(2)) return HangWindow(ParseU32(w[1].text)) ? Ok() : Err("no window");
    if (cmd == "quit") {
        std::string error;
        SetScenario("quit", "", "", error);
        return Ok();
    }
    return Err("missing or wrong arguments: " + cmd);
}

}  // namespace

std::string RunControlCommand(const std::string& line) {
    std::vector<Word> w = Words(line);
    if (w.empty()) return Err("empty command");
    if (!KnownCommand(w[0].text)) return Err("unknown command " + w[0].text);
    if (w[0].text == "journal") {
        std::vector<std::string> lines;
        size_t from = w.size() > 1 ? strtoull(w[1].text.c_str(), nullptr, 10) : 0;
        size_t next = JournalLines(from, lines);
        std::string out;
        for (std::string& l : lines) {
            for (char& ch : l)
                if (ch == '\n' || ch == '\r') ch = ' ';
            out += "| " + l + "\n";
        }
        return out + Ok(std::to_string(next));
    }
    if (w[0].text == "failhr") return FailInLayer(w);
    Journal("control " + line.substr(0, 200));
    Lock lock;
    return Run(w);
}
