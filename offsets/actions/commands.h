// Offsets that carry commands for the program itself, and the timed special
// writes that the upkeep undoes.
#pragma once
#include <cstdint>

void FrictionWrite(uint32_t offset, uint32_t size);         // 0x7360
// A client's write of 0x310A with bit 3 (throttle disconnected) still in force.
bool ClientThrottleDisconnectHeld();
void OverlayRequestWrite(uint32_t offset, uint32_t size);   // 0x0024
void FreezeWrite(uint32_t offset, uint32_t size);           // 0x3540
void TimedFreezeWrite(uint32_t offset, uint32_t size);      // 0x3541
void ReverserWrite(uint32_t offset, uint32_t size);         // 0x0B4A, 0x0B4B
void SendKeyRingWrite(uint32_t offset, uint32_t size);      // 0x320F
void HotkeyMenuWrite(uint32_t offset, uint32_t size);       // 0x2FE0
void VirtualButtonWrite(uint32_t offset, uint32_t size);    // 0x29F0
void VirtualButtonWordsWrite(uint32_t offset, uint32_t size);   // 0x333F..0x3363
void HotkeyEntryWrite(uint32_t offset, uint32_t size);      // 0x3210..0x32EF
void AltimeterWrite(uint32_t offset, uint32_t size);        // 0x3542
void FlightFileWrite(uint32_t offset, uint32_t size);       // 0x3F00
void FuelTransferWrite(uint32_t offset, uint32_t size);     // 0x2F58
void ViewWrite(uint32_t offset, uint32_t size);             // 0x3126
void AxisTimerWrite(uint32_t offset, uint32_t size);        // 0x3109, 0x310A, 0x310B
void TimedDisconnectWrite(uint32_t offset, uint32_t size);  // 0x341A
void TrimTakeOverWrite(uint32_t offset, uint32_t size);     // 0x04A0
void KeyOrControlWrite(uint32_t offset, uint32_t size);     // 0x3100..0x32FF
void DisplayTextWrite(uint32_t offset, uint32_t size);      // 0x9800 (acts on 0x9BFD..0x9BFF)
void MacroCommandWrite(uint32_t offset, uint32_t size);     // 0x0D70
void SlewWrite(uint32_t offset, uint32_t size);             // 0x05DC

// The upkeep of the timed writes: every eighth regular-actions count.
void ExpireTimedWrites();
// The heartbeat's count-down of the timed position freeze 0x3541.
void CountFreezeDown();
