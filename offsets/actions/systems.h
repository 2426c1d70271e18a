// Writes to switch, system, autopilot, radio and clock offsets become the
// simulator's controls. Each function is one row (or run of rows) of the
// special-offset handler's systems part.
#pragma once
#include <cstdint>

void CopyToReadWrite(uint32_t offset, uint32_t size);       // 0x3308
void TrafficDensityWrite(uint32_t offset, uint32_t size);   // 0x0250..0x0255
void LightsWrite(uint32_t offset, uint32_t size);           // 0x0280, 0x0281, 0x028C, 0x0D0C
void FuelPumpWrite(uint32_t offset, uint32_t size);         // 0x0AEF..0x0B17
void ClockWrite(uint32_t offset, uint32_t size);            // 0x0238..0x0241
void PauseRequestWrite(uint32_t offset, uint32_t size);     // 0x0262
void EngineSystemsWrite(uint32_t offset, uint32_t size);    // 0x02B2..0x0BFD
void SimRateWrite(uint32_t offset, uint32_t size);          // 0x0C1A
void MaxBankWrite(uint32_t offset, uint32_t size);          // 0x2E04
void CabinWrite(uint32_t offset, uint32_t size);            // 0x3424..0x341F
void AdfWrite(uint32_t offset, uint32_t size);              // ADF frequencies and card
void SlewAndSmokeWrite(uint32_t offset, uint32_t size);     // 0x05D8..0x05EE, gyro drift
void AutopilotWrite(uint32_t offset, uint32_t size);        // 0x07B6..0x0810, 0x2EE0
void RadioWrite(uint32_t offset, uint32_t size);            // radios, slots, fuel selectors
void EngineSwitchWrite(uint32_t offset, uint32_t size);     // alternators, pumps, anti-ice
void ApuAndGroundWrite(uint32_t offset, uint32_t size);     // 0x2F80..0x31FC, camera
void SlopeOffsetWrite(uint32_t offset, uint32_t size);      // 0x08A2..0x08A5

// The ADF frequency from its main and extension words.
uint32_t PackAdfFrequency(uint16_t main, uint16_t extension);
// The number of rate steps from rate r to w: negative for decreases.
int SimRateSteps(uint32_t r, uint32_t w);
