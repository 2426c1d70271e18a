#include "controls/added/added_controls.h"

#include "controls/added/added_handlers.h"
#include "offsets/traffic/ai_deletion.h"

namespace {

struct AddedRange {
    uint32_t first, last;
    AddedHandler handler;
};

// Numbers not listed here (1012-1015, 1080-1083, 1086-1088, 1123, 1126-1130,
// 1145-1146) do nothing.
const AddedRange AddedRanges[] = {
    {1001, 1002, VoiceControl},
    {1003, 1005, ButtonFlagControl},
    {1006, 1006, KeySendControl},
    {1007, 1007, AutoBrakeControl},
    {1008, 1009, TrafficDensityControl},
    {1010, 1011, SpoilerControl},
    {1016, 1029, AutopilotStepControl},
    {1030, 1057, RadioStepControl},
    {1058, 1060, FreezePositionControl},
    {1061, 1064, EngineAutoStartControl},
    {1065, 1067, ThrottleDisconnectControl},
    {1068, 1069, VoiceControl},
    {1070, 1072, KeyPressControl},
    {1073, 1073, DisplayToggleControl},
    {1074, 1078, TrafficDensityControl},
    {1079, 1079, ZapperControl},
    {1084, 1084, KillAllPluginsControl},
    {1085, 1085, ZapperControl},
    {1089, 1091, AntipodalSwitchControl},
    {1092, 1092, ProgramRequestControl},
    {1093, 1113, EfisControl},
    {1114, 1114, PanelVarsControl},
    {1115, 1118, VoiceControl},
    {1119, 1122, TransponderModeControl},
    {1124, 1124, ComTransmitControl},
    {1125, 1125, FocusControl},
    {1131, 1133, LogSwitchControl},
    {1134, 1135, ConsoleControl},
    {1136, 1138, LogFileControl},
    {1139, 1139, CursorToggleControl},
    {1140, 1142, ThrottleSyncControl},
    {1143, 1143, UnavailableControl},        // weather plan file
    {1144, 1144, RemoteMenuClearControl},
    {1147, 1147, ProgramRequestControl},
    {1148, 1150, TrafficFreezeControl},
    {1151, 1151, AutoSaveToggleControl},
    {1152, 1152, PauseControl},
    {1153, 1153, SteerSpeedControl},
    {1154, 1155, ProgramRequestControl},
    {1156, 1156, FocusControl},
    {1157, 1157, ProgramRequestControl},
};

}  // namespace

void RunAddedControl(uint32_t number, int32_t parameter, int runNow) {
    for (const AddedRange& r : AddedRanges)
        if (number >= r.first && number <= r.last) return r.handler(number, parameter, runNow);
}
