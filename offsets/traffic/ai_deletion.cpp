// Single AI aircraft: deletion by a move to the other side of the earth,
// controls sent to one aircraft, and the zapper that picks the aircraft in the
// user's way.
#include "offsets/traffic/ai_deletion.h"

#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "controls/control_send.h"
#include "controls/dispatcher/dispatcher.h"
#include "core/log.h"
#include "core/settings/options.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/simlink/sim_connection.h"
#include "offsets/simvars/controls_table.h"
#include "offsets/traffic/ai_traffic.h"
#include "simconnect/simconnect.h"

namespace {

double Antipode(double lon) { return lon > 0 ? lon - 180 : lon + 180; }

double AngleFromU32(uint16_t offset) { return double(PeekOffset<uint32_t>(offset)) * 360.0 / 4294967296.0; }

}  // namespace

int SetAntipodalPosition(uint32_t objectId, bool onGround) {
    SIMCONNECT_DATA_INITPOSITION p{};
    AiPosition ai;
    bool known = FindAiObject(objectId, &ai);
    if (known) {
        p.Latitude = -ai.lat;
        p.Longitude = Antipode(ai.lon);
        p.Altitude = ai.alt;
        p.Pitch = ai.pitch;
        p.Bank = ai.bank;
        p.Heading = ai.heading;
        p.OnGround = DWORD(ai.onGround);
    } else {
        p.Latitude = -PeekOffset<double>(0x6010);
        p.Longitude = Antipode(PeekOffset<double>(0x6018));
        p.Altitude = PeekOffset<double>(0x6020);
        p.Pitch = AngleFromU32(0x0578);
        p.Bank = AngleFromU32(0x057C);
        p.Heading = AngleFromU32(0x0580);
        p.OnGround = onGround ? 1 : 0;
    }
    p.Airspeed = 0xFFFFFFFE;   // keep the current speed
    if (LogOn(47)) {
        if (!known)
            LogF("Zapper: Setting Position for AI aircraft %d (%d): OnGround=%c, Lat=%.4f, Lon=%.4f, Alt=%dft, "
                 "Pitch=%.2f, Bank=%.2f, Hdg=%.2fT",
                 int(objectId), -1, p.OnGround ? 'Y' : 'N', p.Latitude, p.Longitude, int(p.Altitude), p.Pitch, p.Bank,
                 p.Heading);
        else
            LogF("Zapper: Setting Antipodal Position for AI aircraft %d (%d, type=%d): Tail=\"%s\", Airline=\"%s\", "
                 "Flight=\"%s\", Type=\"%s\", TAS=%d, OnGround=%c, Lat=%.4f, Lon=%.4f, Alt=%dft, Pitch=%.2f, "
                 "Bank=%.2f, Hdg=%.2fT",
                 int(objectId), int(objectId), ai.kind, ai.tail, ai.airline, ai.flight, ai.type, int(ai.airspeed),
                 p.OnGround ? 'Y' : 'N', p.Latitude, p.Longitude, int(p.Altitude), p.Pitch, p.Bank, p.Heading);
    }
    SimSendLock lock;
    if (!SimConnectHandle) return 0;
    if (SUCCEEDED(SimConnect_SetDataOnSimObject(SimConnectHandle, InitialPositionDefinition, objectId, 0, 0,
                                                sizeof p, &p)))
        RecordSentEvent(objectId, InitialPositionDefinition, 0);
    return 0;
}

bool DeleteAiAircraft(int32_t tcasId, uint32_t control, uint32_t parameter) {
    if (tcasId == 0) {
        if (control > 0xFFFF && parameter > 0xFFFF) {
            float lat, lon;
            memcpy(&lat, &control, 4);
            memcpy(&lon, &parameter, 4);
            SetReservedParking(lat, lon);
        }
        return false;
    }
    uint32_t object = uint32_t(-tcasId);
    if (LogOn(20)) {
        const char* name = control == 0xFFFF ? "<Zap>" : ControlsTableName(control);
        LogF("AI Command: Ref=%d [x%08X], Control=%d, Param=%d, %s%s", int(object), unsigned(object), int(control),
             int(parameter), name ? name : "<unknown>", "");
    }
    if (control == 0xFFFF) {
        // Only an aircraft the AI table follows is deleted: a stale or made-up
        // id must not send the user's aircraft to the antipode.
        AiPosition ai;
        if (object == UserObjectId || !FindAiObject(object, &ai)) {
            LogF("**** AI deletion refused: object %d is not an AI aircraft in the traffic table", int(object));
            return false;
        }
        if (LogOn(47)) LogF("### Deleting aircraft with Explorer Id=%d [x%08X]", int(object), unsigned(object));
        SetAntipodalPosition(object, true);
        RemoveAiObject(object, false, true);
        CountAiDeletion();
        if (LogOn(47)) WriteLogLine("### Aircraft deletion reported done!");
        return true;
    }
    SimSendLock lock;
    if (!SimConnectHandle) return false;
    if (SUCCEEDED(SimConnect_TransmitClientEvent(SimConnectHandle, object, control, parameter, 1, 0)))
        RecordSentEvent(object, control, parameter);
    return false;
}

