// The write overlay: a client holds read-image bytes at its own values for
// a while; what the simulator reports meanwhile is collected out of sight and
// put back when the hold ends (12 s after its last renewal, on release, at stop).
#pragma once
#include <cstdint>

constexpr uint32_t OverlayMaxSize = 252;
constexpr uint8_t OverlayHoldCount = 12;

// Request: u16 offset, u8 size (0 releases), u8 unused, then the held bytes.
void AddOffsetOverlay(const uint8_t* request, uint32_t length);
// Once a second: holds not renewed for 12 counts end.
void CountOverlaysDown();
// At stop: every hold ends.
void RemoveAllOverlays();
// The offsets as the simulator reports them: 1 when a byte came from under a hold.
int ReadOffsetsOverlaid(uint32_t offset, uint32_t size, uint8_t* destination);
int OverlayCount();
