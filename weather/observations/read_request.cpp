#include "weather/observations/read_request.h"

#include <cstring>

#include "core/log.h"
#include "core/timers/ticks.h"
#include "offsets/ipc/offset_images.h"
#include "weather/observations/observations.h"
#include "weather/record/nwi_record.h"

bool ReadSlotLogAsked;

namespace {

constexpr uint16_t SignatureOffset = 0xCC04, IcaoOffset = 0xCC08;
uint32_t CurrentSignature;
uint32_t CurrentSinceTick;

// A refused request leaves the slot's header as the current client wrote it.
void UndoWrite(uint32_t offset, uint32_t size) {
    uint32_t from = offset > SignatureOffset ? offset : SignatureOffset;
    uint32_t to = offset + size < 0xCC20u ? offset + size : 0xCC20u;
    if (from < to) memcpy(OffsetWriteImage + from, OffsetReadImage + from, to - from);
}

void AskObservation() {
    const NewWeather* w = NwiWrite(NwiReadSlot);
    if (memcmp(w->icao, "    ", 4) == 0)
        RequestWeatherObservation(3, 2, nullptr, w->latitude, w->longitude, ElevationMetres(w->elevation));
    else
        RequestWeatherObservation(3, 0, w->icao, 0, 0, 0);
}

}  // namespace

void ReadRequestWritten(uint32_t offset, uint32_t size) {
    uint32_t signature = PeekWriteImage<uint32_t>(SignatureOffset);
    if (LogOn(11)) LogF("### NWIR ### Weather Read Req: OldSig=%d, NewSig=%d", int(CurrentSignature), int(signature));
    memcpy(OffsetReadImage + 0x0598, OffsetWriteImage + IcaoOffset, 24);
    if (CurrentSignature && signature != CurrentSignature) {
        if (LogOn(1) || LogOn(11))
            LogF("Weather Read Rejected, incorrect signature supplied! (Current=%d (%d), new=%d)", int(CurrentSignature),
                 int((UpdateTickOffsets() - CurrentSinceTick) / 1000), int(signature));
        UndoWrite(offset, size);
        return;
    }
    if (PeekWriteImage<uint32_t>(IcaoOffset) != 0) {
        if (CurrentSignature != signature) CurrentSinceTick = UpdateTickOffsets();
        CurrentSignature = signature;
        ReadSlotLogAsked = true;
        AskObservation();
        return;
    }
    ReleaseReadRequest();
    if (LogOn(11)) WriteLogLine("### NWIR ### Weather Read Released (ICAO = 0)");
}

void ReleaseReadRequest() {
    CurrentSignature = 0;
    memset(OffsetReadImage + 0x0598, 0, 0x05B0 - 0x0598);
    OffsetReadImage[0x0371] &= 0xB3;
    OffsetWriteImage[0x0371] &= 0xB3;
}
