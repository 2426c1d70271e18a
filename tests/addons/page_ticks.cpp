// The option pages' tick (WM_PAGETICK) watched from inside the program for a
// test. A test asks at 0x67F0: u32 'TICK', u32 request number, u32 how many.
// From then on the add-on notes
// - each tick posted: the window, the posting thread and how long that thread
//   waited before it (the program's imports of WaitForSingleObject, Sleep and
//   PostMessageA are pointed at ours meanwhile), so the timer's own intervals
//   are seen however late a loaded machine wakes it;
// - each tick this (the GUI) thread takes: the window and the time it was
//   posted (the message's own time, however late the page takes it).
// Other windows of the thread take messages of that number too: once that
// many ticks have reached one window, the imports go back and every note is
// recorded ("ticks N post WINDOW THREAD WAITED", "ticks N got WINDOW
// POSTED"), then "ticks N done POSTS GOT".
#include <windows.h>

#include <cstdint>
#include <cstring>

#include "page_ticks.h"
#include "probe_common.h"

namespace {

constexpr UINT PageTick = WM_USER + 203;
constexpr long Room = 512;

CRITICAL_SECTION Lock;
TickPost Posts[Room];
TickGot Gots[Room];
long PostCount, GotCount, MostToOneWindow, Wanted;
uint32_t Request;
HHOOK Hook;
DWORD WaitedSlot = TLS_OUT_OF_INDEXES;   // per thread: its last timed wait

using WaitFn = DWORD(WINAPI*)(HANDLE, DWORD);
using SleepFn = void(WINAPI*)(DWORD);
using PostFn = BOOL(WINAPI*)(HWND, UINT, WPARAM, LPARAM);
WaitFn RealWait;
SleepFn RealSleep;
PostFn RealPost;

DWORD WINAPI NotedWait(HANDLE object, DWORD ms) {
    TlsSetValue(WaitedSlot, reinterpret_cast<void*>(static_cast<uintptr_t>(ms)));
    return RealWait(object, ms);
}

void WINAPI NotedSleep(DWORD ms) {
    TlsSetValue(WaitedSlot, reinterpret_cast<void*>(static_cast<uintptr_t>(ms)));
    RealSleep(ms);
}

BOOL WINAPI NotedPost(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == PageTick) {
        DWORD waited = static_cast<DWORD>(reinterpret_cast<uintptr_t>(TlsGetValue(WaitedSlot)));
        EnterCriticalSection(&Lock);
        if (PostCount < Room) Posts[PostCount++] = {window, GetCurrentThreadId(), waited};
        LeaveCriticalSection(&Lock);
    }
    return RealPost(window, message, wParam, lParam);
}

LRESULT CALLBACK NoteGot(int code, WPARAM removed, LPARAM message) {
    const MSG* m = reinterpret_cast<const MSG*>(message);
    if (code == HC_ACTION && removed == PM_REMOVE && m->message == PageTick) {
        EnterCriticalSection(&Lock);
        if (GotCount < Room) {
            Gots[GotCount++] = {m->hwnd, m->time};
            long toWindow = 0;
            for (long i = 0; i < GotCount; i++) toWindow += Gots[i].window == m->hwnd;
            if (toWindow > MostToOneWindow) MostToOneWindow = toWindow;
        }
        LeaveCriticalSection(&Lock);
    }
    return CallNextHookEx(Hook, code, removed, message);
}

// Points the program's import of `name` from `dll` at `to`; the target it had, or null.
void* PointImport(const char* dll, const char* name, void* to) {
    auto* base = reinterpret_cast<uint8_t*>(GetModuleHandleA(nullptr));
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!imports.VirtualAddress) return nullptr;
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name; d++) {
        if (_stricmp(reinterpret_cast<char*>(base + d->Name), dll) != 0 || !d->OriginalFirstThunk) continue;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData; names++, slots++) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (strcmp(reinterpret_cast<char*>(byName->Name), name) != 0) continue;
            DWORD was;
            if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &was)) return nullptr;
            void* old = reinterpret_cast<void*>(slots->u1.Function);
            InterlockedExchangePointer(reinterpret_cast<void**>(&slots->u1.Function), to);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, was, &was);
            return old;
        }
    }
    return nullptr;
}

