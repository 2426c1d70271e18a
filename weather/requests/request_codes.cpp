#include "weather/requests/request_codes.h"

#include <cstring>
#include <initializer_list>

#include "core/log.h"
#include "core/memory.h"
#include "offsets/ipc/offset_images.h"
#include "weather/commands/nwi_commands.h"
#include "weather/legacy/legacy_weather.h"
#include "weather/log/weather_log.h"
#include "weather/record/nwi_record.h"

// Entries are u16 words: size, index (entries that follow; -1 none), then the
// kind's fields. Client data is outside input: every entry read is bounded by
// the data given, every list by its capacity.

namespace {

enum { GetAt = 0, AddAt = 1, RemAt = 2, ModAt = 3, Get = 4, Clr = 5, Set = 6, SetAdv = 7 };

constexpr int ListCapacity = 64;    // entries a client list holds
constexpr int MaxFields = 10;       // u16 fields after size and index

struct Entry {
    uint16_t size;
    int16_t index;
    uint16_t f[MaxFields];
};

struct ClientList {
    Entry* entries;   // ListCapacity entries, tracked memory
    int count;
};
ClientList Lists[6];

uint8_t AdventureData[6][32];
uint32_t AdventureSize[6];

int RecordCapacity(int kind) {
    static const int capacity[6] = {0, 1 + MaxUpperVisLayers, 1, MaxTempLayers, MaxWindLayers, MaxCloudLayers};
    return capacity[kind];
}

int Fields(int kind) { return int(WeatherEntrySize(kind) - 4) / 2; }

// The altitude an entry is placed by (upper altitude; temperatures: altitude).
int EntryAltitude(int kind, const Entry& e) { return kind == 3 ? SignedAltitude(e.f[0]) : e.f[0]; }

Entry DefaultEntry(int kind) {
    Entry e{uint16_t(WeatherEntrySize(kind)), 0, {}};
    switch (kind) {
    case 1: e.f[0] = 3048, e.f[2] = 15000; break;
    case 2: e.f[0] = 16211; break;
    case 3: e.f[1] = 15, e.f[2] = 3, e.f[3] = 15; break;
    case 4: e.f[0] = 610; break;
    }
    return e;
}

bool EnsureList(int kind) {
    if (Lists[kind].entries) return true;
    Lists[kind].entries = static_cast<Entry*>(MyAllocMem(sizeof(Entry) * ListCapacity));
    Lists[kind].count = 0;
    return Lists[kind].entries != nullptr;
}

void ClearList(int kind) {
    if (!EnsureList(kind)) return;
    Lists[kind].entries[0] = DefaultEntry(kind);
    Lists[kind].count = 1;
}

// ---- the aircraft record as entries -------------------------------------------------

int RecordEntries(int kind, const NewWeather* r, Entry* out) {
    int n = 0;
    auto add = [&](std::initializer_list<int> fields) {
        Entry e{uint16_t(WeatherEntrySize(kind)), 0, {}};
        int i = 0;
        for (int v : fields) e.f[i++] = uint16_t(v);
        out[n++] = e;
    };
    switch (kind) {
    case 1:
        add({r->vis.upper, r->vis.lower, r->vis.range});
        for (int i = 0; i < NwiUpperVisCount(r); i++) add({r->upperVis[i].upper, r->upperVis[i].lower, r->upperVis[i].range});
        break;
    case 2: add({r->pressure, r->drift}); break;
    case 3:
        for (int i = 0; i < NwiTempCount(r); i++)
            add({r->temp[i].altitude, r->temp[i].day, r->temp[i].nightVar, r->temp[i].dewPoint});
        break;
    case 4:
    case 6:
        for (int i = 0; i < NwiWindCount(r); i++) {
            const NwiWindLayer& l = r->wind[i];
            add({l.upper, l.speed, l.gust ? l.speed + l.gust : 0, l.direction, l.turbulence, l.shear});
            if (kind == 6) {
                float speed = float(l.speed + l.fraction / 65536.0), direction = float(l.direction * 360.0 / 65536.0);
                memcpy(&out[n - 1].f[6], &speed, 4);
                memcpy(&out[n - 1].f[8], &direction, 4);
            }
        }
        break;
    case 5:
        for (int i = 0; i < NwiCloudCount(r); i++) {
            const NwiCloudLayer& c = r->cloud[i];
            int base = (c.precipBase < 0 || c.precipBase > int(c.lower)) ? 0 : c.precipBase;
            add({c.upper, c.lower, c.deviation, c.cover, c.type, c.turbulence, c.icing, base, c.precipType, c.precipRate});
        }
        break;
    }
    return n;
}

// ---- reads -------------------------------------------------------------------

struct Reply {
    uint8_t* out;
    uint32_t size;
    uint32_t used;
};

bool PutEntry(Reply& r, const Entry& e, int16_t index) {
    uint32_t bytes = e.size;
    if (r.size - r.used < bytes) return false;
    Entry copy = e;
    copy.index = index;
    memcpy(r.out + r.used, &copy, bytes);
    r.used += bytes;
    return true;
}

void PutHeader(Reply& r, uint16_t size) {
    Entry head{size, -1, {}};
    memcpy(r.out, &head, 4);
    r.used = 4;
}

// Temperatures at altitude v, between the last layer below it and the first
// at or above it.
Entry InterpolatedTemperature(const Entry* layers, int count, int v) {
    int h = 0;
    while (h < count && EntryAltitude(3, layers[h]) < v) h++;
    Entry e = layers[h];
    e.f[0] = uint16_t(v);
    if (h == 0) return e;
    const Entry& low = layers[h - 1];
    int la = EntryAltitude(3, low), ha = EntryAltitude(3, layers[h]);
    if (la == ha) return e;
    for (int i = 1; i <= 3; i++) {
        int lv = int16_t(low.f[i]), hv = int16_t(layers[h].f[i]);
        e.f[i] = uint16_t(int(lv + double(hv - lv) * (v - la) / (ha - la) + 0.5));
    }
    return e;
}

int ReadReply(int kind, int action, int v, Reply& r) {
    const NewWeather* rec = NwiRead(NwiAircraftSlot);
    uint16_t entrySize = uint16_t(WeatherEntrySize(kind));
    if (kind == 1) {
        int32_t a = PeekOffset<int32_t>(0x0574);
        if ((a < 0 ? 0 : a) > int(rec->vis.upper)) return 0;
    }
    PutHeader(r, kind == 2 && action == GetAt ? 16 : entrySize);
    if (kind == 2 && action == GetAt) return 4;
    static Entry layers[1 + MaxUpperVisLayers + MaxTempLayers + MaxWindLayers];
    int count = RecordEntries(kind, rec, layers);
    int first = 0;
    if (action == GetAt) {
        while (first < count && EntryAltitude(kind, layers[first]) < v) first++;
        if (first == count) {
            if ((kind == 1 || kind == 3) && count > 0) {
                r.used = 0;
                return PutEntry(r, layers[count - 1], -1) ? int(r.used) : 4;
            }
            return 4;
        }
        if (kind == 3) {
            r.used = 0;
            return PutEntry(r, InterpolatedTemperature(layers, count, v), 0) ? int(r.used) : 4;
        }
    }
    if (first == count) return 4;
    r.used = 0;
    for (int i = first; i < count; i++)
        if (!PutEntry(r, layers[i], int16_t(count - 1 - i))) break;
    return r.used ? int(r.used) : 4;
}

// ---- writes --------------------------------------------------------------------

void UpdateMasks(int kind) {
    uint32_t bits = 1u << (kind - 1);
    if (kind == 4) bits |= 1u << 5;
    WeatherReplacedMask |= bits;
    uint16_t status = PeekOffset<uint16_t>(0x04DC);
    PokeOffset<uint16_t>(0x04DC, uint16_t(status | ((status & bits) << 8)));
}

// Drops entries that break the kind's order, renumbers the rest.
void Normalise(int kind) {
    ClientList& list = Lists[kind];
    int kept = 0, previous = -1000;
    for (int i = 0; i < list.count; i++) {
        Entry e = list.entries[i];
        e.size = uint16_t(WeatherEntrySize(kind));
        bool keep = true;
        switch (kind) {
        case 1:
            if (e.f[0] == 0) e.f[0] = 1829;
            if (kept && int16_t(e.f[1]) < previous) e.f[1] = uint16_t(previous);
            keep = int(e.f[0]) > int(int16_t(e.f[1]));
            break;
        case 2: keep = kept == 0; break;
        case 3: keep = SignedAltitude(e.f[0]) > previous; break;
        case 4: keep = kept == 0 || int(e.f[0]) > previous; break;
        case 5:
            if (kept && int(e.f[1]) < previous) e.f[1] = uint16_t(previous);
            keep = e.f[0] > e.f[1] && e.f[3] != 0;
            break;
        }
        if (!keep) continue;
        previous = kind == 3 ? SignedAltitude(e.f[0]) : e.f[0];
        list.entries[kept++] = e;
    }
    list.count = kept;
    for (int i = 0; i < kept; i++) list.entries[i].index = int16_t(kept - 1 - i);
    if (kept == 0) ClearList(kind);
}

// Entry from client data; false when the data is shorter than the entry.
bool DataEntry(int kind, const uint8_t* data, uint32_t size, Entry* e) {
    uint32_t bytes = WeatherEntrySize(kind);
    if (size < bytes) return false;
    *e = Entry{};
    memcpy(e, data, bytes);
    return true;
}

void EditEntry(int kind, int action, int v, const uint8_t* data, uint32_t size) {
    if (kind == 2 && action == AddAt) action = ModAt;
    if (kind == 2 && action == RemAt) {
        ClearList(kind);
        UpdateMasks(kind);
        return;
    }
    if ((action == AddAt || action == ModAt) && size < 4) return;
    ClientList& list = Lists[kind];
    if (!list.entries) {
        if (!EnsureList(kind)) return;
        static Entry layers[1 + MaxUpperVisLayers + MaxTempLayers + MaxWindLayers];
        list.count = RecordEntries(kind, NwiRead(NwiAircraftSlot), layers);
        memcpy(list.entries, layers, sizeof(Entry) * list.count);
        if (list.count == 0 && action != AddAt) {
            UpdateMasks(kind);
            return;
        }
    }
    int at = 0;
    if (kind != 2)
        while (at < list.count && EntryAltitude(kind, list.entries[at]) < v) at++;
    Entry d;
    if (action == AddAt) {
        if (!DataEntry(kind, data, size, &d) || list.count >= RecordCapacity(kind)) {
            UpdateMasks(kind);
            return;
        }
        memmove(list.entries + at + 1, list.entries + at, sizeof(Entry) * (list.count - at));
        list.entries[at] = d;
        list.count++;
    } else if (at < list.count) {
        Entry& e = list.entries[at];
        if (action == RemAt) {
            memmove(list.entries + at, list.entries + at + 1, sizeof(Entry) * (list.count - at - 1));
            list.count--;
        } else if (DataEntry(kind, data, size, &d)) {
            static const int firstField[6] = {0, 2, 0, 1, 1, 2};
            for (int i = firstField[kind]; i < Fields(kind); i++) e.f[i] = d.f[i];
        }
    }
    Normalise(kind);
    UpdateMasks(kind);
}

void SetList(int kind, const uint8_t* data, uint32_t size) {
    if (size < 4) return;
    uint32_t entrySize = WeatherEntrySize(kind);
    Entry head;
    memcpy(&head, data, 4);
    uint32_t n = head.index < 0 ? 0 : (uint32_t(head.index) + 1) * entrySize;
    if (n > size) n = size;
    if (!EnsureList(kind)) return;
    ClientList& list = Lists[kind];
    list.count = 0;
    if (n != 0 && n >= head.size && head.size >= entrySize) {
        uint32_t at = 0;
        // Each entry must lie wholly in the data the client gave.
        while (at + 4 <= n && list.count < ListCapacity) {
            Entry e{};
            memcpy(&e, data + at, 4);
            if (e.index < 0 || e.size < entrySize || at + entrySize > n) break;
            memcpy(&e, data + at, entrySize);
            list.entries[list.count++] = e;
            at += e.size;
        }
        Normalise(kind);
    } else {
        ClearList(kind);
    }
    UpdateMasks(kind);
}

}  // namespace

