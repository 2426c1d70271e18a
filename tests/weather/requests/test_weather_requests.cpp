// Weather request codes in process: reads from the aircraft weather record,
// list edits and their normalising, and a table of hostile requests whose
// data ends against an inaccessible page, each followed by a good request.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "offsets/ipc/offset_images.h"
#include "program_log.h"
#include "weather/legacy/legacy_weather.h"
#include "weather/record/nwi_record.h"
#include "weather/requests/request_codes.h"

namespace {

uint32_t Code(int kind, int action, int altitude = 0) {
    return uint32_t(kind) << 20 | uint32_t(action) << 16 | uint32_t(altitude);
}
enum { GetAt = 0, AddAt = 1, RemAt = 2, ModAt = 3, Get = 4, Clr = 5, Set = 6, SetAdv = 7 };

std::vector<uint8_t> Entry(std::initializer_list<int> words) {
    std::vector<uint8_t> b;
    for (int w : words) {
        uint16_t v = uint16_t(w);
        b.insert(b.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 2);
    }
    return b;
}
std::vector<uint8_t> Chain(std::initializer_list<std::vector<uint8_t>> entries) {
    std::vector<uint8_t> b;
    for (const auto& e : entries) b.insert(b.end(), e.begin(), e.end());
    return b;
}
uint16_t WordAt(const uint8_t* p, int i) {
    uint16_t v;
    memcpy(&v, p + 2 * i, 2);
    return v;
}

// Bytes placed to end right before a PAGE_NOACCESS page.
class Fence {
public:
    Fence() {
        base_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, 8192, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old;
        VirtualProtect(base_ + 4096, 4096, PAGE_NOACCESS, &old);
    }
    ~Fence() { VirtualFree(base_, 0, MEM_RELEASE); }
    uint8_t* Place(const std::vector<uint8_t>& bytes) {
        uint8_t* at = base_ + 4096 - bytes.size();
        if (!bytes.empty()) memcpy(at, bytes.data(), bytes.size());
        return at;
    }
    uint8_t* Buffer(size_t size) { return base_ + 4096 - size; }

private:
    uint8_t* base_;
};

class WeatherRequests : public ::testing::Test {
protected:
    void SetUp() override {
        StartTestLog("wxreq_");
        FreeWeatherClientLists();
        ResetLegacyWeather();
        memset(OffsetReadImage + 0xC000, 0, 4096);
        memset(OffsetWriteImage + 0xC000, 0, 4096);
        PokeOffset<int32_t>(0x0574, 0);
        NewWeather* r = NwiRead(NwiAircraftSlot);
        r->pressure = 16208;
        r->drift = -3;
        r->vis = NwiVisLayer{1829, -457, 1500, 0};
        r->tempCount = 2;
        r->temp[0] = NwiTempLayer{0, 15, 3, 10};
        r->temp[1] = NwiTempLayer{1000, 5, 2, 0};
        r->windCount = 3;
        r->wind[0] = NwiWindLayer{600, 10, 5, 16384, 1, 0, 0, 0, 0};
        r->wind[1] = NwiWindLayer{2000, 20, 0, 32768, 0, 0, 0, 0, 0};
        r->wind[2] = NwiWindLayer{5000, 40, 0, 49152, 2, 1, 0, 0, 0};
        r->cloudCount = 1;
        r->cloud[0] = NwiCloudLayer{2000, 900, 50, 4, 9, 1, 0, int16_t(GroundAltitude), 1, 2, 0, 0};
    }
    int Read(uint32_t code, std::vector<uint8_t>& out, size_t size) {
        out.assign(size, 0xEE);
        return ReadWeatherIpc(code, uint32_t(size), out.data(), 0);
    }
    void Write(uint32_t code, const std::vector<uint8_t>& data) {
        WriteWeatherIpc(code, uint32_t(data.size()), fence.Place(data));
    }
    int ListEntries(int kind) {
        int n = 0;
        return WeatherClientList(kind, &n) ? n : -1;
    }
    Fence fence;
};

TEST_F(WeatherRequests, ReadsAnswerFromTheAircraftWeather) {
    std::vector<uint8_t> b;
    ASSERT_EQ(4, Read(Code(5, Get), b, 4));   // no room for an entry
    EXPECT_EQ(24, WordAt(b.data(), 0));
    EXPECT_EQ(0xFFFF, WordAt(b.data(), 1));
    ASSERT_EQ(12, Read(Code(3, GetAt, 500), b, 64));
    EXPECT_EQ(500, WordAt(b.data(), 2));
    EXPECT_EQ(10, WordAt(b.data(), 3));   // between 15 at 0 m and 5 at 1000 m
    EXPECT_EQ(5, WordAt(b.data(), 5));
    ASSERT_EQ(48, Read(Code(4, Get), b, 64));
    EXPECT_EQ(2, WordAt(b.data(), 1));   // entries that follow
    EXPECT_EQ(15, WordAt(b.data(), 4));  // gust as absolute knots
    EXPECT_EQ(0, WordAt(b.data() + 32, 1));
    ASSERT_EQ(32, Read(Code(4, Get), b, 40));   // complete entries only
    ASSERT_EQ(32, Read(Code(4, GetAt, 1500), b, 64));
    EXPECT_EQ(2000, WordAt(b.data(), 2));
    ASSERT_EQ(4, Read(Code(4, GetAt, 6000), b, 64));   // above every layer: the header
    ASSERT_EQ(12, Read(Code(3, GetAt, 3000), b, 64));
    EXPECT_EQ(0xFFFF, WordAt(b.data(), 1));
    EXPECT_EQ(1000, WordAt(b.data(), 2));
    ASSERT_EQ(8, Read(Code(2, Get), b, 64));
    EXPECT_EQ(16208, WordAt(b.data(), 2));
    ASSERT_EQ(4, Read(Code(2, GetAt), b, 64));
    EXPECT_EQ(16, WordAt(b.data(), 0));
    ASSERT_EQ(24, Read(Code(6, Get, 0), b, 24));
    float speed;
    memcpy(&speed, b.data() + 16, 4);
    EXPECT_FLOAT_EQ(10.0f, speed);
    ASSERT_EQ(10, Read(Code(1, Get), b, 64));
    PokeOffset<int32_t>(0x0574, 2500);   // above the surface visibility
    ASSERT_EQ(0, Read(Code(1, Get), b, 64));
}

TEST_F(WeatherRequests, EditsKeepEachListInOrder) {
    Write(Code(4, Set), Chain({Entry({16, 2, 1000, 10, 0, 0, 0, 0}), Entry({16, 1, 500, 12, 0, 0, 0, 0}),
                              Entry({16, 0, 3000, 20, 25, 0, 0, 0})}));
    int n;
    const uint8_t* list = WeatherClientList(4, &n);
    ASSERT_EQ(2, n);
    EXPECT_EQ(1, WordAt(list, 1));
    EXPECT_EQ(0, WordAt(list + 16, 1));
    EXPECT_EQ(3000, WordAt(list + 16, 2));
    const NewWeather* w = NwiRead(NwiWorkingSlot);   // the apply step took the list
    ASSERT_EQ(2, w->windCount);
    EXPECT_EQ(5, w->wind[1].gust);
    Write(Code(1, AddAt, 100), Entry({10, 0, 0, 0, 900}));
    list = WeatherClientList(1, &n);
    ASSERT_GE(n, 1);
    EXPECT_EQ(1829, WordAt(list, 2));
    Write(Code(3, Set), Entry({12, 0, 200, 11, 1, 7}));
    Write(Code(3, RemAt, 200), {});
    list = WeatherClientList(3, &n);
    ASSERT_EQ(1, n);
    EXPECT_EQ(15, WordAt(list, 3));   // the default entry
    EXPECT_EQ(3, WordAt(list, 4));
    Write(Code(3, ModAt, 0), Entry({12, 0, 999, 20, 2, 12}));
    list = WeatherClientList(3, &n);
    EXPECT_EQ(0, WordAt(list, 2));    // altitudes are not modified
    EXPECT_EQ(20, WordAt(list, 3));
    Write(Code(0, Clr), {});
    for (int kind = 1; kind <= 5; kind++) EXPECT_EQ(1, ListEntries(kind)) << kind;
}

TEST_F(WeatherRequests, AddAtStopsAtTheRecordsCapacity) {
    for (int i = 0; i < 30; i++) Write(Code(5, AddAt, 100 * i), Entry({24, 0, 100 * i + 50, 100 * i, 0, 4, 9, 0, 0, 0, 0, 0}));
    EXPECT_EQ(MaxCloudLayers, ListEntries(5));
    EXPECT_LE(NwiRead(NwiWorkingSlot)->cloudCount, MaxCloudLayers);
}

struct Hostile {
    const char* name;
    uint32_t code;
    std::vector<uint8_t> data;
};

TEST_F(WeatherRequests, HostileRequestsAreBoundedAndLaterOnesStillWork) {
    std::vector<uint8_t> endless;
    for (int i = 0; i < 200; i++) {
        auto e = Entry({16, 5, 100 + 10 * i, 5, 0, 0, 0, 0});
        endless.insert(endless.end(), e.begin(), e.end());
    }
    std::vector<uint8_t> zeroSize = Chain({Entry({0, 3, 100, 5, 0, 0, 0, 0}), Entry({16, 0, 200, 5, 0, 0, 0, 0})});
    const Hostile cases[] = {
        {"size beyond the data", Code(4, Set), Entry({0xFFFF, 0, 100, 5, 0, 0, 0, 0})},
        {"index beyond the data", Code(4, Set), Chain({Entry({16, 0x7FFF, 100, 5, 0, 0, 0, 0}), Entry({16, 9})})},
        {"endless chain", Code(4, Set), endless},
        {"entry of size 0", Code(4, Set), zeroSize},
        {"entry smaller than its kind", Code(5, Set), Entry({8, 0, 100, 50, 0, 4})},
        {"two bytes", Code(3, Set), Entry({12})},
        {"three bytes", Code(4, AddAt, 50), {16, 0, 1}},
        {"header only", Code(5, ModAt, 50), Entry({24, 0})},
        {"short clouds SetADV", Code(5, SetAdv), Entry({1, 2, 3, 4})},
        {"unknown kind", Code(9, Set), Entry({16, 0, 100, 5, 0, 0, 0, 0})},
        {"unknown action", Code(4, 12), Entry({16, 0, 100, 5, 0, 0, 0, 0})},
        {"kind and action at the top", 0xFFFFFF, Entry({16, 0})},
        {"no data", Code(4, Set), {}},
    };
    for (const Hostile& h : cases) {
        SCOPED_TRACE(h.name);
        Write(h.code, h.data);
        for (int kind = 1; kind <= 5; kind++) EXPECT_LE(ListEntries(kind), 64);
        EXPECT_LE(NwiRead(NwiWorkingSlot)->windCount, MaxWindLayers);
        Write(Code(4, Set), Chain({Entry({16, 1, 700, 8, 0, 0, 0, 0}), Entry({16, 0, 2500, 18, 0, 0, 0, 0})}));
        int n;
        const uint8_t* list = WeatherClientList(4, &n);
        ASSERT_EQ(2, n);
        EXPECT_EQ(18, WordAt(list + 16, 3));
    }
    for (uint32_t size = 0; size <= 4; size++) {
        uint8_t* buffer = fence.Buffer(size);
        EXPECT_EQ(size < 4 ? 0 : 4, ReadWeatherIpc(Code(5, Get), size, buffer, 0)) << size;
    }
    std::vector<uint8_t> b;
    for (int kind = 7; kind < 16; kind++) EXPECT_EQ(0, Read(Code(kind, Get), b, 64)) << kind;
    for (int action = 8; action < 16; action++) EXPECT_EQ(0, Read(Code(4, action), b, 64)) << action;
}

}  // namespace
