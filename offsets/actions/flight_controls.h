// Flight controls, engine levers, brakes and trims written by clients: the
// axis pass that runs before the SimVar rows, and the control rows.
#pragma once
#include <cstdint>

// Hold flags, slope calibration and hand-overs on every written range.
void ProcessAxisOffsetWrite(uint32_t offset, uint32_t size);

void BrakeRowsWrite(uint32_t offset, uint32_t size);     // 0x0BC4..0x0C01
void LeverRowsWrite(uint32_t offset, uint32_t size);     // throttles, props, mixtures, magnetos
void SurfaceRowsWrite(uint32_t offset, uint32_t size);   // 0x0BB2..0x0C06
void TrimRadiansWrite(uint32_t offset, uint32_t size);   // 0x2EB0 / 0x2EC0 / 0x0490 / 0x0498

// The trim offset value of a trim angle in radians.
int16_t TrimOffsetValue(double radians);
// The spoiler handle value 0x0BD0 as the controls it sends: arm, handle.
void SpoilerControls(uint32_t v, int32_t* arm, int32_t* handle);
