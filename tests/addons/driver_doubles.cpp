// Doubles of the two hardware driver DLLs, built from one source: DOUBLE_PFC
// makes "Dralvix64.DLL", DOUBLE_GA28R "Tolmera64.DLL"; DOUBLE_INCOMPLETE
// leaves out an entry point the program requires.
#include <cstdint>

#include "probe_common.h"

#define EXPORT extern "C" __declspec(dllexport)

namespace {
long Chains;

void RecordStart(void** record) {
    // The first two fields name the offset area; check that it is live.
    auto read = ProgramExport<BOOL (*)(DWORD, DWORD, void*)>("ExReadStateData");
    uint32_t viaExport = 0;
    if (read) read(0x3374, 4, &viaExport);
    bool same = record[0] == record[1] && record[0] != nullptr;
    ProbeRecord("start record=%s", same ? "ok" : "bad");
}
}  // namespace

#ifdef DOUBLE_PFC
EXPORT void PFCstart(void** record) {
    RecordStart(record);
    // Asks for its Add-ons menu entry, as the real driver does.
    if (auto link = ProgramExport<void (*)()>("ExPFClinkSimC")) link();
}
EXPORT void PFCstop() { ProbeRecord("stop chains=%ld", Chains); }
EXPORT void PFCchainYY() { Chains++; }
EXPORT void PFCchainFF() {}
// Remote PFC data from a LAN client: its size and first bytes.
EXPORT void PFCDLLremote(void* data, uint32_t size) {
    const uint8_t* b = static_cast<const uint8_t*>(data);
    ProbeRecord("remote %u %02X %02X %02X", size, size > 0 ? b[0] : 0, size > 1 ? b[1] : 0, size > 2 ? b[2] : 0);
}
#ifndef DOUBLE_INCOMPLETE
// Code 0 (a connection was made) carries the "Running in" line as its third argument.
EXPORT int PFCdispatchProc(int code, int, intptr_t text) {
    if (code == 0 && text)
        ProbeRecord("dispatch 0 %s", reinterpret_cast<const char*>(text));
    else
        ProbeRecord("dispatch %d", code);
    return code == 2 ? 2 : 0;   // 2: yes, add the menu entry
}
#endif
#endif

#ifdef DOUBLE_GA28R
EXPORT void GA28RStart(void** record) { RecordStart(record); }
#ifndef DOUBLE_INCOMPLETE
EXPORT void GA28RStop() { ProbeRecord("stop chains=%ld", Chains); }
#endif
EXPORT void GA28RChainYY() { Chains++; }
EXPORT void GA28RChainFF() {}
#endif
