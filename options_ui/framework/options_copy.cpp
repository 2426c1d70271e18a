#include <cstdio>
#include <cstring>

#include "controls/profiles/profiles.h"
#include "core/log.h"
#include "core/settings/ini_cache.h"
#include "core/settings/options.h"
#include "offsets/flights/autosave.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/traffic/ai_traffic.h"
#include "controls/buttons/button_table.h"
#include "controls/keys/key_table.h"
#include "options_ui/framework/assignment_copies.h"
#include "options_ui/calibration/calibration_page.h"
#include "options_ui/framework/axes_copy.h"
#include "options_ui/framework/options_dialogs.h"
#include "options_ui/gps_out/gps_out_page.h"

int fInOptions;
char SavedProfileName[256];

namespace {

struct MiscItems {
    bool pauseAfterCrash, throttleSyncAll, reversedElevatorTrim, disconnTrimForAP, zeroElevForAPAlt;
    bool useSystemTime, clearWeatherDynamics, rudderSpike, elevatorSpike, aileronSpike, clockSync;
    int clockSyncMins, magicBattery, saveDataWithFlights;
    int tcasRange1, tcasRange2, tcasId;
    bool zapSoundOn;
    char zapSoundFile[255];
    double zapAir, zapAirLimits[2], zapGround, zapGroundLimits[2], zapCylinder;
    uint32_t switch3302;
};

MiscItems MiscCopy;
AutoSaveOptions AutoSaveCopy;
GpsOutOptions GpsOutCopy;
uint64_t LogOptionsCopy;
bool ShowPMCopy;
uint32_t Switch3302;
// Sections whose write failed: they are written at the next save even unchanged.
bool AutoSaveWritePending, GpsWritePending;

MiscItems TakeMisc() {
    MiscItems m{};
    m.pauseAfterCrash = PauseAfterCrash;
    m.throttleSyncAll = ThrottleSyncAll;
    m.reversedElevatorTrim = ReversedElevatorTrim;
    m.disconnTrimForAP = DisconnTrimForAP;
    m.zeroElevForAPAlt = ZeroElevForAPAlt;
    m.useSystemTime = UseSystemTime;
    m.clearWeatherDynamics = ClearWeatherDynamics;
    m.rudderSpike = RudderSpikeRemoval;
    m.elevatorSpike = ElevatorSpikeRemoval;
    m.aileronSpike = AileronSpikeRemoval;
    m.clockSync = ClockSync;
    m.clockSyncMins = ClockSyncMins;
    m.magicBattery = MagicBattery;
    m.saveDataWithFlights = SaveDataWithFlights;
    m.tcasRange1 = TCASrange1;
    m.tcasRange2 = TCASrange2;
    m.tcasId = TCASidIndex;
    m.zapSoundOn = ZapSoundOn;
    memcpy(m.zapSoundFile, ZapSoundFile, sizeof m.zapSoundFile);
    m.zapAir = ZapAirRange;
    m.zapGround = ZapGroundRange;
    memcpy(m.zapAirLimits, ZapAirLimits, sizeof m.zapAirLimits);
    memcpy(m.zapGroundLimits, ZapGroundLimits, sizeof m.zapGroundLimits);
    m.zapCylinder = ZapCylinderAltDiff;
    m.switch3302 = Switch3302;
    return m;
}

void PutMisc(const MiscItems& m) {
    PauseAfterCrash = m.pauseAfterCrash;
    ThrottleSyncAll = m.throttleSyncAll;
    ReversedElevatorTrim = m.reversedElevatorTrim;
    DisconnTrimForAP = m.disconnTrimForAP;
    ZeroElevForAPAlt = m.zeroElevForAPAlt;
    UseSystemTime = m.useSystemTime;
    ClearWeatherDynamics = m.clearWeatherDynamics;
    RudderSpikeRemoval = m.rudderSpike;
    ElevatorSpikeRemoval = m.elevatorSpike;
    AileronSpikeRemoval = m.aileronSpike;
    ClockSync = m.clockSync;
    ClockSyncMins = m.clockSyncMins;
    MagicBattery = m.magicBattery;
    SaveDataWithFlights = m.saveDataWithFlights;
    TCASrange1 = m.tcasRange1;
    TCASrange2 = m.tcasRange2;
    TCASidIndex = m.tcasId;
    ZapSoundOn = m.zapSoundOn;
    memcpy(ZapSoundFile, m.zapSoundFile, sizeof ZapSoundFile);
    ZapAirRange = m.zapAir;
    ZapGroundRange = m.zapGround;
    memcpy(ZapAirLimits, m.zapAirLimits, sizeof ZapAirLimits);
    memcpy(ZapGroundLimits, m.zapGroundLimits, sizeof ZapGroundLimits);
    ZapCylinderAltDiff = m.zapCylinder;
    Switch3302 = m.switch3302;
}

// The 0x3400 mirror of the log options.
uint16_t LogOptionsMirror(uint64_t o) {
    uint16_t m = uint16_t(o & 0x7F);
    if (o & LogBit(13)) m |= 0x80;
    if (o & LogBit(39)) m |= 0x100;
    m |= uint16_t(((o >> 60) & 7) << 9);
    if (o & LogBit(63)) m |= 0x1000;
    return m;
}

bool SameAutoSave(const AutoSaveOptions& a, const AutoSaveOptions& b) {
    return a.enabled == b.enabled && a.saveOnGround == b.saveOnGround && a.intervalMs == b.intervalMs &&
           a.alsoIntervalMs == b.alsoIntervalMs && a.files == b.files && _stricmp(a.alsoSave, b.alsoSave) == 0;
}

void SaveGpsOut() {
    GpsOutOptions now;
    GetGpsOutOptions(&now);
    bool portsSame = now.mask == GpsOutCopy.mask;
    bool rest = now.interval != GpsOutCopy.interval;
    for (int i = 0; i < 2; i++) {
        const GpsOutput &a = now.outputs[i], &b = GpsOutCopy.outputs[i];
        portsSame = portsSame && strcmp(a.portName, b.portName) == 0 && a.toLan == b.toLan && a.speed == b.speed;
        rest = rest || a.sentences != b.sentences;
    }
    if (portsSame) {
        if (rest || GpsWritePending) {
            WriteGpsOutSettings(0);
            WriteGpsOutSettings(1);
        }
        return;
    }
    if (GpsOutCopy.mask) CloseGpsOutPorts(false);
    WriteGpsOutSettings(0);
    WriteGpsOutSettings(1);
    OpenConfiguredGpsOutputs();
}

void SaveMiscExtras() {
    if (!TcasHeadersRecentlyWritten()) {
        uint8_t record[8] = {uint8_t(TCASrange1), uint8_t(TCASrange2), uint8_t(TCASidIndex), 0, 0,
                             uint8_t(TCASrange1), 0, 0};
        memcpy(TcasSettingsRecord, record, sizeof record);
        memcpy(OffsetReadImage + 0xF068, record, sizeof record);
        memcpy(OffsetReadImage + 0xE068, record, sizeof record);
        OffsetReadImage[0xE068] = uint8_t(TCASrange2);
    }
    uint16_t word = PeekOffset<uint16_t>(0x3302);
    PokeOffset<uint16_t>(0x3302, uint16_t((word & ~1u) | (Switch3302 & 1)));
}

}  // namespace

