#include "offsets/ipc/offset_images.h"

#include <windows.h>

#include "core/log.h"
#include "core/settings/options.h"
#include "offsets/ipc/ipc_services.h"
#include "offsets/ipc/ipc_windows.h"
#include "offsets/ipc/memory_access.h"
#include "offsets/simvars/simvar_table.h"

uint8_t OffsetReadImage[OffsetAreaSize];
uint8_t OffsetWriteImage[OffsetAreaSize];
uint8_t OffsetSideBuffer[SideBufferSize];

namespace {

bool InSideBuffer(uint32_t offset) { return offset >= SideBufferStart && offset < SideBufferStart + SideBufferSize; }

// Reads and writes both log for outside callers only; client mappings have a
// switch of their own (bit 29) besides the read or write switch.
bool WriteLogged(uint32_t offset, WriteSource source, bool fromClient) {
    if (source == SourceInternal) return false;
    bool on = LogOn(2) || (fromClient && (LogOn(29) || LogOn(30)));
    if (on && offset >= 0x8400 && offset <= 0x84FF) return LogRCwindow;
    return on;
}

// The SimVar step and all it starts (special offsets, the control dispatcher,
// the PM queues) belong to the GUI thread. A write from any other thread, such
// as an add-on DLL's own, hands its step over and waits, so writes keep their order.
void RunSimVarStepOnGuiThread(uint32_t offset, uint32_t size, bool internal, bool force) {
    HWND window = InternalWindowHandle;
    if (window && GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId()) {
        LPARAM marks = HandedOverWrite | (internal ? HandedOverInternal : 0) | (force ? HandedOverForce : 0);
        SendMessageA(window, WM_OFFSETSWRITTEN, offset, static_cast<LPARAM>(size) | marks);
        return;
    }
    RunSimVarStep(offset, size, internal, force);
}

}  // namespace

bool OffsetRangeValid(uint32_t offset, uint32_t size) {
    if (offset > OffsetAreaSize || size > OffsetAreaSize - offset) return false;
    // The side buffer holds 40 bytes; an access that starts there and runs past
    // its end is refused rather than served half from another area.
    if (size && InSideBuffer(offset) && size > SideBufferStart + SideBufferSize - offset) return false;
    return true;
}

uint32_t SimVarStepSerial;

void RunSimVarStep(uint32_t offset, uint32_t size, bool internal, bool force) {
    SimVarStepSerial++;
    uint32_t remaining = size;
    while (offset && remaining) {
        uint32_t before = remaining;
        offset = WriteOffsetToSim(offset, &remaining, internal, force);
        if (remaining >= before) break;   // a piece must shrink the range, or the walk would never end
    }
}

int WriteOffsets(uint32_t offset, uint32_t size, const void* data, WriteSource source, bool fromClient, bool force) {
    if (size && !MemoryReadable(data, size)) return 0;
    return WriteOffsetsFromKnownBuffer(offset, size, data, source, fromClient, force);
}

int WriteOffsetsFromKnownBuffer(uint32_t offset, uint32_t size, const void* data, WriteSource source, bool fromClient,
                                bool force) {
    if (offset < 16 || size > MaxWriteSize || !OffsetRangeValid(offset, size)) return 0;
    if (size == 0) return 1;
    bool logged = WriteLogged(offset, source, fromClient);

    if (source != SourceInternal && PluginWriteIntercepts(offset, data, size)) {
        if (logged) LogIpcAccess(offset, data, size, true, static_cast<int32_t>(source));
        return 1;
    }
    if (InSideBuffer(offset))
        memcpy(OffsetSideBuffer + (offset - SideBufferStart), data, size);
    else
        memcpy(OffsetWriteImage + offset, data, size);
    if (offset == 0x7B91 && NoActionOn7B91) NoteTransponderModeSent(*static_cast<const uint8_t*>(data));
    if (logged) LogIpcAccess(offset, data, size, true, static_cast<int32_t>(source));

    RunSimVarStepOnGuiThread(offset, size, source == SourceInternal, force);
    return 1;
}

int WriteOffsetsInternal(uint32_t offset, uint32_t size, const void* data, uint32_t flags) {
    return WriteOffsets(offset, size, data, flags ? SourceInternal : SourceAddOnDll, false, (flags & 0x80000000u) != 0);
}

int ReadOffsets(uint32_t offset, uint32_t size, void* dest, WriteSource source, bool fromClient) {
    if (size && OffsetRangeValid(offset, size) && !MemoryWritable(dest, size)) return 0;
    return ReadOffsetsToKnownBuffer(offset, size, dest, source, fromClient);
}

int ReadOffsetsToKnownBuffer(uint32_t offset, uint32_t size, void* dest, WriteSource source, bool fromClient) {
    if (!OffsetRangeValid(offset, size)) return 0;
    if (size == 0) return 1;
    if (InSideBuffer(offset))
        memcpy(dest, OffsetSideBuffer + (offset - SideBufferStart), size);
    else
        memcpy(dest, OffsetReadImage + offset, size);
    bool logged = source != SourceInternal && (LogOn(3) || (fromClient && LogOn(29)));
    if (logged || (offset >= 0xCC00 && offset <= 0xCFFF && LogOn(11)))
        LogIpcAccess(offset, dest, size, false, static_cast<int32_t>(source));
    return 1;
}
