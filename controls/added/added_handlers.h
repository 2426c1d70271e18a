// The handlers behind RunAddedControl's table, one per group of numbers.
#pragma once
#include <cstdint>

typedef void (*AddedHandler)(uint32_t number, int32_t parameter, int runNow);

// Cockpit controls (cockpit_controls.cpp).
void AutoBrakeControl(uint32_t number, int32_t parameter, int runNow);
void SpoilerControl(uint32_t number, int32_t parameter, int runNow);
void ThrottleDisconnectControl(uint32_t number, int32_t parameter, int runNow);   // 1065-1067
void ThrottleSyncControl(uint32_t number, int32_t parameter, int runNow);         // 1140-1142
void AutopilotStepControl(uint32_t number, int32_t parameter, int runNow);
void RadioStepControl(uint32_t number, int32_t parameter, int runNow);
void FreezePositionControl(uint32_t number, int32_t parameter, int runNow);
void EngineAutoStartControl(uint32_t number, int32_t parameter, int runNow);
void EfisControl(uint32_t number, int32_t parameter, int runNow);
void TransponderModeControl(uint32_t number, int32_t parameter, int runNow);
void ComTransmitControl(uint32_t number, int32_t parameter, int runNow);

// Program, communication and traffic controls (program_controls.cpp).
void VoiceControl(uint32_t number, int32_t parameter, int runNow);
void KeySendControl(uint32_t number, int32_t parameter, int runNow);
void FocusControl(uint32_t number, int32_t parameter, int runNow);
void LogSwitchControl(uint32_t number, int32_t parameter, int runNow);
void ConsoleControl(uint32_t number, int32_t parameter, int runNow);
void LogFileControl(uint32_t number, int32_t parameter, int runNow);
void ProgramRequestControl(uint32_t number, int32_t parameter, int runNow);
void AutoSaveToggleControl(uint32_t number, int32_t parameter, int runNow);
void PauseControl(uint32_t number, int32_t parameter, int runNow);
void PanelVarsControl(uint32_t number, int32_t parameter, int runNow);
void DisplayToggleControl(uint32_t number, int32_t parameter, int runNow);
void SteerSpeedControl(uint32_t number, int32_t parameter, int runNow);
void TrafficDensityControl(uint32_t number, int32_t parameter, int runNow);
void CursorToggleControl(uint32_t number, int32_t parameter, int runNow);
// Button flags and key presses (controls/buttons/button_controls.cpp).
void ButtonFlagControl(uint32_t number, int32_t parameter, int runNow);
void KeyPressControl(uint32_t number, int32_t parameter, int runNow);
// 1084 "LuaKillAll" (program_controls.cpp).
void KillAllPluginsControl(uint32_t number, int32_t parameter, int runNow);
// Numbers whose feature is not built: each logs that it is not available.
void RemoteMenuClearControl(uint32_t number, int32_t parameter, int runNow);   // 1144
void UnavailableControl(uint32_t number, int32_t parameter, int runNow);
