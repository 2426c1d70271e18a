// An add-on DLL as outside authors write them: started with the main window,
// chained on every tick and frame, ended at exit. It uses the program's
// exports as add-ons do and records what it saw.
#include <cstdint>
#include <cstring>

#include "probe_common.h"
#include "../support/dialog_layout.h"

namespace {

using StateFn = BOOL (*)(DWORD, DWORD, void*);
using AllocFn = void (*)(uint32_t, void**);
using FreeFn = void (*)(void**);

HWND Main;
DWORD StartTime;
long Ticks, Frames;
DWORD FirstTick, LastTick;
// A 55 ms timer of the add-on's own on the program's GUI thread, beside the
// heartbeat from its first tick to its last: a busy machine delays and drops
// the ticks of both alike, so the two counts stay equal however loaded it is.
UINT_PTR OwnTimer;
long OwnTicks, OwnTicksAtLastBeat, TicksBeside;

VOID CALLBACK CountOwnTick(HWND, UINT, UINT_PTR, DWORD) { OwnTicks++; }

const UINT LogItems[] = {40017, 40018, 40019, 40024, 40020, 40021, 40082, 40055, 40023};

void RecordLogMenu(const char* when) {
    char marks[16] = "";
    HMENU menu = GetMenu(Main);
    for (size_t i = 0; i < sizeof LogItems / sizeof LogItems[0]; i++)
        marks[i] = (GetMenuState(menu, LogItems[i], MF_BYCOMMAND) & MF_CHECKED) ? '1' : '0';
    ProbeRecord("menu %s %s", when, marks);
}

// Add-ons > WebSocket Server as a user sees it, recorded at each change:
// Start and Stop enabled (1) or greyed (0), Auto-Start checked (1) or not.
void RecordWebSocketMenu() {
    static char last[16] = "";
    HMENU menu = GetMenu(Main);
    UINT start = GetMenuState(menu, 40059, MF_BYCOMMAND), stop = GetMenuState(menu, 40061, MF_BYCOMMAND),
         autoStart = GetMenuState(menu, 40057, MF_BYCOMMAND);
    if (start == UINT(-1) || stop == UINT(-1) || autoStart == UINT(-1)) return;
    char now[16];
    snprintf(now, sizeof now, "%d%d%d", !(start & MF_GRAYED), !(stop & MF_GRAYED), (autoStart & MF_CHECKED) != 0);
    if (strcmp(now, last) == 0) return;
    strcpy(last, now);
    ProbeRecord("wsmenu %s", now);
}

}  // namespace

extern "C" __declspec(dllexport) void MyStarter(HWND main) {
    Main = main;
    StartTime = GetTickCount();
    char cls[64] = "";
    GetClassNameA(main, cls, sizeof cls);
    ProbeRecord("MyStarter %s", cls);
    auto write = ProgramExport<StateFn>("ExWriteStateData");
    auto read = ProgramExport<StateFn>("ExReadStateData");
    uint32_t magic = 0x5A17C0DE, back = 0;
    if (write && read && write(0x0D70, 4, &magic) && read(0x0D70, 4, &back))
        ProbeRecord("offset 0D70 %08X", back);
    auto alloc = ProgramExport<AllocFn>("MyAllocMem");
    auto release = ProgramExport<FreeFn>("MyFree");
    void* block = nullptr;
    if (alloc) alloc(64, &block);
    ProbeRecord("alloc %s", block ? "ok" : "none");
    if (release) release(&block);
    RecordLogMenu("start");
}

// A test asks for a control through the offsets: control, parameter and
// selector at 0x66F0; the add-on sends it through the program's export, as
// add-ons do, and clears the request.
void SendRequestedControl() {
    using ReadFn = BOOL (*)(DWORD, DWORD, void*);
    using SendFn = void (*)(DWORD, DWORD, int);
    static auto read = ProgramExport<ReadFn>("ExReadStateData");
    static auto write = ProgramExport<ReadFn>("ExWriteStateData");
    static auto send = ProgramExport<SendFn>("ExSendEvent");
    int32_t request[3] = {};
    if (!read || !write || !send || !read(0x66F0, sizeof request, request) || !request[0]) return;
    int32_t none[3] = {};
    write(0x66F0, sizeof none, none);
    send(DWORD(request[0]), DWORD(request[1]), request[2]);
    ProbeRecord("sent %d %d %d", request[0], request[1], request[2]);
}

