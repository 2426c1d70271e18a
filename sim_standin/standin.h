// SimStandin: a small simulator that answers our SimConnect layer over a
// named pipe, driven by tests and scripts through a control pipe.
// All simulation state is guarded by one lock (StateLock); every function
// below that touches clients or state expects it held unless it says so.
#pragma once
#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "simconnect/published_kinds.h"
#include "simconnect/simconnect.h"

// ---- options ----------------------------------------------------------------
struct StandinOptions {
    std::string pipeName = "TavrixSimConnect";   // data pipe; control pipe = name + ".ctl"
    std::string userFolder;                      // holds UserCfg.opt and saved flights (trailing '\')
    bool window = true;                          // the "AceApp" window
    bool fly = false;                            // fly a plausible aircraft on its own
    int frameRate = 30;
    int simVersion = 2024;
    bool startInMenu = false;
    bool noModule = false;                       // no WASM module marker in Community
};
extern StandinOptions Options;

extern CRITICAL_SECTION StateLock;

struct Lock {
    Lock() { EnterCriticalSection(&StateLock); }
    ~Lock() { LeaveCriticalSection(&StateLock); }
};

// ---- journal (own lock; callable anywhere) -----------------------------------
void Journal(const std::string& line);
// Lines from number `from` on; returns the number after the last one.
size_t JournalLines(size_t from, std::vector<std::string>& out);

// ---- clients -----------------------------------------------------------------
struct DataItem {
    std::string name, units;
    DWORD type = 0;
    float epsilon = 0;
    DWORD datumId = 0;
};

struct DataRequest {
    DWORD requestId = 0, defineId = 0, objectId = 0, period = 0, flags = 0, sendId = 0;
    bool sentOnce = false;
    DWORD lastTick = 0;
    std::vector<std::string> last;   // value bytes last sent, per item
};

struct Group {
    DWORD priority = SIMCONNECT_GROUP_PRIORITY_DEFAULT;
    std::map<DWORD, bool> members;   // client event id -> maskable
};

struct InputMapping {
    DWORD group = 0;
    std::string key;                 // upper case
    DWORD down = 0, downValue = 0, up = 0, upValue = 0;
    bool maskable = false;
};

struct ClientDataItem {
    DWORD offset = 0, size = 0;
};

struct ClientDataRequest {
    DWORD areaId = 0, requestId = 0, defineId = 0, period = 0, flags = 0, sendId = 0;
    bool sentOnce = false;
    DWORD lastTick = 0;
    std::string last;
};

struct MenuItem {
    std::string text;
    DWORD parent = 0, data = 0;
};

struct Client {
    int number = 0;
    std::string name;
    HANDLE pipe = INVALID_HANDLE_VALUE;
    HANDLE writeEvent = nullptr;
    bool open = false;   // Open answered
    volatile bool dead = false;
    DWORD currentSendId = 0;   // of the call being handled
    std::map<DWORD, std::string> systemEvents;          // client event id -> name
    std::map<DWORD, std::vector<DataItem>> definitions;
    std::map<DWORD, DataRequest> requests;
    std::map<DWORD, std::string> eventNames;            // client event id -> simulator event (upper case)
    std::map<DWORD, Group> groups;
    std::vector<InputMapping> inputMappings;
    std::map<DWORD, std::string> clientDataNames;       // area id -> name
    std::map<DWORD, std::vector<ClientDataItem>> clientDataDefs;
    std::map<DWORD, ClientDataRequest> clientDataRequests;
    std::set<uint64_t> inputEventSubs;
    std::map<DWORD, MenuItem> menuItems;
    std::set<uint32_t> ackedRules;
    bool dataStalled = false;   // "stall": no data messages (kinds 8, 9, 16) until "unstall"
};
typedef std::shared_ptr<Client> ClientPtr;
extern std::vector<ClientPtr> Clients;

// Sends a frame of the given type with the payload; drops the client on failure.
void SendFrame(Client& c, uint32_t frameType, const void* data, size_t size);
void SendMessageBytes(Client& c, const std::vector<uint8_t>& msg);   // frame type 0
void SendException(Client& c, DWORD code, DWORD sendId, DWORD index);
void DropClient(Client& c);   // breaks the pipe; the client's thread cleans up
ClientPtr FindClient(const std::string& numberOrName);

