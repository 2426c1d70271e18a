// The seam: one table of function pointers behind the program's SimConnect_*
// calls, filled at the first connection attempt from the simulator's
// SimConnect.dll or from our pipe layer, and the one renumbering of received
// kinds the program needs (its text kinds, see published_kinds.h).
#include "simconnect/sim_library.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "simconnect/published_kinds.h"
#include "simconnect/sc_calls.h"
#include "simconnect/sc_layer.h"

namespace {

const char* const LibraryName = "SimConnect.dll";
// The SDK installers' default folders, below the system drive.
const char* const SdkFolders[] = {"\\MSFS SDK\\SimConnect SDK\\lib\\", "\\MSFS 2024 SDK\\SimConnect SDK\\lib\\"};

// x64 has one calling convention, so the library's functions and ours share
// these pointer types.
struct Api {
#define SC_API_FIELD(name, need, params, args) HRESULT(*name) params;
    SC_CALL_LIST(SC_API_FIELD)
#undef SC_API_FIELD
};

const Api LayerApi = {
#define SC_LAYER_ENTRY(name, need, params, args) ScLayer_##name,
    SC_CALL_LIST(SC_LAYER_ENTRY)
#undef SC_LAYER_ENTRY
};

// What a call the loaded library lacks does: nothing, reported as not there.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define SC_MISSING_STUB(name, need, params, args) \
    HRESULT Missing_##name params { return E_NOTIMPL; }
SC_CALL_LIST(SC_MISSING_STUB)
#undef SC_MISSING_STUB
#pragma GCC diagnostic pop

const Api MissingApi = {
#define SC_MISSING_ENTRY(name, need, params, args) Missing_##name,
    SC_CALL_LIST(SC_MISSING_ENTRY)
#undef SC_MISSING_ENTRY
};

struct CallInfo {
    const char* name;
    bool required;
};
const bool SC_REQUIRED = true, SC_OPTIONAL = false;
const CallInfo Calls[] = {
#define SC_CALL_INFO(name, need, params, args) {#name, need},
    SC_CALL_LIST(SC_CALL_INFO)
#undef SC_CALL_INFO
};
const size_t CallCount = sizeof Calls / sizeof Calls[0];
static_assert(sizeof(Api) == CallCount * sizeof(void*), "one pointer per call");

Api Current = LayerApi;
INIT_ONCE Chosen = INIT_ONCE_STATIC_INIT;
HMODULE Library = nullptr;   // kept loaded for the whole run
void (*LogLine)(const char*) = nullptr;

void Log(const char* fmt, ...) {
    char line[1200];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    if (LogLine) LogLine(line);
    else OutputDebugStringA(line);
}

std::vector<std::string> Candidates() {
    std::vector<std::string> out;
    char exe[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, exe, sizeof exe);
    if (n > 0 && n < sizeof exe) {
        std::string folder(exe, n);
        size_t slash = folder.find_last_of("\\/");
        if (slash != std::string::npos) out.push_back(folder.substr(0, slash + 1) + LibraryName);
    }
    char drive[16];
    DWORD d = GetEnvironmentVariableA("SystemDrive", drive, sizeof drive);
    std::string root = (d > 0 && d < sizeof drive) ? drive : "C:";
    for (const char* f : SdkFolders) out.push_back(root + f + LibraryName);
    return out;
}

// Fills `api` from the library; false (and the library freed) when a
// required call is missing. Missing optional calls are listed in `skipped`.
bool Resolve(HMODULE m, Api& api, const char** missing, std::string& skipped) {
    void** slots = reinterpret_cast<void**>(&api);
    void* const* stubs = reinterpret_cast<void* const*>(&MissingApi);
    for (size_t i = 0; i < CallCount; i++) {
        std::string symbol = std::string("SimConnect_") + Calls[i].name;
        FARPROC p = GetProcAddress(m, symbol.c_str());
        if (p) {
            slots[i] = reinterpret_cast<void*>(p);
        } else if (Calls[i].required) {
            *missing = Calls[i].name;
            return false;
        } else {
            slots[i] = stubs[i];
            skipped += skipped.empty() ? "" : ", ";
            skipped += symbol;
        }
    }
    return true;
}

// Tries one candidate; true when it is now the library in use.
bool TryLibrary(const std::string& path) {
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
    HMODULE m = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!m) {
        Log("SimConnect library %s could not be loaded (error %lu): not used", path.c_str(), GetLastError());
        return false;
    }
    Api api{};
    const char* missing = nullptr;
    std::string skipped;
    if (!Resolve(m, api, &missing, skipped)) {
        Log("SimConnect library %s lacks SimConnect_%s: not used", path.c_str(), missing);
        FreeLibrary(m);
        return false;
    }
    Current = api;
    Library = m;
    Log("SimConnect library used: %s", path.c_str());
    if (!skipped.empty()) Log("SimConnect library lacks %s: those calls are skipped", skipped.c_str());
    return true;
}

