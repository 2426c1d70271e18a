#include "weather/observations/observations.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "core/timers/ticks.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/simlink/sim_connection.h"
#include "offsets/simlink/user_aircraft.h"
#include "weather/legacy/legacy_weather.h"
#include "weather/log/weather_log.h"
#include "weather/metar/metar_build.h"
#include "weather/metar/metar_parse.h"
#include "weather/observations/read_request.h"

WeatherRequestEntry WeatherRequestTable[WeatherRequestCount];
char MetarTextBuffers[8][MetarTextSize];
bool WeatherTypePending[8];
bool SimWeatherModeGlobal;
bool SimWeatherModeChangedToGlobal;

namespace {

NewWeather StationRecords[StationCacheSize];
int StationOrder[StationCacheSize] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,
                                      13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
char StationTimes[StationCacheSize][6];
int StationsInUse;
NewWeather ReferenceCopy;
bool ReferenceKept;
NewWeather WorkingRecord;

char LastResultLine[600];
int LastResultIndex = -1;

int NextRequestEntry;
uint32_t LastCacheStamp;

// Cache stamps strictly increase, so the newest station always sorts first.
uint32_t CacheStamp() {
    uint32_t tick = UpdateTickOffsets();
    LastCacheStamp = tick > LastCacheStamp ? tick : LastCacheStamp + 1;
    return LastCacheStamp;
}
uint32_t LastAircraftRequestTick;
uint32_t TypeSentTick[8];

constexpr uint32_t AircraftRequestPeriod = 5000, RequestGiveUp = 10000;

NewWeather* Destination(int type) {
    switch (type) {
    case 0: return NwiRead(NwiAircraftSlot);
    case 1: return NwiRead(NwiWorkingSlot);
    case 2: return NwiRead(NwiCommandSlot);
    case 3: return &WorkingRecord;
    case 4: return NwiWrite(NwiAircraftSlot);
    case 6: return NwiWrite(NwiCommandSlot);
    case 7: return NwiWrite(NwiReadSlot);
    default: return NwiWrite(NwiWorkingSlot);
    }
}

bool StationEmpty(int slot) {
    static const char zero[4] = {0, 0, 0, 0};
    return memcmp(StationRecords[slot].icao, zero, 4) == 0;
}

void ReadSlotObservation(const WeatherRequestEntry& entry) {
    NewWeather* read = NwiRead(NwiReadSlot);
    const NewWeather* written = NwiWrite(NwiReadSlot);
    int32_t elevation = WorkingRecord.elevation;
    memcpy(read, written, 32);
    memcpy(&WorkingRecord, written, 32);
    read->elevation = WorkingRecord.elevation = elevation;
    if (entry.kind == 2) {
        MergeLocalWeather(read, &WorkingRecord, written);
    } else {
        memcpy(reinterpret_cast<uint8_t*>(read) + 36, reinterpret_cast<uint8_t*>(&WorkingRecord) + 36, 1024 - 36);
        memcpy(read, written, 32);
        read->elevation = elevation;
    }
    if (ReadSlotLogAsked && LogOn(11)) LogNewWeather(read, 1);
    ReadSlotLogAsked = false;
    if (memcmp(read->icao, "    ", 4) == 0) PokeOffset<uint16_t>(0x032E, read->pressure);
}

}  // namespace

WeatherRequestEntry* WeatherRequestAt(int index) {
    return index >= 0 && index < WeatherRequestCount ? &WeatherRequestTable[index] : nullptr;
}

int WeatherRequestType(int index) {
    const WeatherRequestEntry* e = WeatherRequestAt(index);
    if (!e) return 5;
    return e->type < 0 || e->type > 7 ? 5 : e->type;
}

void ReceiveWeatherObservation(uint32_t requestNumber, const char* text) {
    uint32_t index = requestNumber & 0xFF;
    int type = int((requestNumber >> 28) & 7);
    if (index >= WeatherRequestCount) {
        if (LogOn(1)) LogF("**** Weather observation for request %08X dropped: no such request slot", unsigned(requestNumber));
        return;
    }
    WeatherRequestEntry& entry = WeatherRequestTable[index];
    if (entry.type >= 0 && entry.type < 8) entry.type = type;   // our requests carry their own type
    char* buffer = MetarTextBuffers[WeatherRequestType(int(index))];
    size_t n = 0;
    while (text && n < MetarTextSize - 1 && text[n]) n++;
    memcpy(buffer, text ? text : "", n);
    buffer[n] = 0;
    ProcessMetarReceived(int(index), n > 0);
}

