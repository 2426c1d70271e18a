// Control events that the simulator reports back: offsets kept in step with
// them, the holds of the hold byte 0x32F8 enforced by counter-controls, the
// brake indicator, the "Previous Flight" save on exit, and the event log line.
#pragma once
#include <cstdint>

// Five-word events give all five parameters and fiveWords 1; single-word events
// parameter 1 and zeros. GUI thread.
void LogReceivedEvent(uint32_t control, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4, uint32_t p5,
                      int fiveWords);

// The special-offset action of the hold byte 0x32F8: copied into the read image;
// the flaps or gear handle is noted when its hold begins.
void HoldByteWrite(uint32_t offset, uint32_t size);

// A brake is being increased: 0x32F9 reads 0xFF for the next second.
void MarkBrakeIncrease();

// The heartbeat's upkeep: the brake indicator 0x32F9 falls back after 1 s, the
// exit bit of 0x330C after 20 s.
void ClearReceivedEventMarks();

// Forgets the marks and holds (tests, a new connection).
void ResetReceivedEvents();
