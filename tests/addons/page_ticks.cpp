// The option pages' tick (WM_PAGETICK) watched from inside the program for a
// test. A test asks at 0x67F0: u32 'TICK', u32 request number, u32 how many.
// From then on the add-on notes
// - each tick posted: the window, the posting thread and how long that thread
//   waited before it (the program's imports of WaitForSingleObject, Sleep and
//   PostMessageA are pointed at ours meanwhile), so the timer's own intervals
//   are seen however late a loaded machine wakes it;
// - each tick and page timer message this (the GUI) thread takes: the window
//   and the time it was posted (the message's own time, however late the page
//   takes it), and, through a subclass of the dialog, when its page has
//   handled it (the page marks itself served in there);
// - asked to, it holds this thread at the first tick or page timer message a
//   dialog gets (a loaded machine may bring the timer first, which serves the
//   page) until the posts have slowed down to their longest interval, as for a
//   page whose thread does not keep up.
// Other windows of the thread take messages of that number too: once that
// many ticks have reached one window, the imports go back and every note is
// recorded ("ticks N post WINDOW THREAD WAITED ORDER", "ticks N got WINDOW
// MESSAGE POSTED ORDER", "ticks N took WINDOW MESSAGE ORDER"), then "ticks N
// done POSTS GOT".
#include <windows.h>

#include <cstdint>
#include <cstring>

#include "page_ticks.h"
#include "probe_common.h"
#include "../support/test_support.h"

namespace {

constexpr UINT PageTick = WM_USER + 203;
constexpr UINT_PTR PageTimer = 21281;
constexpr long Room = 512;
constexpr int Windows = 16;
// A hold that ends unmet fails the test's checks of the notes; it ends well
// within the test's patience, so that the notes are still recorded and show why.
constexpr DWORD HoldLimit = Patience / 3;

CRITICAL_SECTION Lock;
TickPost Posts[Room];
TickGot Gots[Room];
TickTaken Takens[Room];
long PostCount, GotCount, TakenCount, MostToOneWindow, Wanted;
volatile LONG Order;
uint32_t Request;
bool HoldAsked, Held;
// The dialogs subclassed to see a message handled, and their own procedures.
struct Subclassed {
    HWND window;
    WNDPROC proc;
};
Subclassed Dialogs[Windows];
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
        if (PostCount < Room) Posts[PostCount++] = {window, GetCurrentThreadId(), waited, InterlockedIncrement(&Order)};
        LeaveCriticalSection(&Lock);
    }
    return RealPost(window, message, wParam, lParam);
}

bool Watched(UINT message, WPARAM wParam) {
    return message == PageTick || (message == WM_TIMER && wParam == PageTimer);
}

LRESULT CALLBACK NoteTaken(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Subclassed* d = nullptr;
    for (Subclassed& s : Dialogs)
        if (s.window == window) d = &s;
    if (!d) return DefWindowProcA(window, message, wParam, lParam);
    WNDPROC proc = d->proc;
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
        d->window = nullptr;
    }
    LRESULT result = CallWindowProcA(proc, window, message, wParam, lParam);
    if (Watched(message, wParam)) {
        EnterCriticalSection(&Lock);
        if (TakenCount < Room) Takens[TakenCount++] = {window, message, InterlockedIncrement(&Order)};
        LeaveCriticalSection(&Lock);
    }
    return result;
}

bool IsDialog(HWND window) {
    char name[16] = {};
    return GetClassNameA(window, name, sizeof name) && strcmp(name, "#32770") == 0;
}

void Subclass(HWND window) {
    Subclassed* free = nullptr;
    for (Subclassed& s : Dialogs) {
        if (s.window == window) return;
        if (!s.window && !free) free = &s;
    }
    if (!free || !IsDialog(window)) return;
    free->window = window;
    free->proc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(NoteTaken)));
}

