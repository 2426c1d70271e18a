// Operations that offset writes ask for: flights by offset, keystrokes and
// radio bytes, the toe brakes, trim take-over, pressure altitude and the
// slope calibration of the control offsets.
#pragma once
#include <windows.h>

#include <cstdint>

// u16 command (low byte 0 load, else save; high byte: a description follows
// the name), the name text (the caller's copy, NUL-terminated, may be cut).
void LoadOrSaveFlightByOffset(uint16_t command, char* name, size_t size);
// Keystroke 0x3200, switches 0x3100..0x3107 and radios 0x3118..0x3123.
void SendKeyOrControlOffset(uint32_t offset, uint32_t size);

// Toe brakes, 0..200 per side (0 left, 1 right).
void SetToeBrakeValue(int side, int32_t value);
int ToeBrakeValue(int side);
void SetToeBrakeFromAxis(int side, int32_t value);   // -16384..16383
void ApplyToeBrakes();                               // every heartbeat
// The brake release the calibration arms and disarms (both toe brakes pressed).
bool ToeBrakeReleaseArmed();
void DisarmToeBrakeRelease();
extern "C" __declspec(dllexport) void ExSetToeBrake(DWORD side, BYTE value);

// A released take-over bit of 0x04A0 puts the simulator's trim back into 0x0C02 / 0x0C04.
void RestoreTrimsOnRelease(uint8_t takeOver);
void UpdatePressureAltitude();
void StartWatchCountdown(bool on);   // 0x0FF0
void CountWatchDown();               // every heartbeat

// Slope calibration of the control offsets: axis 0 rudder, 1 elevator, 2 aileron.
void ComputeSlopeCoefficients(int axis, int maximum, int slope);
int32_t SlopeCalibrateOffsetValue(int axis, int32_t value);
void SlopeCoefficients(int axis, double* a, double* b);