void AiCommandWrite(uint32_t, uint32_t) {
    DeleteAiAircraft(PeekWriteImage<int32_t>(0x2900), PeekWriteImage<uint32_t>(0x2904), PeekWriteImage<uint32_t>(0x2908));
}

void AiPairCommandWrite(uint32_t, uint32_t) {
    DeleteAiAircraft(PeekWriteImage<int32_t>(0x28F8), PeekWriteImage<uint32_t>(0x28FC), 0);
}

// ---- the zapper ------------------------------------------------------------------

namespace {

struct ZapCandidate {
    int32_t id;
    double distance;
};

void PlayZapSound() {
    if (!ZapSoundOn) return;
    char path[MAX_PATH];
    snprintf(path, sizeof path, "%s", IniFilePath);
    char* slash = strrchr(path, '\\');
    size_t at = slash ? size_t(slash - path + 1) : 0;
    snprintf(path + at, sizeof path - at, "%s", ZapSoundFile);
    if (LogOn(47)) LogF("### Zapper: playing ZapSound '%s'...", path);
    PlaySoundA(path, nullptr, SND_FILENAME | SND_ASYNC | SND_NODEFAULT);
}

}  // namespace

void ZapAircraft(bool all, int32_t parameter) {
    bool ground = PeekOffset<uint16_t>(0x0366) != 0;
    double range = ground ? ZapGroundRange : ZapAirRange;
    const double* limits = ground ? ZapGroundLimits : ZapAirLimits;   // bearing, elevation
    double factor = parameter >= 0 && parameter <= 4 ? parameter + 1 : 1;
    double ulat, ulon;
    UserAircraftLatLon(&ulat, &ulon);
    double ualt = double(PeekOffset<int64_t>(0x0570)) / 4294967296.0 * 3.28084;
    double heading = AngleFromU32(0x0580);
    std::vector<ZapCandidate> found;
    for (uint16_t base : {uint16_t(0xE000), uint16_t(0xF000)}) {
        uint16_t used = std::min<uint16_t>(PeekOffset<uint16_t>(base + 4), 96);
        for (int i = 0; i < used; i++) {
            uint16_t at = uint16_t(base + 0x80 + 40 * i);
            int32_t id = PeekOffset<int32_t>(at);
            if (!id) continue;
            double lat = PeekOffset<float>(at + 4), lon = PeekOffset<float>(at + 8), alt = PeekOffset<float>(at + 12);
            double dlat = ulat - lat, dlon = (lon - ulon) * cos(fabs(lat + ulat) * M_PI / 360);
            double distance = SurfaceRangeNm(ulat, ulon, lat, lon);
            if (distance > range) continue;
            double height = fabs(alt - ualt);
            bool candidate;
            if (all) {
                candidate = height <= 500;
            } else if (!ground && ZapCylinderAltDiff != 0) {
                candidate = height <= ZapCylinderAltDiff;
            } else {
                candidate = true;
                if (distance != 0 && atan(height / (distance * 6076.1155)) * 180 / M_PI > limits[1]) candidate = false;
                double bearing = dlat == 0 ? (dlon > 0 ? 90 : 270) : atan2(dlon, lat - ulat) * 180 / M_PI;
                if (bearing < 0) bearing += 360;
                double off = fabs(bearing - heading);
                if (off > 180) off = 360 - off;
                if (off > limits[0] * factor) candidate = false;
            }
            if (candidate) found.push_back({id, distance});
        }
    }
    if (LogOn(47)) LogF("### Zapper: %d Aircraft meet criteria ...", int(found.size()));
    if (found.empty()) return;
    std::sort(found.begin(), found.end(), [](const ZapCandidate& a, const ZapCandidate& b) {
        return a.distance < b.distance;
    });
    // A candidate the AI table does not follow (a client's injected entry) is
    // refused and passed over; the sound goes with the first real deletion.
    bool deleted = false;
    for (const ZapCandidate& c : found) {
        if (!DeleteAiAircraft(c.id, 65535, 0)) continue;
        if (!deleted) PlayZapSound();
        deleted = true;
        ClearTcasEntryOf(c.id);
        if (!all) break;
    }
}

namespace {
bool AntipodalSwitch;
bool TrafficFrozen;
constexpr uint32_t SlewToggle = 65557;   // SLEW_TOGGLE
}

void AntipodalSwitchControl(uint32_t number, int32_t, int) {
    AntipodalSwitch = number == 1089 ? !AntipodalSwitch : number == 1090;
}

bool AntipodalSwitchOn() { return AntipodalSwitch; }

// The zapper and the freeze act at once whatever the run-now flag: the one
// parked slot belongs to the traffic densities, and a key or message that
// sends these already runs on the GUI thread.
void TrafficFreezeControl(uint32_t number, int32_t, int) {
    bool freeze = number == 1150 || (number == 1148 && !TrafficFrozen);
    TrafficFrozen = freeze;
    static uint32_t ids[AiTableLimit];
    int n = AiFreezeTargets(freeze, ids, AiTableLimit);
    for (int i = 0; i < n; i++) DeleteAiAircraft(-int32_t(ids[i]), SlewToggle, 0);
}

void ZapperControl(uint32_t number, int32_t parameter, int) {
    ZapAircraft(number == 1085, parameter);
}
