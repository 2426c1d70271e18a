#include "offsets/overlay/overlay.h"

#include <windows.h>

#include <cstring>

#include "core/log.h"
#include "core/memory.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/simvars/simvar_table.h"

namespace {

struct OffsetOverlay {
    OffsetOverlay* next;
    uint16_t offset;
    uint8_t size;
    uint8_t holdCount;
    uint8_t held[OverlayMaxSize];
    uint8_t saved[OverlayMaxSize];
};

OffsetOverlay* Overlays;
CRITICAL_SECTION OverlayLock;
struct LockInit {
    LockInit() { InitializeCriticalSection(&OverlayLock); }
} lockInit;

struct Locked {
    Locked() { EnterCriticalSection(&OverlayLock); }
    ~Locked() { LeaveCriticalSection(&OverlayLock); }
};

uint32_t End(const OffsetOverlay* e) { return uint32_t(e->offset) + e->size; }

// A destination inside the hold when the whole width is inside, else none.
uint8_t* Inside(OffsetOverlay* e, uint32_t at, uint32_t width) {
    if (at < e->offset || at >= End(e)) return nullptr;
    return at + width <= End(e) ? e->saved + (at - e->offset) : nullptr;
}

void HookOverlaySimVars(OffsetOverlay* e) {
    for (int32_t i = 1; i < SimVarRowCount; i++) {
        SimVarEntry& row = SimVarTable[i];
        if (!row.offset || row.offset >= OffsetAreaSize) continue;
        if (row.offset >= e->offset && row.offset < End(e)) row.destination[0] = Inside(e, row.offset, row.length ? row.length : 1);
        if (row.secondOffset >= e->offset && row.secondOffset < End(e)) {
            uint32_t w = (row.flags & 0x200A0426) ? 2 : row.code == 9 ? 8 : (row.code == 7 || row.code == 22) ? 4 : row.length;
            row.destination[1] = Inside(e, row.secondOffset, w ? w : 1);
        }
        if (row.thirdOffset >= e->offset && row.thirdOffset < End(e))
            row.destination[2] = Inside(e, row.thirdOffset, (row.flags & 0x20000400) ? 2 : 8);
    }
}

void RemoveOffsetOverlay(OffsetOverlay* e) {
    memcpy(OffsetReadImage + e->offset, e->saved, e->size);
    for (int32_t i = 0; i < SimVarRowCount; i++)
        for (uint8_t*& d : SimVarTable[i].destination)
            if (d >= e->saved && d < e->saved + OverlayMaxSize) d = nullptr;
}

void Unlink(OffsetOverlay* e) {
    for (OffsetOverlay** p = &Overlays; *p; p = &(*p)->next)
        if (*p == e) {
            *p = e->next;
            return;
        }
}

void Start(OffsetOverlay* e, uint16_t offset, uint8_t size, const uint8_t* bytes) {
    e->holdCount = OverlayHoldCount;
    e->offset = offset;
    e->size = size;
    memcpy(e->held, bytes, size);
    memcpy(e->saved, OffsetReadImage + offset, size);
    memcpy(OffsetReadImage + offset, bytes, size);
    HookOverlaySimVars(e);
}

}  // namespace

void AddOffsetOverlay(const uint8_t* request, uint32_t length) {
    if (length < 4) return;
    uint16_t offset;
    memcpy(&offset, request, 2);
    uint32_t size = request[2];
    if (size > length - 4) size = length - 4;   // only the bytes the client wrote
    if (size > OverlayMaxSize) size = OverlayMaxSize;
    if (offset + size > OffsetAreaSize) return;
    const uint8_t* bytes = request + 4;
    // A hold never changes 0x3364.
    uint16_t keep = PeekOffset<uint16_t>(0x3364);
    Locked lock;
    // Renewal: the same hold again.
    for (OffsetOverlay* e = Overlays; e; e = e->next)
        if (size && e->offset == offset && e->size == size) {
            memcpy(OffsetReadImage + offset, bytes, size);
            memcpy(e->held, bytes, size);
            e->holdCount = OverlayHoldCount;
            PokeOffset<uint16_t>(0x3364, keep);
            return;
        }
    // Every hold the request overlaps ends; a request over several holds
    // replaces them all with one. A release matching nothing adds nothing.
    uint32_t end = offset + (size ? size : 1);
    for (OffsetOverlay* e = Overlays; e;) {
        OffsetOverlay* next = e->next;
        if (offset < End(e) && end > e->offset) {
            RemoveOffsetOverlay(e);
            Unlink(e);
            MyFree(e);
        }
        e = next;
    }
    if (size) {
        auto* e = static_cast<OffsetOverlay*>(MyAllocMem(sizeof(OffsetOverlay)));
        if (e) {
            OffsetOverlay** p = &Overlays;
            while (*p && (*p)->offset < offset) p = &(*p)->next;
            e->next = *p;
            *p = e;
            Start(e, offset, uint8_t(size), bytes);
        }
    }
    PokeOffset<uint16_t>(0x3364, keep);
}

void CountOverlaysDown() {
    Locked lock;
    uint16_t keep = PeekOffset<uint16_t>(0x3364);
    for (OffsetOverlay* e = Overlays; e;) {
        OffsetOverlay* next = e->next;
        if (e->holdCount < 2) {
            RemoveOffsetOverlay(e);
            Unlink(e);
            MyFree(e);
        } else {
            e->holdCount--;
        }
        e = next;
    }
    PokeOffset<uint16_t>(0x3364, keep);
}

void RemoveAllOverlays() {
    Locked lock;
    uint16_t keep = PeekOffset<uint16_t>(0x3364);
    while (OffsetOverlay* e = Overlays) {
        RemoveOffsetOverlay(e);
        Overlays = e->next;
        MyFree(e);
    }
    PokeOffset<uint16_t>(0x3364, keep);
}

int ReadOffsetsOverlaid(uint32_t offset, uint32_t size, uint8_t* destination) {
    if (offset > OffsetAreaSize || size > OffsetAreaSize - offset) return 0;
    Locked lock;
    memcpy(destination, OffsetReadImage + offset, size);
    int under = 0;
    for (OffsetOverlay* e = Overlays; e; e = e->next) {
        uint32_t from = offset > e->offset ? offset : e->offset;
        uint32_t to = offset + size < End(e) ? offset + size : End(e);
        if (from >= to) continue;
        memcpy(destination + (from - offset), e->saved + (from - e->offset), to - from);
        under = 1;
    }
    return under;
}

int OverlayCount() {
    Locked lock;
    int n = 0;
    for (OffsetOverlay* e = Overlays; e; e = e->next) n++;
    return n;
}