// The real function is kept for good: wrappers still in use call it.
template <typename Fn>
bool PointAt(const char* dll, const char* name, void* wrapper, Fn& real) {
    void* was = PointImport(dll, name, wrapper);
    if (was && was != wrapper) real = reinterpret_cast<Fn>(was);
    return was != nullptr;
}

bool PointImports() {
    bool wait = PointAt("kernel32.dll", "WaitForSingleObject", reinterpret_cast<void*>(NotedWait), RealWait);
    bool sleep = PointAt("kernel32.dll", "Sleep", reinterpret_cast<void*>(NotedSleep), RealSleep);
    bool post = PointAt("user32.dll", "PostMessageA", reinterpret_cast<void*>(NotedPost), RealPost);
    return wait && sleep && post;
}

// A thread started while the imports were ours may go on calling through the
// addresses it read (compilers keep them in registers), so the wrappers must
// outlive every thread: the add-on is pinned, never unloaded.
void RestoreImports() {
    if (RealWait) PointImport("kernel32.dll", "WaitForSingleObject", reinterpret_cast<void*>(RealWait));
    if (RealSleep) PointImport("kernel32.dll", "Sleep", reinterpret_cast<void*>(RealSleep));
    if (RealPost) PointImport("user32.dll", "PostMessageA", reinterpret_cast<void*>(RealPost));
}

void Stop() {
    if (Hook) UnhookWindowsHookEx(Hook);
    Hook = nullptr;
    RestoreImports();
}

void RecordNotes() {
    EnterCriticalSection(&Lock);
    for (long i = 0; i < PostCount; i++)
        ProbeRecord("ticks %u post %08X %lu %lu", Request, unsigned(reinterpret_cast<uintptr_t>(Posts[i].window)),
                    Posts[i].thread, Posts[i].waited);
    for (long i = 0; i < GotCount; i++)
        ProbeRecord("ticks %u got %08X %lu", Request, unsigned(reinterpret_cast<uintptr_t>(Gots[i].window)),
                    Gots[i].posted);
    ProbeRecord("ticks %u done %ld %ld", Request, PostCount, GotCount);
    LeaveCriticalSection(&Lock);
}

}  // namespace

// On each tick of the program (its GUI thread, where the pages live).
void RecordRequestedTicks() {
    using StateFn = BOOL (*)(DWORD, DWORD, void*);
    static auto read = ProgramExport<StateFn>("ExReadStateData");
    static auto write = ProgramExport<StateFn>("ExWriteStateData");
    if (Hook && (MostToOneWindow >= Wanted || GotCount == Room || PostCount == Room)) {
        Stop();
        RecordNotes();
    }
    uint32_t request[3] = {};
    if (!read || !write || !read(0x67F0, sizeof request, request) || request[0] != PageTickRequest) return;
    uint32_t none[3] = {};
    write(0x67F0, sizeof none, none);
    static bool ready = false, pinned = false;
    if (!ready) {
        ready = true;
        HMODULE self;
        pinned = GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                                    reinterpret_cast<LPCSTR>(&NotedWait), &self);
        InitializeCriticalSection(&Lock);
        WaitedSlot = TlsAlloc();
    }
    Stop();   // a new request replaces an unfinished one
    EnterCriticalSection(&Lock);
    PostCount = GotCount = MostToOneWindow = 0;
    LeaveCriticalSection(&Lock);
    Wanted = request[2] < uint32_t(Room) ? long(request[2]) : Room;
    Request = request[1];
    bool pointed = pinned && WaitedSlot != TLS_OUT_OF_INDEXES && PointImports();
    Hook = SetWindowsHookExA(WH_GETMESSAGE, NoteGot, nullptr, GetCurrentThreadId());
    ProbeRecord("ticks %u %s", Request, pointed && Hook ? "started" : "failed");
    if (!pointed || !Hook) Stop();
}