BOOL CALLBACK Choose(PINIT_ONCE, PVOID, PVOID*) {
    char pipe[8];
    if (GetEnvironmentVariableA("TAVRIX_SIM_PIPE", pipe, sizeof pipe) > 0) {
        Log("SimConnect: TAVRIX_SIM_PIPE set, using TAVRIX7's own SimConnect layer");
        return TRUE;
    }
    for (const std::string& path : Candidates())
        if (TryLibrary(path)) return TRUE;
    Log("No usable SimConnect library (searched %s): using TAVRIX7's own SimConnect layer",
        ScLibraryCandidates().c_str());
    return TRUE;
}

void EnsureChosen() { InitOnceExecuteOnce(&Chosen, Choose, nullptr, nullptr); }

struct Trampoline {
    DispatchProc proc;
    void* context;
};

// Hands one received message on with the program's numbers. Nearly all pass
// as they are; a renumbered one (the text kinds, and a simulator's facility
// data) goes as a copy, since the sender's buffer is not ours.
void CALLBACK Translate(SIMCONNECT_RECV* m, DWORD size, void* context) {
    const Trampoline& t = *static_cast<Trampoline*>(context);
    DWORD kind = (m && size >= sizeof(SIMCONNECT_RECV)) ? ScProgramKind(m->dwID) : 0;
    if (!m || size < sizeof(SIMCONNECT_RECV) || kind == m->dwID) {
        t.proc(m, size, t.context);
        return;
    }
    std::vector<uint8_t> copy(size_t(size) + 8, 0);   // zero tail, as the layer gives
    memcpy(copy.data(), m, size);
    SIMCONNECT_RECV* c = reinterpret_cast<SIMCONNECT_RECV*>(copy.data());
    c->dwID = kind;
    t.proc(c, size, t.context);
}

}  // namespace

void ScLibraryLogTo(void (*writeLine)(const char* text)) { LogLine = writeLine; }

std::string ScLibraryCandidates() {
    std::string out;
    for (const std::string& p : Candidates()) out += (out.empty() ? "" : ", ") + p;
    return out;
}

HRESULT SimConnect_Open(HANDLE* phSimConnect, LPCSTR szName, HWND hWnd, DWORD UserEventWin32, HANDLE hEventHandle,
                        DWORD ConfigIndex) {
    EnsureChosen();
    return Current.Open(phSimConnect, szName, hWnd, UserEventWin32, hEventHandle, ConfigIndex);
}

HRESULT SimConnect_CallDispatch(HANDLE hSimConnect, DispatchProc pfcnDispatch, void* pContext) {
    EnsureChosen();
    if (!pfcnDispatch) return Current.CallDispatch(hSimConnect, pfcnDispatch, pContext);
    Trampoline t{pfcnDispatch, pContext};
    return Current.CallDispatch(hSimConnect, Translate, &t);
}

// Every other call goes straight through the table.
#define SC_FORWARD(name, need, params, args) \
    HRESULT SimConnect_##name params {       \
        EnsureChosen();                      \
        return Current.name args;            \
    }
SC_PLAIN_CALLS(SC_FORWARD)
#undef SC_FORWARD