// A received message under construction: header filled in by Finish.
struct Msg {
    std::vector<uint8_t> b;
    // kind: the program's number; the message carries the one on the wire
    // (the simulator's, or the text kinds' own out of its range).
    explicit Msg(DWORD kind) {
        b.resize(12);
        DWORD version = 1;
        DWORD published = ScPublishedKind(kind);
        memcpy(&b[4], &version, 4);
        memcpy(&b[8], &published, 4);
    }
    void Raw(const void* p, size_t n) {
        const uint8_t* s = static_cast<const uint8_t*>(p);
        b.insert(b.end(), s, s + n);
    }
    void U32(DWORD v) { Raw(&v, 4); }
    void U64(uint64_t v) { Raw(&v, 8); }
    void F32(float v) { Raw(&v, 4); }
    void F64(double v) { Raw(&v, 8); }
    void Chars(const std::string& s, size_t n) {   // fixed field, NUL padded and terminated
        std::string t = s.substr(0, n ? n - 1 : 0);
        t.resize(n, '\0');
        Raw(t.data(), n);
    }
    void CStr(const std::string& s) { Raw(s.c_str(), s.size() + 1); }
    const std::vector<uint8_t>& Finish() {
        DWORD size = (DWORD)b.size();
        memcpy(&b[0], &size, 4);
        return b;
    }
};

// ---- simulation variables (simvars.cpp) ------------------------------------
struct Var {
    double num = 0;
    std::string str;
    double v3[3] = {0, 0, 0};
    bool isString = false;
    bool isTriple = false;
    std::string unit;     // unit num is held in ("" = as asked)
    double rate = 0;      // animation: change per second
};

struct SimObject {
    DWORD id = 0;
    DWORD type = SIMCONNECT_SIMOBJECT_TYPE_AIRCRAFT;
    std::map<std::string, Var> vars;   // key: upper-case "NAME" or "NAME:index"
};
extern std::map<DWORD, SimObject> Objects;
const DWORD UserObjectId = 1;

std::string VarKey(const std::string& name);
bool VarNameRejected(const std::string& name);
void RejectVarName(const std::string& name);
SimObject* FindObject(DWORD id);   // id 0 = the user aircraft
Var& GetVar(SimObject& o, const std::string& name);
void SetNumber(SimObject& o, const std::string& name, double value, const std::string& unit);
void SetString(SimObject& o, const std::string& name, const std::string& value);
double GetNumber(SimObject& o, const std::string& name, const std::string& unit);
// Value bytes of a datum in the item's type; empty for an unsupported type.
std::string EncodeDatum(SimObject& o, const DataItem& item);
// Applies value bytes of the item's type to the variable.
void DecodeDatum(SimObject& o, const DataItem& item, const uint8_t* p, size_t n);
void InitialiseUserAircraft();
void InitialiseGpsValues(SimObject& u);   // gps_values.cpp
void AdvanceGpsValues(SimObject& u);
void AdvanceVariables(double seconds, bool flying);   // animations and the flight model
double DistanceMetres(double lat1, double lon1, double lat2, double lon2);

// ---- simulation (sim.cpp) ----------------------------------------------------
struct SimState {
    bool running = true;
    bool paused = false;
    DWORD pauseFlags = 0;
    bool crashed = false;
    std::string flightPath, aircraftPath, planPath;
    DWORD weatherMode = 0;
    bool withholdNextOpenReply = false;
    int refuseOpens = 0, withholdOpens = 0;
    int inputEventPage = 2, airportPage = 4;
};
extern SimState Sim;

void HandleCall(Client& c, uint32_t call, uint32_t sendId, const uint8_t* args, size_t size);
void ClientGone(Client& c);
void EmitSystemEvent(const std::string& name, DWORD data);
void EmitFileEvent(const std::string& name, const std::string& path);
void SetScenario(const std::string& what, const std::string& arg1, const std::string& arg2,
                 std::string& error);
