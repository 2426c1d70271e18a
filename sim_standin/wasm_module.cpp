// The in-simulator WASM module, played by the stand-in: it publishes its
// L:var and H:var lists in client data areas listed by a configuration area,
// rewrites its value areas on UpdateCDAs and in a frame where an L:var
// changed, takes sets by area and by event, counts H:var activations, and
// sets or creates an L:var from "::NAME = VALUE" calculator code (other code
// is only journalled). Area names are the module's own ("TAVRIX.LVARS.00").
//
// Control commands (control pipe, "wasm ..."):
//   wasm lvars N [PREFIX]        N L:vars PREFIX_0000.. with values 0, 1, ..
//   wasm hvars N [PREFIX]        N H:vars H:PREFIX_000..
//   wasm lvar NAME VALUE         a cockpit change (adds the L:var when new)
//   wasm get NAME | wasm hvarcount NAME
//   wasm notready SECONDS        an all-zero configuration for that long
//   wasm restart                 the module starts again (zero, then its lists)
//   wasm reload                  as the Reload event
//   wasm fault NAME|none         hostile configurations: negsize oversize oddvalues
//                                badtype longname unterminated manylvar manyhvar manyvalue
//   wasm updates [clear]         "OK NOW T1 T2 ..": the tick now and the ticks at which
//                                UpdateCDAs events arrived (kept since the last clear)
//   wasm state
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sim_standin/standin.h"
#include "wasm/client/wasm_protocol.h"