uint32_t Offset3302Switch() { return Switch3302; }
void SetOffset3302Switch(uint32_t on) { Switch3302 = on; }

void PrepareOptionsCopy(int id) {
    switch (id) {
    case OptionsAxes: PrepareAxesCopy(); break;
    case OptionsAutoSave: GetAutoSaveOptions(&AutoSaveCopy); break;
    case OptionsGpsOut: GetGpsOutOptions(&GpsOutCopy); break;
    case OptionsMisc: MiscCopy = TakeMisc(); break;
    case OptionsOffsetLogging: LogOptionsCopy = LogOptions; break;
    case OptionsButtons:
        ButtonsPageChanged = 0;
        CopyButtonTable();
        ShowPMCopy = ShowPMcontrols;
        break;
    case OptionsKeys:
        KeysPageChanged = 0;
        CopyKeyTable();
        ShowPMCopy = ShowPMcontrols;
        break;
    default: break;
    }
}

void RestoreOptionsCopy(int id) {
    snprintf(SavedProfileName, sizeof SavedProfileName, "%s", CurrentProfileName);
    switch (id) {
    case OptionsAxes: RestoreAxesCopy(); break;
    case OptionsAutoSave: SetAutoSaveOptions(AutoSaveCopy); break;
    case OptionsGpsOut: SetGpsOutOptions(GpsOutCopy); break;
    case OptionsMisc: PutMisc(MiscCopy); break;
    case OptionsOffsetLogging:
        LogOptions = LogOptionsCopy;
        PokeOffset<uint16_t>(0x3400, LogOptionsMirror(LogOptions));
        break;
    case OptionsButtons:
        // The page's own mark goes too: a cancelled deletion must not write the section.
        ButtonsPageChanged = 0;
        RestoreButtonTable();
        ShowPMcontrols = ShowPMCopy;
        break;
    case OptionsKeys:
        KeysPageChanged = 0;
        RestoreKeyTable();
        ShowPMcontrols = ShowPMCopy;
        break;
    default: break;
    }
    SaveOptions();
}

void SaveChangedOptions(int id) {
    ShowWaitPopup();
    unsigned failures = IniWriteFailures();
    bool profileChanged = strcmp(CurrentProfileName, SavedProfileName) != 0;
    FreeCalibrationArrows();
    switch (id) {
    case OptionsAxes: SaveAxesChanges(strcmp(CurrentProfileName, SavedProfileName) != 0); break;
    case OptionsAutoSave: {
        AutoSaveOptions now;
        GetAutoSaveOptions(&now);
        if (!SameAutoSave(now, AutoSaveCopy) || AutoSaveWritePending) {
            WriteAutoSaveConfig();
            AutoSaveWritePending = IniWriteFailures() != failures;
            if (now.enabled != AutoSaveCopy.enabled && now.enabled) ReadAutoSaveConfig();
        }
        break;
    }
    case OptionsGpsOut:
        SaveGpsOut();
        GpsWritePending = IniWriteFailures() != failures;
        break;
    case OptionsMisc: SaveMiscExtras(); break;
    case OptionsOffsetLogging:
        if (LogOptions != LogOptionsCopy)
            LogF("LogOptions changed, now %08X %08X", unsigned(LogOptions >> 32), unsigned(LogOptions & 0xFFFFFFFF));
        break;
    case OptionsButtons:
        if (profileChanged || ButtonsPageChanged || ButtonTableChanged()) WriteButtonsSection();
        break;
    case OptionsKeys:
        if (profileChanged || KeysPageChanged || KeyTableChanged()) WriteKeysSection();
        break;
    default: break;
    }
    SaveOptions();
    fInOptions -= 1;
    ReadGeneralLists();
    CloseWaitPopup();
}
