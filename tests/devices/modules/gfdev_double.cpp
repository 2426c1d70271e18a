// Our stand-in for the module driver GFDEV64.DLL, written from what the
// program calls. Beside itself it reads "gfdev.cfg" at GFDev_Init:
//   count TYPE N              units of a module type
//   lights TYPE UNIT V        what the type's GetIndicators answers
//   vals TYPE UNIT N...       numbers the reading function stores, argument
//                             by argument (a switch-words argument takes two)
//   colour UNIT LIGHT R G B   GFWCP_GetIndColor's answer; colourvalue UNIT LIGHT V
//   init N                    GFDev_Init's result; refuse: no input callback
//   event NAME                the named event that makes it read its input
// and appends every call with its arguments to "gfdev_trace.txt". When the
// event is set, its own thread reads the new lines of "gfdev_input.txt":
//   input TYPE UNIT HEX...    calls the input callback with those data bytes
//   connect                   calls the configuration-change callback
// Built with DOUBLE_NO_TERMINATE it lacks GFDev_Terminate; with
// DOUBLE_CORE_ONLY it has the three core functions and GFP8's count only.
#include <windows.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#define EXPORT extern "C" __declspec(dllexport)

using InputFn = int (*)(uint32_t, uint16_t, const uint8_t*);
using ConnectFn = int (*)();