namespace {

struct Lvar {
    std::string name;
    double value = 0;
};
struct Hvar {
    std::string name;
    int count = 0;
};
struct Entry {
    std::string name;
    int32_t size, type;
};

std::vector<Lvar> Lvars;
std::vector<Hvar> Hvars;
DWORD NotReadyUntil;       // tick; 0 = ready
bool ValuesDirty;
std::string Fault = "none";
std::vector<std::string> ExtraValueAreas;   // written with the real ones
// When each UpdateCDAs event arrived, on the module's own clock: a client's
// update rate is measured from these, not from when a test got round to look.
std::vector<DWORD> UpdateTicks;
const uint32_t NamesPerArea = WapiMaxAreaSize / WapiNameRecordSize;   // 146

std::string AreaName(const char* kind, size_t i) {
    char b[32];
    snprintf(b, sizeof b, "TAVRIX.%s.%02u", kind, (unsigned)i);
    return b;
}

// Writes a name area for records [first, first + count) of names.
template <typename T>
void WriteNames(const std::string& area, const std::vector<T>& list, size_t first, size_t count, bool cutFirst) {
    std::string bytes(count * WapiNameRecordSize, '\0');
    for (size_t i = 0; i < count; i++) {
        std::string n = list[first + i].name.substr(0, WapiNameRecordSize - 1);
        memcpy(&bytes[i * WapiNameRecordSize], n.data(), n.size());
    }
    if (cutFirst && count) memset(&bytes[0], 'Z', WapiNameRecordSize);   // no terminating NUL
    CreateClientDataArea(area, bytes.size());
    WriteClientDataArea(area, 0, bytes);
}

void WriteValues() {
    for (size_t k = 0; k * WapiValuesPerArea < Lvars.size(); k++) {
        size_t first = k * WapiValuesPerArea, count = std::min<size_t>(WapiValuesPerArea, Lvars.size() - first);
        std::string bytes(count * 8, '\0');
        for (size_t i = 0; i < count; i++) memcpy(&bytes[i * 8], &Lvars[first + i].value, 8);
        std::string area = AreaName("VALUES", k);
        CreateClientDataArea(area, bytes.size());
        WriteClientDataArea(area, 0, bytes);
        NotifyAreaWritten(area);
    }
    for (const std::string& area : ExtraValueAreas) NotifyAreaWritten(area);
    ValuesDirty = false;
}

// The fault's extra or changed entries, placed by type.
void ApplyFault(std::vector<Entry>& l, std::vector<Entry>& h, std::vector<Entry>& v) {
    if (Fault == "negsize") l.insert(l.begin(), {"TAVRIX.BAD.NEG", -56, WapiLvarNames});
    else if (Fault == "oversize") l.insert(l.begin(), {"TAVRIX.BAD.BIG", (int32_t)WapiMaxAreaSize + 56, WapiLvarNames});
    else if (Fault == "oddvalues") v.push_back({"TAVRIX.BAD.ODD", 8 * 3 + 4, WapiLvarValues});
    else if (Fault == "badtype") l.insert(l.begin(), {"TAVRIX.BAD.TYPE", 56, 7});
    else if (Fault == "longname") l.insert(l.begin(), {std::string(WapiNameSize, 'N'), 56, WapiLvarNames});
    else if (Fault == "manylvar")
        while (l.size() < (size_t)WapiMaxLvarAreas + 1) l.push_back({AreaName("EXTRA", l.size()), 56, WapiLvarNames});
    else if (Fault == "manyhvar")
        while (h.size() < (size_t)WapiMaxHvarAreas + 1) h.push_back({AreaName("EXTRAH", h.size()), 56, WapiHvarNames});
    else if (Fault == "manyvalue")
        while (v.size() < (size_t)WapiMaxValueAreas + 1) v.push_back({AreaName("EXTRAV", v.size()), 8, WapiLvarValues});
    ExtraValueAreas.clear();
    for (std::vector<Entry>* list : {&l, &h, &v})
        for (const Entry& e : *list)
            if (e.name.rfind("TAVRIX.EXTRA", 0) == 0) {
                if (e.type == WapiLvarValues) ExtraValueAreas.push_back(e.name);
                CreateClientDataArea(e.name, 56);
                WriteClientDataArea(e.name, 0, e.type == WapiLvarValues ? std::string(8, '\0') : std::string("EXTRA") + std::string(51, '\0'));
            }
}

// Writes the lists and the configuration that names them.
void Publish() {
    std::string config(WapiConfigSize, '\0');
    bool ready = !NotReadyUntil || (LONG)(GetTickCount() - NotReadyUntil) >= 0;
    if (ready && (!Lvars.empty() || !Hvars.empty())) {
        NotReadyUntil = 0;
        std::vector<Entry> l, h, v;
        // The unterminated name goes into areas of another name, so that the
        // configuration changes with it.
        const char* lvarKind = Fault == "unterminated" ? "LVARSU" : "LVARS";
        for (size_t i = 0; i * NamesPerArea < Lvars.size(); i++) {
            size_t count = std::min<size_t>(NamesPerArea, Lvars.size() - i * NamesPerArea);
            WriteNames(AreaName(lvarKind, i), Lvars, i * NamesPerArea, count, Fault == "unterminated" && i == 0);
            l.push_back({AreaName(lvarKind, i), (int32_t)(count * WapiNameRecordSize), WapiLvarNames});
        }
        for (size_t i = 0; i * NamesPerArea < Hvars.size(); i++) {
            size_t count = std::min<size_t>(NamesPerArea, Hvars.size() - i * NamesPerArea);
            WriteNames(AreaName("HVARS", i), Hvars, i * NamesPerArea, count, false);
            h.push_back({AreaName("HVARS", i), (int32_t)(count * WapiNameRecordSize), WapiHvarNames});
        }
        for (size_t k = 0; k * WapiValuesPerArea < Lvars.size(); k++) {
            size_t count = std::min<size_t>(WapiValuesPerArea, Lvars.size() - k * WapiValuesPerArea);
            v.push_back({AreaName("VALUES", k), (int32_t)(count * 8), WapiLvarValues});
        }
        WriteValues();
        ApplyFault(l, h, v);
        memcpy(&config[WapiVersionOffset], WapiModuleVersion, strlen(WapiModuleVersion) + 1);
        size_t i = 0;
        for (std::vector<Entry>* list : {&l, &h, &v})
            for (const Entry& e : *list) {
                if (i >= WapiConfigEntries) break;
                memcpy(&config[WapiNamesOffset + WapiNameSize * i], e.name.data(), std::min<size_t>(e.name.size(), WapiNameSize));
                memcpy(&config[WapiSizesOffset + 4 * i], &e.size, 4);
                memcpy(&config[WapiTypesOffset + 4 * i], &e.type, 4);
                i++;
            }
    }
    CreateClientDataArea(WapiConfigName, WapiConfigSize);
    WriteClientDataArea(WapiConfigName, 0, config);
    NotifyAreaWritten(WapiConfigName);
}

int FindLvar(const std::string& name) {
    for (size_t i = 0; i < Lvars.size(); i++)
        if (_stricmp(Lvars[i].name.c_str(), name.c_str()) == 0) return (int)i;
    return -1;
}

void SetLvar(size_t index, double value, const char* how) {
    if (index >= Lvars.size()) {
        Journal(std::string("wasm ") + how + " " + std::to_string(index) + " out of range");
        return;
    }
    Lvars[index].value = value;
    ValuesDirty = true;
    char line[200];
    snprintf(line, sizeof line, "wasm %s %s = %.17g", how, Lvars[index].name.c_str(), value);
    Journal(line);
}

// "::NAME = VALUE" sets or creates an L:var; other code is only journalled.
void RunCalculatorCode(const std::string& code) {
    Journal("wasm calc \"" + code + "\"");
    if (code.rfind("::", 0) != 0) return;
    size_t eq = code.find('=');
    if (eq == std::string::npos) return;
    std::string name = code.substr(2, eq - 2);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    double value = atof(code.c_str() + eq + 1);
    int i = FindLvar(name);
    if (i >= 0) return SetLvar((size_t)i, value, "calc-set");
    Lvars.push_back({name, value});
    Journal("wasm created " + name);
    Publish();
}

std::string Reply(const std::string& text) { return "OK" + (text.empty() ? "" : " " + text) + "\n"; }

}  // namespace

void InitialiseWasmModule() {
    for (int i = 0; i < 3; i++) Lvars.push_back({"STANDIN_LVAR_" + std::to_string(i), (double)i});
    Hvars.push_back({"H:STANDIN_HVAR_0"});
    Publish();
}