void ProcessMetarReceived(int index, int textPresent) {
    WeatherRequestEntry* entry = WeatherRequestAt(index);
    if (!entry) return;
    int t = WeatherRequestType(index);
    entry->error = -1;
    if (!textPresent) {
        LogWeatherResult(index, "null Metar", 0, 0);
    } else {
        if (LogOn(1)) LogWeatherResult(index, nullptr, 1, GetTickCount() - entry->sentTick);
        NewWeather* dest = Destination(t);
        int errorPos = 0, count = 0;
        if (!ParseMetar(MetarTextBuffers[t], dest, index, t, &errorPos, &count)) {
            char text[48];
            snprintf(text, sizeof text, "bad Metar at char #%d", errorPos);
            LogWeatherResult(index, text, 0, 0);
            MetarTextBuffers[t][0] = 0;
        } else {
            if (dest->vis.range == 0) {
                dest->vis.range = 1;
                if (LogOn(1)) WriteLogLine("############# ZERO VIS READ !!!!!!!!! #############");
            }
            switch (t) {
            case 3: ReadSlotObservation(*entry); break;
            case 4: MergeLocalWeather(NwiRead(NwiAircraftSlot), NwiWrite(NwiAircraftSlot), NwiWrite(NwiWorkingSlot)); break;
            case 7: break;
            case 5:
                StoreNwiReadSlot(NwiWrite(NwiWorkingSlot));
                UpdateFs98WeatherOffsets();
                break;
            case 1:
                if (SimWeatherModeChangedToGlobal) {
                    memcpy(NwiWrite(NwiWorkingSlot), NwiRead(NwiWorkingSlot), sizeof(NewWeather));
                    memcpy(NwiRead(NwiAircraftSlot), NwiRead(NwiWorkingSlot), sizeof(NewWeather));
                    StampNwiSlot(5, nullptr);
                    StampNwiSlot(0, nullptr);
                }
                UpdateFs98WeatherOffsets();
                break;
            default: UpdateFs98WeatherOffsets(); break;
            }
        }
    }
    WeatherTypePending[t] = false;
}

void LogWeatherResult(int index, const char* text, int ok, uint32_t ms) {
    const WeatherRequestEntry* e = WeatherRequestAt(index);
    if (!LogOn(1) || !e) return;
    char own[48];
    if (!text) {
        if (ok) snprintf(own, sizeof own, "in (%u mSecs)", unsigned(ms));
        else snprintf(own, sizeof own, "Exception %d", int(e->error));
        text = own;
    }
    char where[160] = "";
    if (e->flags & 2) {
        char icao[7];
        memcpy(icao, e->icao, 6);
        icao[6] = 0;
        int n = snprintf(where, sizeof where, ", ICAO=%s", icao);
        if (e->flags & 1)
            snprintf(where + n, sizeof where - n, ", Lat=%.4f, Lon=%.4f, Alt=%.1fm", e->latitude, e->longitude,
                     e->altitude / 65536.0);
    }
    char line[sizeof LastResultLine];
    snprintf(line, sizeof line, "%s%s, WX request type %d%s", ok ? "WX Received " : "WX Error: ", text, int(e->type),
             where);
    if (index == LastResultIndex && strcmp(line, LastResultLine) == 0) return;
    WriteLogLine(line);
    strcpy(LastResultLine, line);
    LastResultIndex = index;
}

const WeatherRequestEntry* FindWeatherRequest(uint32_t sendId) {
    for (const WeatherRequestEntry& e : WeatherRequestTable)
        if (sendId && e.packet == sendId) return &e;
    return nullptr;
}

bool WeatherRequestException(uint32_t sendId, uint32_t code) {
    if (!sendId) return false;
    for (int i = 0; i < WeatherRequestCount; i++) {
        WeatherRequestEntry& e = WeatherRequestTable[i];
        if (e.packet != sendId) continue;
        e.error = int32_t(code);
        LogWeatherResult(i, nullptr, 0, 0);
        WeatherTypePending[WeatherRequestType(i)] = false;
        return true;
    }
    return false;
}