uint32_t WeatherEntrySize(int kind) {
    static const uint32_t sizes[8] = {0, 10, 8, 12, 16, 24, 24, 0};
    return kind >= 0 && kind < 8 ? sizes[kind] : 0;
}

int ReadWeatherIpc(uint32_t code, uint32_t size, void* data, int lengthFlag) {
    int kind = int((code >> 20) & 15), action = int((code >> 16) & 15);
    int result = 0;
    // Fewer than 4 bytes hold no entry header.
    if (data && size >= 4 && (action == GetAt || action == Get) && kind >= 1 && kind <= 6) {
        Reply r{static_cast<uint8_t*>(data), size, 0};
        result = ReadReply(kind, action, int(code & 0xFFFF), r);
    }
    if (LogOn(3) && data) LogIpcAccess(code, data, lengthFlag ? uint32_t(result) : size, false, SourceInProcess);
    return result;
}

int WriteWeatherIpc(uint32_t code, uint32_t size, const void* data) {
    int kind = int((code >> 20) & 15), action = int((code >> 16) & 15);
    const uint8_t* d = static_cast<const uint8_t*>(data);
    if (!d) size = 0;
    if (LogOn(2) && d) LogIpcAccess(code, d, size, true, SourceInProcess);
    if (LogOn(1)) LogWeatherRequest(code, size, d);
    int v = int(code & 0xFFFF);
    if (kind <= 5) {
        switch (action) {
        case AddAt:
        case RemAt:
        case ModAt:
            if (kind) EditEntry(kind, action, v, d, size);
            break;
        case Clr:
            if (kind == 0) {
                ClearWeatherToGlobal(1);
                for (int k = 1; k <= 5; k++) {
                    ClearList(k);
                    UpdateMasks(k);
                }
            } else {
                ClearList(kind);
                UpdateMasks(kind);
            }
            break;
        case Set:
            if (kind) SetList(kind, d, size);
            break;
        case SetAdv: {
            bool rejected = (size >= 1 && size <= 5) || (kind == 5 && size < 10) || (kind == 4 && size < 8);
            if (kind && !rejected) {
                AdventureSize[kind] = size > sizeof AdventureData[kind] ? sizeof AdventureData[kind] : size;
                memcpy(AdventureData[kind], d, AdventureSize[kind]);
            }
            break;
        }
        default: break;
        }
    }
    ApplyFs98Weather(NwiRead(NwiWorkingSlot));
    return 0;
}

const uint8_t* WeatherClientList(int kind, int* entries) {
    if (kind < 1 || kind > 5 || !Lists[kind].entries) return nullptr;
    // The apply step reads the wire form: entries of the kind's size.
    static uint8_t wire[ListCapacity * 24];
    uint32_t size = WeatherEntrySize(kind);
    for (int i = 0; i < Lists[kind].count; i++) memcpy(wire + i * size, &Lists[kind].entries[i], size);
    *entries = Lists[kind].count;
    return wire;
}

void FreeWeatherClientLists() {
    for (ClientList& list : Lists) {
        MyFree(static_cast<void*>(list.entries));
        list.entries = nullptr;
        list.count = 0;
    }
}