bool WasmModuleEvent(const std::string& eventName, DWORD data) {
    std::string n = VarKey(eventName);
    if (n == VarKey("TAVRIX.SetLvar")) SetLvar(data & 0xFFFF, (double)(data >> 16), "event-set");
    else if (n == VarKey("TAVRIX.SetLvarS")) SetLvar(data & 0xFFFF, (double)(int16_t)(data >> 16), "event-sets");
    else if (n == VarKey("TAVRIX.SetHvar")) {
        if (data < Hvars.size()) {
            Hvars[data].count++;
            Journal("wasm hvar " + Hvars[data].name + " " + std::to_string(Hvars[data].count));
        } else {
            Journal("wasm hvar " + std::to_string(data) + " out of range");
        }
    } else if (n == VarKey("TAVRIX.UpdateCDAs")) {
        if (UpdateTicks.size() >= 100000) UpdateTicks.clear();   // a stand-in left running, never asked
        UpdateTicks.push_back(GetTickCount());
        WriteValues();
    }
    else if (n == VarKey("TAVRIX.Reload")) Publish();
    else return n == VarKey("TAVRIX.ListLvars");
    return true;
}

void WasmModuleAreaWritten(const std::string& area, const std::string& bytes) {
    if (area == VarKey(WapiSetLvarName) && bytes.size() >= WapiSetLvarSize) {
        int32_t index;
        double value;
        memcpy(&index, bytes.data(), 4);
        memcpy(&value, bytes.data() + 4, 8);
        if (index >= 0) SetLvar((size_t)index, value, "area-set");
    } else if (area == VarKey(WapiCalcCodeName)) {
        std::string code = bytes.substr(0, strnlen(bytes.c_str(), bytes.size()));
        if (code != "1") RunCalculatorCode(code);
    }
}

void WasmModuleTick() {
    if (NotReadyUntil && (LONG)(GetTickCount() - NotReadyUntil) >= 0) Publish();
    if (ValuesDirty) WriteValues();
}

std::string RunWasmCommand(const std::vector<std::string>& w) {
    auto need = [&](size_t n) { return w.size() >= n; };
    const std::string cmd = need(2) ? w[1] : "";
    if ((cmd == "lvars" || cmd == "hvars") && need(3)) {
        size_t n = strtoul(w[2].c_str(), nullptr, 10);
        std::string prefix = need(4) ? w[3] : (cmd == "lvars" ? "TEST_LVAR" : "TEST_HVAR");
        char b[96];
        if (cmd == "lvars") {
            Lvars.clear();
            for (size_t i = 0; i < n; i++) {
                snprintf(b, sizeof b, "%s_%04u", prefix.c_str(), (unsigned)i);
                Lvars.push_back({b, (double)i});
            }
        } else {
            Hvars.clear();
            for (size_t i = 0; i < n; i++) {
                snprintf(b, sizeof b, "H:%s_%03u", prefix.c_str(), (unsigned)i);
                Hvars.push_back({b});
            }
        }
        Publish();
        return Reply("");
    }
    if (cmd == "lvar" && need(4)) {
        int i = FindLvar(w[2]);
        double v = atof(w[3].c_str());
        if (i >= 0) {
            SetLvar((size_t)i, v, "cockpit");
        } else {
            Lvars.push_back({w[2], v});
            Publish();
        }
        return Reply("");
    }
    if (cmd == "get" && need(3)) {
        int i = FindLvar(w[2]);
        if (i < 0) return "ERR no such L:var\n";
        char b[64];
        snprintf(b, sizeof b, "%.17g", Lvars[i].value);
        return Reply(b);
    }
    if (cmd == "hvarcount" && need(3)) {
        for (const Hvar& h : Hvars)
            if (h.name == w[2]) return Reply(std::to_string(h.count));
        return "ERR no such H:var\n";
    }
    if (cmd == "notready" && need(3)) {
        NotReadyUntil = GetTickCount() + (DWORD)(atof(w[2].c_str()) * 1000);
        if (!NotReadyUntil) NotReadyUntil = 1;
        Publish();
        return Reply("");
    }
    if (cmd == "restart") {
        std::vector<Lvar> keep = Lvars;
        Lvars.clear();
        std::vector<Hvar> keepH = Hvars;
        Hvars.clear();
        Publish();   // all zero: not ready
        Lvars = keep;
        Hvars = keepH;
        Publish();
        return Reply("");
    }
    if (cmd == "reload") {
        Publish();
        return Reply("");
    }
    if (cmd == "fault" && need(3)) {
        Fault = w[2];
        Publish();
        return Reply("");
    }
    if (cmd == "updates") {
        if (need(3) && w[2] == "clear") UpdateTicks.clear();
        std::string ticks = std::to_string(GetTickCount());
        for (DWORD t : UpdateTicks) ticks += " " + std::to_string(t);
        return Reply(ticks);
    }
    if (cmd == "state")
        return Reply("lvars=" + std::to_string(Lvars.size()) + " hvars=" + std::to_string(Hvars.size()) + " fault=" + Fault);
    return "ERR usage: wasm lvars|hvars|lvar|get|hvarcount|notready|restart|reload|fault|updates|state\n";
}