void MergeLocalWeather(NewWeather* dest, const NewWeather* local, const NewWeather* reference) {
    static NewWeather localCopy, referenceCopy;
    localCopy = *local;   // the destination may be one of the two
    referenceCopy = *reference;
    const NewWeather* r = &referenceCopy;
    char c = r->icao[0];
    bool named = ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) &&
                 memcmp(r->icao, "GLOB", 4) != 0;
    if (named) {
        ReferenceCopy = referenceCopy;
        ReferenceKept = true;
    } else if (ReferenceKept) {
        r = &ReferenceCopy;
    }
    *dest = localCopy;
    if (NwiTempCount(r)) {
        dest->tempCount = r->tempCount;
        memcpy(dest->temp, r->temp, sizeof dest->temp);
    }
    if (NwiWindCount(r)) {
        dest->windCount = r->windCount;
        memcpy(dest->wind, r->wind, sizeof dest->wind);
    }
    dest->vis = r->vis;
    if (NwiUpperVisCount(r)) {
        dest->upperVisCount = r->upperVisCount;
        memcpy(dest->upperVis, r->upperVis, sizeof dest->upperVis);
    }
    int a = PeekOffset<int32_t>(0x0574);
    int temps = NwiTempCount(dest);
    if (temps && NwiTempCount(&localCopy)) {
        int i = 0;
        while (i + 1 < temps && SignedAltitude(dest->temp[i + 1].altitude) <= a) i++;
        dest->temp[i].day = localCopy.temp[0].day;
        dest->temp[i].dewPoint = localCopy.temp[0].dewPoint;
    }
    int winds = NwiWindCount(dest);
    if (winds && NwiWindCount(&localCopy)) {
        int i = 0;
        while (i + 1 < winds && int(dest->wind[i].upper) <= a) i++;
        const NwiWindLayer& s = localCopy.wind[0];
        NwiWindLayer& l = dest->wind[i];
        l.speed = s.speed;
        l.fraction = s.fraction;
        l.gust = s.gust;
        l.direction = s.direction;
        l.turbulence = s.turbulence;
        l.shear = s.shear;
        l.variance = s.variance;
    }
    NwiVisLayer* vis = &dest->vis;
    int upper = NwiUpperVisCount(dest);
    if (!(vis->lower <= a && a < int(vis->upper))) {
        for (int i = 0; i < upper; i++) {
            vis = &dest->upperVis[i];
            if (vis->lower <= a && a < int(vis->upper)) break;
        }
    }
    vis->range = localCopy.vis.range;
}

void StoreNwiReadSlot(const NewWeather* record) {
    memcpy(OffsetReadImage + 0x0E80, record->icao, 4);
    int found = -1, empty = -1;
    for (int pos = 0; pos < StationCacheSize; pos++) {
        int slot = StationOrder[pos];
        if (found < 0 && memcmp(StationRecords[slot].icao, record->icao, 4) == 0 && !StationEmpty(slot)) found = pos;
        if (empty < 0 && StationEmpty(slot)) empty = pos;
    }
    bool isNew = found < 0;
    int pos = found;
    if (isNew) {
        pos = empty >= 0 ? empty : StationCacheSize - 1;
        StationRecords[StationOrder[pos]] = *record;
        if (pos + 1 > StationsInUse) StationsInUse = pos + 1;
    }
    int slot = StationOrder[pos];
    StationRecords[slot].stamp = CacheStamp();
    if (isNew || pos >= 9) {
        // A station found late in the list also takes the new observation.
        if (!isNew) {
            uint32_t stamp = StationRecords[slot].stamp;
            StationRecords[slot] = *record;
            StationRecords[slot].stamp = stamp;
        }
        memcpy(StationTimes[slot], record->obsTime, 6);
        std::stable_sort(StationOrder, StationOrder + StationsInUse,
                         [](int a, int b) { return StationRecords[a].stamp > StationRecords[b].stamp; });
        if (LogOn(1)) {
            char line[200] = "***ICAOset =";
            size_t n = strlen(line);
            for (int i = 0; i < StationCacheSize; i++)
                n += snprintf(line + n, sizeof line - n, " %.4s", StationRecords[StationOrder[i]].icao);
            WriteLogLine(line);
        }
        for (int i = 0; i < StationsInUse; i++)
            if (StationOrder[i] == slot) pos = i;
    } else if (memcmp(record->obsTime, StationTimes[slot], 6) != 0) {
        StationRecords[slot] = *record;
        StationRecords[slot].stamp = CacheStamp();
        memcpy(StationTimes[slot], record->obsTime, 6);
    }
    if (pos < 9 && LogOn(34)) BuildMetarFromNwi(&StationRecords[slot], 0, 1, slot, record->corrected != 0);
}

