// What the WASM benchmark and its add-on DLL share through a named mapping.
#pragma once
#include <windows.h>

constexpr const char* WasmBenchMapping = "Local\\TavrixWasmBench";

struct WasmBenchShared {
    char name[64];              // the L:var the add-on reads (set by the bench)
    volatile LONG reads;        // reads done so far
    double value;               // the last value read
    double tripMedianMs;        // median time of one read, once 500 were timed
};