namespace {

char Folder[MAX_PATH];
CRITICAL_SECTION TraceLock;
bool TraceLockReady;

int Counts[20];
uint64_t Lights[20][64];
int64_t Vals[20][64][16];
uint8_t Colour[16][7][3];
uint8_t ColourValue[16][7];
int InitResult;
bool Refuse;
char EventName[128];

InputFn Input;
ConnectFn Connect;
HANDLE Worker, StopEvent, InputEvent;
long InputRead;   // bytes of the input file already acted on

std::string FilePath(const char* name) { return std::string(Folder) + name; }

void Trace(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (TraceLockReady) EnterCriticalSection(&TraceLock);
    if (FILE* f = fopen(FilePath("gfdev_trace.txt").c_str(), "ab")) {
        fprintf(f, "%s\n", line);
        fclose(f);
    }
    if (TraceLockReady) LeaveCriticalSection(&TraceLock);
}

bool ValidUnit(int type, int unit) { return type >= 0 && type < 20 && unit >= 0 && unit < 64; }

void ReadConfig() {
    memset(Counts, 0, sizeof Counts);
    memset(Lights, 0, sizeof Lights);
    memset(Vals, 0, sizeof Vals);
    memset(Colour, 0, sizeof Colour);
    memset(ColourValue, 0, sizeof ColourValue);
    InitResult = 0;
    Refuse = false;
    EventName[0] = 0;
    FILE* f = fopen(FilePath("gfdev.cfg").c_str(), "r");
    if (!f) return;
    char line[512];
    while (fgets(line, sizeof line, f)) {
        char word[32] = {};
        int n = 0;
        if (sscanf(line, "%31s %n", word, &n) < 1) continue;
        const char* rest = line + n;
        int a = 0, b = 0, c = 0, d = 0, e = 0;
        if (!strcmp(word, "count") && sscanf(rest, "%d %d", &a, &b) == 2 && a >= 0 && a < 20) {
            Counts[a] = b;
        } else if (!strcmp(word, "lights") && sscanf(rest, "%d %d %i", &a, &b, &c) == 3 && ValidUnit(a, b)) {
            Lights[a][b] = static_cast<uint64_t>(strtoull(strrchr(rest, ' ') + 1, nullptr, 0));
        } else if (!strcmp(word, "vals") && sscanf(rest, "%d %d %n", &a, &b, &n) >= 2 && ValidUnit(a, b)) {
            char* p = const_cast<char*>(rest + n);
            for (int i = 0; i < 16 && *p; i++) Vals[a][b][i] = strtoll(p, &p, 0);
        } else if (!strcmp(word, "colour") && sscanf(rest, "%d %d %d %d %d", &a, &b, &c, &d, &e) == 5 && a >= 0 &&
                   a < 16 && b >= 1 && b <= 6) {
            Colour[a][b][0] = static_cast<uint8_t>(c);
            Colour[a][b][1] = static_cast<uint8_t>(d);
            Colour[a][b][2] = static_cast<uint8_t>(e);
        } else if (!strcmp(word, "colourvalue") && sscanf(rest, "%d %d %d", &a, &b, &c) == 3 && a >= 0 && a < 16 &&
                   b >= 1 && b <= 6) {
            ColourValue[a][b] = static_cast<uint8_t>(c);
        } else if (!strcmp(word, "init")) {
            InitResult = atoi(rest);
        } else if (!strcmp(word, "refuse")) {
            Refuse = true;
        } else if (!strcmp(word, "event")) {
            sscanf(rest, "%127s", EventName);
        }
    }
    fclose(f);
}

void RunInputLine(const char* line) {
    char word[16] = {};
    int n = 0;
    if (sscanf(line, "%15s %n", word, &n) < 1) return;
    if (!strcmp(word, "connect")) {
        int r = Connect ? Connect() : -1;
        Trace("connect -> %d", r);
        return;
    }
    unsigned type = 0, unit = 0;
    int used = 0;
    if (strcmp(word, "input") || sscanf(line + n, "%u %u%n", &type, &unit, &used) < 2) return;
    uint8_t data[32] = {};
    char* p = const_cast<char*>(line + n + used);
    for (int i = 0; i < 32; i++) {
        char* end = nullptr;
        unsigned long v = strtoul(p, &end, 16);
        if (end == p) break;
        data[i] = static_cast<uint8_t>(v);
        p = end;
    }
    int r = Input ? Input(type, static_cast<uint16_t>(unit), data) : -1;
    Trace("input %u %u -> %d", type, unit, r);
}

// Acts on the input lines appended since the last signal.
void ReadInput() {
    FILE* f = fopen(FilePath("gfdev_input.txt").c_str(), "rb");
    if (!f) return;
    fseek(f, InputRead, SEEK_SET);
    char line[512];
    while (fgets(line, sizeof line, f)) {
        if (!strchr(line, '\n')) break;   // a line still being written
        InputRead = ftell(f);
        RunInputLine(line);
    }
    fclose(f);
}

DWORD WINAPI WorkerMain(void*) {
    HANDLE waits[2] = {StopEvent, InputEvent};
    while (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) ReadInput();
    return 0;
}

void StartWorker() {
    if (Worker || !EventName[0]) return;
    StopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    InputEvent = CreateEventA(nullptr, FALSE, FALSE, EventName);
    Worker = CreateThread(nullptr, 0, WorkerMain, nullptr, 0, nullptr);
}

[[maybe_unused]] void StopWorker() {
    if (!Worker) return;
    SetEvent(StopEvent);
    WaitForSingleObject(Worker, 30000);   // a test's patience
    CloseHandle(Worker);
    CloseHandle(StopEvent);
    CloseHandle(InputEvent);
    Worker = StopEvent = InputEvent = nullptr;
}

// Stores the fixture's numbers through a reading function's arguments:
// kinds d int16, b byte, w two switch words.
[[maybe_unused]] void Fill(const char* name, int type, int unit, const char* kinds, void** p) {
    Trace("%s %d", name, unit);
    if (!ValidUnit(type, unit)) return;
    const int64_t* v = Vals[type][unit];
    for (int i = 0; kinds[i]; i++) {
        switch (kinds[i]) {
        case 'd': *static_cast<int16_t*>(p[i]) = static_cast<int16_t>(*v++); break;
        case 'b': *static_cast<uint8_t*>(p[i]) = static_cast<uint8_t>(*v++); break;
        case 'w':
            static_cast<uint32_t*>(p[i])[0] = static_cast<uint32_t>(*v++);
            static_cast<uint32_t*>(p[i])[1] = static_cast<uint32_t>(*v++);
            break;
        }
    }
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, void*) {
    if (reason == DLL_PROCESS_ATTACH) {
        DWORD n = GetModuleFileNameA(self, Folder, MAX_PATH);
        while (n && Folder[n - 1] != '\\') n--;
        Folder[n] = 0;
        InitializeCriticalSection(&TraceLock);
        TraceLockReady = true;
    }
    return TRUE;
}

EXPORT int GFDev_Init(int flags) {
    ReadConfig();
    Trace("GFDev_Init %d", flags);
    return InitResult;
}
EXPORT int GFDev_RegisterInputCallback(InputFn f) {
    Trace("GFDev_RegisterInputCallback");
    if (Refuse) return 0;
    Input = f;
    StartWorker();
    return 1;
}
#ifndef DOUBLE_NO_TERMINATE
EXPORT void GFDev_Terminate() {
    Trace("GFDev_Terminate");
    StopWorker();
    Input = nullptr;
    Connect = nullptr;
}
#endif

#define NUM(name, type) \
    EXPORT int name() { Trace(#name); return Counts[type]; }

#ifdef DOUBLE_CORE_ONLY
NUM(GFP8_GetNumDevices, 2)
#else
EXPORT int GFDev_RegisterConnectCallback(ConnectFn f) {
    Trace("GFDev_RegisterConnectCallback");
    Connect = f;
    return 1;
}
EXPORT int GFDev_UnregisterConnectCallback(ConnectFn) {
    Trace("GFDev_UnregisterConnectCallback");
    Connect = nullptr;
    return 1;
}

#define BRIGHT(name) \
    EXPORT void name(int unit, int level) { Trace(#name " %d %d", unit, level); }
#define SETIND(name) \
    EXPORT void name(int unit, int bits) { Trace(#name " %d 0x%02X", unit, bits); }
#define GETIND(name, type) \
    EXPORT int name(int unit) { Trace(#name " %d", unit); return ValidUnit(type, unit) ? static_cast<int>(Lights[type][unit] & 0xFF) : 0; }
#define DISPLAY(name) \
    EXPORT void name(int unit, const char* text) { Trace(#name " %d [%s]", unit, text ? text : "(null)"); }
#define LIGHTS(prefix, type) \
    BRIGHT(prefix##_SetBrightness) SETIND(prefix##_SetIndicators) GETIND(prefix##_GetIndicators, type)

using P = void*;
#define READ1(name, type, kinds) \
    EXPORT void name(int u, P a) { P p[] = {a}; Fill(#name, type, u, kinds, p); }
#define READ2(name, type, kinds) \
    EXPORT void name(int u, P a, P b) { P p[] = {a, b}; Fill(#name, type, u, kinds, p); }
#define READ3(name, type, kinds) \
    EXPORT void name(int u, P a, P b, P c) { P p[] = {a, b, c}; Fill(#name, type, u, kinds, p); }
#define READ4(name, type, kinds) \
    EXPORT void name(int u, P a, P b, P c, P d) { P p[] = {a, b, c, d}; Fill(#name, type, u, kinds, p); }
#define READ5(name, type, kinds) \
    EXPORT void name(int u, P a, P b, P c, P d, P e) { P p[] = {a, b, c, d, e}; Fill(#name, type, u, kinds, p); }
#define READ7(name, type, kinds)                                 \
    EXPORT void name(int u, P a, P b, P c, P d, P e, P f, P g) { \
        P p[] = {a, b, c, d, e, f, g};                           \
        Fill(#name, type, u, kinds, p);                          \
    }

NUM(GF45_GetNumDevices, 1) READ2(GF45_GetDialVals, 1, "dd") BRIGHT(GF45_SetBrightness) DISPLAY(GF45_SetAlpha)
DISPLAY(GF45_SetNumeric)
NUM(GF46_GetNumDevices, 8) READ3(GF46_GetControlVals, 8, "ddw") BRIGHT(GF46_SetBrightness) DISPLAY(GF46_SetAlpha)
DISPLAY(GF46_SetNumeric)
NUM(GFP8_GetNumDevices, 2) READ1(GFP8_GetSwitchVals, 2, "w") LIGHTS(GFP8, 2)
NUM(GFT8_GetNumDevices, 3) READ1(GFT8_GetSwitchVals, 3, "w") LIGHTS(GFT8, 3)
NUM(GFRP48_GetNumDevices, 7) READ5(GFRP48_GetControlVals, 7, "ddddw") LIGHTS(GFRP48, 7)
NUM(GFLGT_GetNumDevices, 4) READ2(GFLGT_GetControlVals, 4, "dw") LIGHTS(GFLGT, 4)
NUM(GFLGT2_GetNumDevices, 11) READ4(GFLGT2_GetControlVals, 11, "dddw") LIGHTS(GFLGT2, 11)
NUM(GF166_GetNumDevices, 5) READ3(GF166_GetControlVals, 5, "ddw") LIGHTS(GF166, 5)
DISPLAY(GF166_SetLDisplayText) DISPLAY(GF166_SetRDisplayText)
NUM(GFMCP_GetNumDevices, 6) READ7(GFMCP_GetControlVals, 6, "dddddbb") LIGHTS(GFMCP, 6)
DISPLAY(GFMCP_SetADisplayText) DISPLAY(GFMCP_SetBDisplayText) DISPLAY(GFMCP_SetCDisplayText) DISPLAY(GFMCP_SetDDisplayText)
DISPLAY(GFMCP_SetEDisplayText)
NUM(GFMCPPro_GetNumDevices, 12) READ7(GFMCPPro_GetControlVals, 12, "ddddddw") BRIGHT(GFMCPPro_SetBrightness)
EXPORT void GFMCPPro_SetIndicators(int unit, uint32_t bits) { Trace("GFMCPPro_SetIndicators %d 0x%06X", unit, bits); }
EXPORT uint64_t GFMCPPro_GetIndicators(int unit) {
    Trace("GFMCPPro_GetIndicators %d", unit);
    return ValidUnit(12, unit) ? Lights[12][unit] : 0;
}
DISPLAY(GFMCPPro_SetADisplayText) DISPLAY(GFMCPPro_SetBDisplayText) DISPLAY(GFMCPPro_SetCDisplayText)
DISPLAY(GFMCPPro_SetDDisplayText) DISPLAY(GFMCPPro_SetEDisplayText) DISPLAY(GFMCPPro_SetFDisplayText)
NUM(GFATC_GetNumDevices, 10) READ2(GFATC_GetControlVals, 10, "dw") DISPLAY(GFATC_SetDigit) BRIGHT(GFATC_SetBrightness)
NUM(GFEFIS_GetNumDevices, 13) READ4(GFEFIS_GetControlVals, 13, "ddwb")
NUM(GFTQ6_GetNumDevices, 9) READ7(GFTQ6_GetControlVals, 9, "bbbbbbw")
NUM(GFFMC_GetNumDevices, 15) BRIGHT(GFFMC_SetBrightness) SETIND(GFFMC_SetIndicators) GETIND(GFFMC_GetIndicators, 15)
NUM(GFSECM_GetNumDevices, 14) READ5(GFSECM_GetControlVals, 14, "bbbbw")
NUM(GFMESM_GetNumDevices, 17) READ3(GFMESM_GetControlVals, 17, "bbb")
NUM(GFWCP_GetNumDevices, 18) READ1(GFWCP_GetControlVals, 18, "w") BRIGHT(GFWCP_SetBrightness)
EXPORT void GFWCP_SetIndColor(int unit, int light, int r, int g, int b) {
    Trace("GFWCP_SetIndColor %d %d %d %d %d", unit, light, r, g, b);
}
EXPORT void GFWCP_SetIndColorValue(int unit, int light, int value) {
    Trace("GFWCP_SetIndColorValue %d %d %d", unit, light, value);
}
EXPORT void GFWCP_GetIndColor(int unit, int light, uint8_t* r, uint8_t* g, uint8_t* b) {
    Trace("GFWCP_GetIndColor %d %d", unit, light);
    bool ok = unit >= 0 && unit < 16 && light >= 1 && light <= 6;
    *r = ok ? Colour[unit][light][0] : 0;
    *g = ok ? Colour[unit][light][1] : 0;
    *b = ok ? Colour[unit][light][2] : 0;
}
EXPORT void GFWCP_GetIndColorValue(int unit, int light, uint8_t* value) {
    Trace("GFWCP_GetIndColorValue %d %d", unit, light);
    *value = unit >= 0 && unit < 16 && light >= 1 && light <= 6 ? ColourValue[unit][light] : 0;
}
NUM(GFDIO_GetNumDevices, 19) READ7(GFDIO_GetSwitchVals, 19, "bbbbbbb") BRIGHT(GFDIO_SetBrightness)
EXPORT int GFDIO_GetBrightness(int unit) { Trace("GFDIO_GetBrightness %d", unit); return 0; }
EXPORT int GFDIO_GetIndicators(int unit) { Trace("GFDIO_GetIndicators %d", unit); return 0; }
EXPORT void GFDIO_SetIndicators(int unit, int b0, int b1, int b2, int b3) {
    Trace("GFDIO_SetIndicators %d %02X %02X %02X %02X", unit, b0, b1, b2, b3);
}
#endif