void TickFrame(double seconds);
void FireKey(const std::string& key, bool down);
void AnswerMenu(DWORD result);
bool SelectMenuItem(DWORD eventId);
void AddAiObject(DWORD id, DWORD type, double lat, double lon, double altFeet);
bool RemoveAiObject(DWORD id);
// AI traffic (ai_traffic.cpp): defaults of a new AI object, movement, and the
// "ai place" / "ai list" commands (true when the command was theirs).
void SetAiDefaults(SimObject& o);
void MoveAiObjects(double seconds);
bool AiTrafficCommand(const std::vector<std::string>& words, std::string& reply);
void AddInputEvent(const std::string& name, DWORD type, const std::string& params, const std::string& value);
bool SetInputEventValue(const std::string& nameOrHash, const std::string& value);
void AddAirport(const std::string& ident, const std::string& region, double lat, double lon, double altM);
void ClearAirports();
void WriteClientDataArea(const std::string& name, size_t offset, const std::string& bytes);
void CreateClientDataArea(const std::string& name, size_t size);
void NotifyAreaWritten(const std::string& name);
void ShowSimText(const std::string& text, DWORD type, float seconds);
std::vector<std::string> ShownTexts();
void FailNextCalls(uint32_t call, int count, DWORD code, DWORD index);
void InitialiseSim();
std::string StateSummary();

// ---- send stamps (send_stamps.cpp) ---------------------------------------------
void NoteVariableSet(const std::string& name);         // changed by the control channel
void NoteVariableInMessage(const std::string& name);   // in the data message being built
void NoteMessageSent();                                // that message went out
std::string SentAtReply(const std::string& name);      // "sentat NAME"

// ---- weather (weather.cpp) -----------------------------------------------------
void WeatherObservationSet(const std::string& metar);   // becomes its station's answer
// Answers an observation request (station null: a position), or raises
// exception 15 when there is no answer.
void AnswerWeatherRequest(Client& c, DWORD requestId, DWORD sendId, const std::string* station);
std::string WeatherCommand(const std::vector<std::string>& words);

// ---- the WASM module (wasm_module.cpp) -------------------------------------------
void InitialiseWasmModule();
// A client event by its simulator name; true when the module took it.
bool WasmModuleEvent(const std::string& eventName, DWORD data);
// A client wrote one of the module's writable areas (upper-case name).
void WasmModuleAreaWritten(const std::string& area, const std::string& bytes);
void WasmModuleTick();
std::string RunWasmCommand(const std::vector<std::string>& words);

// ---- control channel (control.cpp), window (main.cpp) -------------------------
std::string RunControlCommand(const std::string& line);
// "simevent": a control event raised on the simulator's side (sim_events.cpp);
// returns "" or what went wrong.
std::string RaiseControlEvent(const std::string& nameOrNumber, const std::vector<DWORD>& data, bool* masked = nullptr,
                              std::string* simName = nullptr);
// What the simulator does with an event that reached it unmasked.
void ApplySimEvent(const std::string& name, DWORD data);
// "userevent NAME [DATA]": the user's own input (sim_standin/user_input.cpp).
std::string RunUserEvent(const std::vector<std::string>& words);
// The window's thread hung for a while (window_hang.cpp): the command, and the
// window procedure's hook.
bool HangWindow(DWORD ms);
bool HandleHangMessage(UINT msg, WPARAM wParam);
void RequestQuit();   // ends the program after the current command
// The simulator's text windows (message_windows.cpp): control commands
// "msgwindow", "luadisplay" and "clientsize"; the window thread's part of
// them; and whether any text or menu is shown now.
std::string RunMessageWindowCommand(const std::vector<std::string>& words);
bool MessageWindowsRequest(HWND ace, UINT msg, WPARAM wParam, LPARAM lParam);
void NoteTextsShown(bool any);
// The common cockpit controls change the variables they move (cockpit_controls.cpp).
void ApplyCockpitControl(const std::string& name, DWORD data);

// ---- saved flights (flight_files.cpp) -------------------------------------------
// A saved flight's weather file (".WX") beside its ".FLT", as the simulator writes it.
void WriteWeatherBeside(const std::string& flightPath);

// ---- the window's mouse journal (mouse_window.cpp) ----------------------------
// Where the "AceApp" window is placed, outside the places the program's own
// windows open at.
constexpr int AceAppLeft = 700, AceAppTop = 500, AceAppWidth = 480, AceAppHeight = 320;
// Places the window on WM_CREATE; journals mouse messages (true: handled).
bool AceAppMouseMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
