// Setting the simulator's weather: the command word of the 0xC800 slot, the
// METAR text at 0xB000, the global clear and the weather mode kept by us.
#pragma once
#include <cstdint>

extern int GlobalModeSet;                 // 1: we last put the simulator into global mode
extern uint32_t LastCustomModeTick, LastGlobalModeTick;
extern int ThemeCleared;
extern uint32_t WeatherDynamics;
extern bool PositionChangeMark;           // set by the simulator's PositionChanged event

// source 0: the command word at 0xC800; 1: the METAR text at 0xB000.
void ProcessNwiCommand(int source);
void ClearWeatherToGlobal(int forceRate);
// Runs a pending clear request (NW_CLEAR); a non-zero flag keeps it pending.
int ProcessWeatherClear(int firstPass);
// Puts the simulator into global mode as our NW_GLOBAL does (0x04DC, tick).
void SetWeatherModeGlobal();

// The special-offset actions of the command slot and the text.
void CommandSlotWritten(uint32_t offset, uint32_t size);
void MetarTextWritten(uint32_t offset, uint32_t size);
