// WASMIF: the client of the in-simulator WASM module. It has a SimConnect
// connection and a thread of its own, keeps the L:var names and values and
// the H:var names the module publishes, and reads and sets L:vars, activates
// H:vars and runs calculator code. One instance exists per process;
// WapiInstance points to it while the WASM interface is enabled.
//
// Wire: six client events, the fixed areas "TAVRIX_config" (1, 6056 bytes),
// "TAVRIX_SetLvar" (2, 12 bytes) and "TAVRIX_CalcCode" (3, 1024 bytes), and
// the name and value areas the configuration lists (see wasm_protocol.h).
#pragma once
#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "wasm/client/wasm_protocol.h"

struct ClientDataArea {
    std::string name;
    DWORD id = 0;           // area number
    DWORD size = 0;         // bytes
    DWORD count = 0;        // names (size / 56) or values (size / 8)
    DWORD definition = 0;
    int type = 0;           // WapiAreaType
    std::string early;      // values that came before the names were complete
};

// Area numbers for the configuration's names: a name given back and asked for
// again with the same size keeps its number without a new mapping.
class CdaIdBank {
public:
    CdaIdBank(DWORD firstId, HANDLE simConnect, CRITICAL_SECTION* sendLock)
        : nextId_(firstId), handle_(simConnect), sendLock_(sendLock) {}
    // Number for the name (mapped with SimConnect_MapClientDataNameToID when new).
    DWORD GetId(DWORD size, const std::string& name);
    // Moves a name in use to the free ones.
    void ReturnId(const std::string& name);

private:
    struct Entry { DWORD size, id; };
    DWORD nextId_;
    std::map<std::string, Entry> free_, inUse_;
    HANDLE handle_;
    CRITICAL_SECTION* sendLock_;
};

typedef void (*WapiListsLoadedCallback)();
typedef void (*WapiLvarChangeCallback)(const int* indices, const double* values);

class WASMIF {
public:
    // First call: makes the instance and, unless there is one, the logger (a
    // null callback gives the file logger beside the program, else a logger
    // that hands its lines to the callback). Later calls return the same one.
    static WASMIF* GetInstance(void (*logCallback)(const char*));

    bool Start();
    void SimConnectEnd();
    // Asks the thread to end (the quit flag) and wakes it.
    void RequestStop();
    // Waits for the thread to end; false when it still runs after ms.
    bool WaitStopped(DWORD ms);
    bool Running() const { return simConnect_ != nullptr; }
    HANDLE Handle() const { return simConnect_; }

    double GetLvar(int index);
    void GetLvarValues(std::map<std::string, double>& out);
    void GetLvarList(std::unordered_map<int, std::string>& out);
    void GetHvarList(std::unordered_map<int, std::string>& out);
    size_t LvarCount();
    size_t HvarCount();
    int GetLvarIdFromName(const char* name);
    int GetHvarIdFromName(const char* name);
    // Exact (case-sensitive) lookup; false when no L:var has that name.
    bool GetLvarValueByExactName(const char* name, double* value);
    // Name of L:var index into out (cut to size - 1); false when out of range.
    bool GetLvarName(int index, char* out, size_t size);
    static bool NamesEqualNoCase(const char* a, const char* b);

    bool SetLvar(uint16_t index, double value);
    void SetLvarShort(uint16_t index, int16_t value);
    void SetLvarUShort(uint16_t index, uint16_t value);
    void SetLvarFromText(uint16_t index, const char* text);
    bool ExecuteCalculatorCode(const char* code);
    bool SetLvarByName(const char* name, double value);
    void ActivateHvar(int index);
    void FlagLvarForUpdateCallback(int index);
    // Client event 5: the module rebuilds its lists.
    bool Reload();

    void SetUpdateFrequency(int perSecond) { updateFrequency_ = perSecond; }
    int UpdateFrequency() const { return updateFrequency_; }
    void SetConnectionIndex(int index) { connectionIndex_ = index; }
    void SetListsLoadedCallback(WapiListsLoadedCallback f) { listsLoaded_ = f; }
    void SetChangeCallback(WapiLvarChangeCallback f) { changeCallback_ = f; }

    // The client's thread and its timers (public for their C entry points).
    void ThreadLoop();
    void Dispatch(const uint8_t* message, DWORD size);
    void RequestConfigOnce();
    void SendUpdateCdas();

private:
    WASMIF();
    bool MapFixedAreas();
    void OnConfig(const uint8_t* data, DWORD size);
    void OnNames(bool lvars, DWORD request, DWORD definition, const uint8_t* data, DWORD size);
    void OnValues(DWORD area, DWORD definition, const uint8_t* data, DWORD size);
    void StartConfigTimer();
    void DeleteTimer(HANDLE& timer);
    void DropArea(ClientDataArea*& slot, bool clearDefinition);
    void DropAllAreas();
    bool ListsComplete(std::vector<int>& changed, std::vector<double>& values);
    bool ApplyValues(int area, const uint8_t* data, std::vector<int>& changed, std::vector<double>& values);
    void RunCallbacks(bool listsLoaded, std::vector<int>& changed, std::vector<double>& values);
    bool WaitValuesReady();
    HRESULT Transmit(DWORD event, DWORD data);
    HRESULT SetArea(DWORD area, DWORD definition, DWORD size, void* data);

    HANDLE simConnect_ = nullptr;     // guarded by sendLock_ for sends and the close
    HANDLE wakeEvent_ = nullptr;
    volatile LONG quit_ = 0;
    int lvarAreaCount_ = 0, hvarAreaCount_ = 0, valueAreaCount_ = 0;
    int updateFrequency_ = 0;
    HANDLE configTimer_ = nullptr, valueTimer_ = nullptr;
    ClientDataArea* lvarAreas_[WapiMaxLvarAreas] = {};
    ClientDataArea* hvarAreas_[WapiMaxHvarAreas] = {};
    ClientDataArea* valueAreas_[WapiMaxValueAreas] = {};
    std::vector<std::string> lvarNames_;
    std::vector<double> lvarValues_;
    std::vector<bool> lvarMarks_;
    std::vector<std::string> hvarNames_;
    CdaIdBank* bank_ = nullptr;
    int connectionIndex_ = -1;
    CRITICAL_SECTION configLock_, lvarLock_, hvarLock_, setLock_, sendLock_;
    WapiListsLoadedCallback listsLoaded_ = nullptr;
    WapiLvarChangeCallback changeCallback_ = nullptr;
    HANDLE thread_ = nullptr;

    // Connection state of the thread.
    DWORD nextDefinition_ = 1;
    int lvarAreasReceived_ = 0, hvarAreasReceived_ = 0;
    uint32_t valueAreasSeen_ = 0;     // bits of value areas received since the lists were loaded
    bool namesComplete_ = false;      // every name area of the configuration is in
    bool valuesPending_ = false;      // names complete, values awaited before the callback
    HANDLE valuesReady_ = nullptr;    // manual reset: set while readers need not wait
    uint8_t lastConfig_[WapiConfigSize] = {};
};

extern WASMIF* WapiInstance;   // null while the WASM interface is disabled