int StationCacheInUse() { return StationsInUse; }
const NewWeather* StationCacheRecord(int position) {
    return position >= 0 && position < StationCacheSize ? &StationRecords[StationOrder[position]] : nullptr;
}
char* StationCacheSentTime(int slot) { return StationTimes[slot < 0 || slot >= StationCacheSize ? 0 : slot]; }
NewWeather* StationCacheSlot(int slot) { return &StationRecords[slot < 0 || slot >= StationCacheSize ? 0 : slot]; }

void NoteSimWeatherMode(uint32_t mode, bool changed) {
    SimWeatherModeGlobal = mode == 3;
    if (changed) SimWeatherModeChangedToGlobal = mode == 3;
}

// ---- requests -------------------------------------------------------------------

bool RequestWeatherObservation(int type, int kind, const char* icao, double latitude, double longitude,
                               double altitudeMetres) {
    if (type < 0 || type > 7 || WeatherTypePending[type] || !SimConnectHandle) return false;
    int index = NextRequestEntry;
    WeatherRequestEntry e{};
    e.type = type;
    e.kind = kind;
    e.latitude = float(latitude);
    e.longitude = float(longitude);
    e.altitude = int32_t(altitudeMetres * 65536.0);
    if (kind == 0 && icao) {
        memcpy(e.icao, icao, 4);
        e.flags = 2;
    } else {
        e.flags = 1;
    }
    uint32_t number = 0x80000000u | uint32_t(type) << 28 | uint32_t(index);
    HRESULT hr;
    DWORD packet = 0;
    {
        SimSendLock lock;
        if (!SimConnectHandle) return false;
        if (kind == 0) hr = SimConnect_WeatherRequestObservationAtStation(SimConnectHandle, number, e.icao);
        else
            hr = SimConnect_WeatherRequestInterpolatedObservation(SimConnectHandle, number, e.latitude, e.longitude,
                                                                   float(altitudeMetres));
        if (SUCCEEDED(hr)) SimConnect_GetLastSentPacketID(SimConnectHandle, &packet);
    }
    if (FAILED(hr)) return false;
    e.packet = packet;
    e.sentTick = GetTickCount();
    WeatherRequestTable[index] = e;
    NextRequestEntry = (index + 1) % WeatherRequestCount;
    WeatherTypePending[type] = true;
    TypeSentTick[type] = e.sentTick;
    return true;
}

void WeatherObservationTick() {
    uint32_t now = GetTickCount();   // the second event's own TickNow stays as it was
    for (int t = 0; t < 8; t++)
        if (WeatherTypePending[t] && now - TypeSentTick[t] > RequestGiveUp) WeatherTypePending[t] = false;
    if ((PositionSeen & 3) != 3 || now - LastAircraftRequestTick < AircraftRequestPeriod) return;
    const double two32 = 4294967296.0;
    double latitude = double(PeekOffset<int64_t>(0x0560)) * 90.0 / (10001750.0 * two32);
    double longitude = double(PeekOffset<int64_t>(0x0568)) * 360.0 / (two32 * two32);
    double altitude = double(PeekOffset<int64_t>(0x0570)) / two32;
    if (RequestWeatherObservation(0, 2, nullptr, latitude, longitude, altitude)) LastAircraftRequestTick = now;
}

void ResetWeatherRequests() {
    memset(WeatherTypePending, 0, sizeof WeatherTypePending);
    LastAircraftRequestTick = 0;
}