// A test asks for extra data through the offsets: channel and size at 0x66E0;
// the add-on sends that many bytes 'A'.. 'Z' repeated through the program's
// export, as GPS add-ons do, and clears the request.
void SendRequestedExtraData() {
    using ReadFn = BOOL (*)(DWORD, DWORD, void*);
    using ExtraFn = void (*)(uint32_t, const void*, uint32_t);
    static auto read = ProgramExport<ReadFn>("ExReadStateData");
    static auto write = ProgramExport<ReadFn>("ExWriteStateData");
    static auto extra = ProgramExport<ExtraFn>("ExSendExtraData");
    uint32_t request[2] = {};
    if (!read || !write || !extra || !read(0x66E0, sizeof request, request) || !request[1]) return;
    uint32_t none[2] = {};
    write(0x66E0, sizeof none, none);
    uint8_t data[512];
    uint32_t size = request[1] < sizeof data ? request[1] : sizeof data;
    for (uint32_t i = 0; i < size; i++) data[i] = uint8_t('A' + i % 26);
    extra(request[0], data, size);
    ProbeRecord("extra %u %u", request[0], size);
}

// A test asks for an L:var or H:var request of the internal window through
// the offsets at 0x6690: u32 message, u32 index, f64 value, name[64]. The
// add-on sends it from inside the process, records the answer and clears it.
struct WasmRequest {
    uint32_t message;
    uint32_t index;
    double value;
    char name[64];
};

void SendRequestedWasmMessage() {
    using ReadFn = BOOL (*)(DWORD, DWORD, void*);
    static auto read = ProgramExport<ReadFn>("ExReadStateData");
    static auto write = ProgramExport<ReadFn>("ExWriteStateData");
    WasmRequest r{};
    if (!read || !write || !read(0x6690, sizeof r, &r) || !r.message) return;
    WasmRequest none{};
    write(0x6690, sizeof none, &none);
    r.name[63] = 0;
    // The program's own: test programs running beside it make windows of the class too.
    HWND internal = nullptr;
    DWORD owner = 0;
    do internal = FindWindowExA(HWND_MESSAGE, internal, "AVRXINTERNAL", nullptr);
    while (internal && (GetWindowThreadProcessId(internal, &owner), owner != GetCurrentProcessId()));
    WPARAM name = reinterpret_cast<WPARAM>(r.name);
    double value = r.value;
    switch (r.message) {
    case 0x50A: {
        double got = -12345.0;
        SendMessageA(internal, r.message, name, reinterpret_cast<LPARAM>(&got));
        ProbeRecord("wasm 50A %s -> %.17g", r.name, got);
        break;
    }
    case 0x50C: {
        char* got = reinterpret_cast<char*>(1);
        SendMessageA(internal, r.message, reinterpret_cast<WPARAM>(&got), static_cast<LPARAM>(r.index));
        ProbeRecord("wasm 50C %u -> %s", r.index, got ? got : "(null)");
        break;
    }
    case 0x50D: {
        int32_t id = -7;
        SendMessageA(internal, r.message, name, reinterpret_cast<LPARAM>(&id));
        ProbeRecord("wasm 50D %s -> %d", r.name, id);
        break;
    }
    case 0x51D:
        SendMessageA(internal, r.message, r.index, reinterpret_cast<LPARAM>(&value));
        ProbeRecord("wasm 51D %u sent", r.index);
        break;
    default:   // 0x50B, 0x514, 0x517
        SendMessageA(internal, r.message, name, reinterpret_cast<LPARAM>(&value));
        ProbeRecord("wasm %X %s sent", r.message, r.name);
        break;
    }
}