// A dialog subclassed again on top of ours keeps ours (and its entry) below.
void Unsubclass() {
    for (Subclassed& s : Dialogs) {
        if (!s.window) continue;
        if (!IsWindow(s.window)) {
            s.window = nullptr;
        } else if (GetWindowLongPtrA(s.window, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(NoteTaken)) {
            SetWindowLongPtrA(s.window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(s.proc));
            s.window = nullptr;
        }
    }
}

// Holds this thread until a tick was posted to the dialog after the longest
// wait (other threads post messages of that number to the main window).
void HoldUntilSlowest(HWND dialog) {
    for (DWORD start = GetTickCount(); GetTickCount() - start < HoldLimit; Sleep(5)) {
        bool slowest = false;
        EnterCriticalSection(&Lock);
        for (long i = PostCount - 1; i >= 0 && !slowest; i--)
            slowest = Posts[i].window == dialog && Posts[i].waited >= LongestTickWait;
        LeaveCriticalSection(&Lock);
        if (slowest) return;
    }
}

LRESULT CALLBACK NoteGot(int code, WPARAM removed, LPARAM message) {
    const MSG* m = reinterpret_cast<const MSG*>(message);
    if (code == HC_ACTION && removed == PM_REMOVE && Watched(m->message, m->wParam)) {
        EnterCriticalSection(&Lock);
        if (GotCount < Room) {
            Gots[GotCount++] = {m->hwnd, m->message, m->time, InterlockedIncrement(&Order)};
            long toWindow = 0;
            for (long i = 0; i < GotCount; i++) toWindow += Gots[i].window == m->hwnd && Gots[i].message == PageTick;
            if (toWindow > MostToOneWindow) MostToOneWindow = toWindow;
        }
        LeaveCriticalSection(&Lock);
        Subclass(m->hwnd);
        if (HoldAsked && !Held && IsDialog(m->hwnd)) {
            Held = true;
            HoldUntilSlowest(m->hwnd);
        }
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
    Unsubclass();
    RestoreImports();
}

void RecordNotes() {
    EnterCriticalSection(&Lock);
    for (long i = 0; i < PostCount; i++)
        ProbeRecord("ticks %u post %08X %lu %lu %ld", Request, unsigned(reinterpret_cast<uintptr_t>(Posts[i].window)),
                    Posts[i].thread, Posts[i].waited, Posts[i].order);
    for (long i = 0; i < GotCount; i++)
        ProbeRecord("ticks %u got %08X %u %lu %ld", Request, unsigned(reinterpret_cast<uintptr_t>(Gots[i].window)),
                    Gots[i].message, Gots[i].posted, Gots[i].order);
    for (long i = 0; i < TakenCount; i++)
        ProbeRecord("ticks %u took %08X %u %ld", Request, unsigned(reinterpret_cast<uintptr_t>(Takens[i].window)),
                    Takens[i].message, Takens[i].order);
    ProbeRecord("ticks %u done %ld %ld", Request, PostCount, GotCount);
    LeaveCriticalSection(&Lock);
}

}  // namespace

// On each tick of the program (its GUI thread, where the pages live).
void RecordRequestedTicks() {
    using StateFn = BOOL (*)(DWORD, DWORD, void*);
    static auto read = ProgramExport<StateFn>("ExReadStateData");
    static auto write = ProgramExport<StateFn>("ExWriteStateData");
    if (Hook && (MostToOneWindow >= Wanted || GotCount == Room || PostCount == Room || TakenCount == Room)) {
        Stop();
        RecordNotes();
    }
    uint32_t request[4] = {};
    if (!read || !write || !read(0x67F0, sizeof request, request) || request[0] != PageTickRequest) return;
    uint32_t none[4] = {};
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
    PostCount = GotCount = TakenCount = MostToOneWindow = 0;
    LeaveCriticalSection(&Lock);
    HoldAsked = request[3] == 1;
    Held = false;
    Wanted = request[2] < uint32_t(Room) ? long(request[2]) : Room;
    Request = request[1];
    bool pointed = pinned && WaitedSlot != TLS_OUT_OF_INDEXES && PointImports();
    Hook = SetWindowsHookExA(WH_GETMESSAGE, NoteGot, nullptr, GetCurrentThreadId());
    ProbeRecord("ticks %u %s", Request, pointed && Hook ? "started" : "failed");
    if (!pointed || !Hook) Stop();
}
