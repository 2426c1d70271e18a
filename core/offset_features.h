// What the settings readers and writers need of the offset features that are
// fed by them: slope curves, SimVar row logging, the AI slot tables and autosave.
#pragma once
#include <cstdint>

// Axis 0 rudder, 1 elevator, 2 aileron.
void ComputeSlopeCoefficients(int axis, int maximum, int slope);

// Marks every SimVar table row that overlaps first..last for logging.
void MarkSimVarRowsForLogging(uint32_t first, uint32_t last);

// Clears the two per-slot state tables of the AI traffic code.
void ClearAiSlotStates();

// The autosave switch of the running simulator generation.
extern bool AutoSaveSwitch;
