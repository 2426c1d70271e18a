// One raw axis value to the value the simulator receives: the calibration
// formula with its centre zone, the response and synchronisation curves, the
// flap increments and detents, the steering blend and the smoothing filter.
#pragma once
#include <cstdint>

// 41 rows of 128: rows 0-14 the centred curves of slopes 1-15, rows 15-29 the
// S-curves of slopes -1..-15, rows 32-40 the synchronisation curves 0-8.
extern uint8_t ResponseCurveTable[41][128];

// Fills the centred and S-curve rows (once, at start-up).
void BuildSlopeCurves();
// Fills row 32 + curve from its pairs in SyncCurveSource.
void BuildSyncCurve(int curve);

// index 0-43; keepRange 1 returns the flap position 0..16384 instead.
int32_t ApplyCalibration(int index, int32_t raw, int keepRange);
int32_t ApplySlope(int index, int32_t value);
// which: 1 a rudder value, 0 a tiller value.
int32_t SteeringBlend(int32_t value, int which);
// One heartbeat step of the smoothing filter: the value to pass on.
int32_t FilterStep(double* state, int32_t input);