// A test asks for a control through the control offsets from a thread of the
// add-on's own: control and parameter at 0x66E8. The thread writes 0x3114 and
// 0x3110 with the program's export, as add-ons with worker threads do.
DWORD WINAPI WriteControlOffsets(void* request) {
    int32_t* r = static_cast<int32_t*>(request);
    static auto write = ProgramExport<BOOL (*)(DWORD, DWORD, void*)>("ExWriteStateData");
    BOOL ok = write && write(0x3114, 4, &r[1]) && write(0x3110, 4, &r[0]);
    ProbeRecord("thread %lu wrote %d %d %s", GetCurrentThreadId(), r[0], r[1], ok ? "ok" : "failed");
    delete[] r;
    return 0;
}

void WriteRequestedControlFromThread() {
    using StateFn = BOOL (*)(DWORD, DWORD, void*);
    static auto read = ProgramExport<StateFn>("ExReadStateData");
    static auto write = ProgramExport<StateFn>("ExWriteStateData");
    int32_t request[2] = {};
    if (!read || !write || !read(0x66E8, sizeof request, request) || !request[0]) return;
    int32_t none[2] = {};
    write(0x66E8, sizeof none, none);
    int32_t* copy = new int32_t[2]{request[0], request[1]};
    HANDLE thread = CreateThread(nullptr, 0, WriteControlOffsets, copy, 0, nullptr);
    if (thread) CloseHandle(thread);
}

// A test asks for the layout check of one of the program's dialogs at
// 0x67F0: u32 'LAYT', u32 request number, u32 dialog handle. Made here, inside
// the program, the check measures captions at the dialog's own font; each
// problem is recorded, then the count, and the request is cleared.
void CheckRequestedLayout() {
    using StateFn = BOOL (*)(DWORD, DWORD, void*);
    static auto read = ProgramExport<StateFn>("ExReadStateData");
    static auto write = ProgramExport<StateFn>("ExWriteStateData");
    uint32_t request[3] = {};
    if (!read || !write || !read(0x67F0, sizeof request, request) || request[0] != 0x5459414C) return;
    uint32_t none[3] = {};
    write(0x67F0, sizeof none, none);
    HWND dialog = reinterpret_cast<HWND>(static_cast<uintptr_t>(request[2]));
    std::vector<std::string> problems;
    if (IsWindow(dialog)) problems = LayoutProblems(dialog);
    else problems.push_back("no such window");
    for (const std::string& p : problems) ProbeRecord("layout %u %s", request[1], p.c_str());
    ProbeRecord("layout %u done %u", request[1], unsigned(problems.size()));
}

// The option pages' ticks watched for a test (page_ticks.cpp).
void RecordRequestedTicks();

extern "C" __declspec(dllexport) void MyChainer(int frame) {
    (frame ? Frames : Ticks)++;
    if (!frame) SendRequestedControl();
    if (!frame) SendRequestedExtraData();
    if (!frame) SendRequestedWasmMessage();
    if (!frame) WriteRequestedControlFromThread();
    if (!frame) CheckRequestedLayout();
    if (!frame) RecordRequestedTicks();
    if (!frame) RecordWebSocketMenu();
    if (!frame) {
        LastTick = GetTickCount() - StartTime;
        if (Ticks == 1) FirstTick = LastTick;
        if (OwnTimer) TicksBeside++;
        OwnTicksAtLastBeat = OwnTicks;
        if (Ticks == 1) OwnTimer = SetTimer(nullptr, 0, 55, CountOwnTick);
    }
}

extern "C" __declspec(dllexport) void MyEnder() {
    if (OwnTimer) KillTimer(nullptr, OwnTimer);
    ProbeRecord("MyEnder ticks=%ld frames=%ld first=%lu last=%lu ms=%lu beside=%ld own=%ld", Ticks, Frames, FirstTick,
                LastTick, GetTickCount() - StartTime, TicksBeside, OwnTicksAtLastBeat);
    RecordLogMenu("end");
}
