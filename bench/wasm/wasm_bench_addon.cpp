// The WASM benchmark's add-on DLL: a thread of its own reads one L:var through
// the internal window's request 0x50A as fast as the program answers and
// publishes each value, and the median time of a read, in the shared mapping.
#include <windows.h>

#include <algorithm>
#include <vector>

#include "bench/common/bench_common.h"
#include "bench/wasm/wasm_bench_shared.h"

namespace {

WasmBenchShared* Shared;
HANDLE ReaderThread;
volatile LONG Ending;

DWORD WINAPI Reader(void*) {
    HWND internal = nullptr;
    while (!(internal = FindWindowExA(HWND_MESSAGE, nullptr, "AVRXINTERNAL", nullptr))) Sleep(50);
    std::vector<double> trips;
    while (!Ending) {
        double value = 0, t0 = NowMs();
        // Bounded, so that the thread can end while the program's own thread
        // is in MyEnder.
        if (!SendMessageTimeoutA(internal, 0x50A, reinterpret_cast<WPARAM>(Shared->name),
                                 reinterpret_cast<LPARAM>(&value), SMTO_BLOCK, 100, nullptr))
            continue;
        double trip = NowMs() - t0;
        if (trips.size() < 500) {
            trips.push_back(trip);
            if (trips.size() == 500) Shared->tripMedianMs = Percentile(trips, 0.5);
        }
        Shared->value = value;
        InterlockedIncrement(&Shared->reads);
    }
    return 0;
}

}  // namespace

extern "C" __declspec(dllexport) void MyStarter(HWND) {
    HANDLE map = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, WasmBenchMapping);
    if (!map) return;
    Shared = static_cast<WasmBenchShared*>(MapViewOfFile(map, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(WasmBenchShared)));
    if (Shared) ReaderThread = CreateThread(nullptr, 0, Reader, nullptr, 0, nullptr);
}

extern "C" __declspec(dllexport) void MyChainer(int) {}

// The reader ends before the program unloads this DLL.
extern "C" __declspec(dllexport) void MyEnder() {
    InterlockedExchange(&Ending, 1);
    if (ReaderThread) WaitForSingleObject(ReaderThread, 1000);
}
