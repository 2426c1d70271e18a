// AI traffic in process, fed with the simulator's AI data messages: the AI
// list file, the limiter's frame-rate branch with its staggered cut, the
// zapper's sound, and the period's maximum and deletions at a simulator stop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/offset_features.h"
#include "core/settings/options.h"
#include "core/timers/ticks.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/simlink/sim_frames.h"
#include "offsets/simlink/sim_link.h"
#include "offsets/traffic/ai_deletion.h"
#include "offsets/traffic/ai_traffic.h"
#include "program_log.h"
#include "test_support.h"

namespace {

constexpr double UserLat = 47.0, UserLon = -122.0;

// One tagged AI data message for the aircraft in `slot`.
struct AiMessage {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(40);
    uint32_t count = 0;
    AiMessage(int slot, uint32_t object) {
        uint32_t request = AiDataRequestBase + uint32_t(slot);
        memcpy(bytes.data() + 12, &request, 4);
        memcpy(bytes.data() + 16, &object, 4);
    }
    void Put(uint32_t tag, const void* data, size_t size) {
        bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&tag), reinterpret_cast<const uint8_t*>(&tag) + 4);
        bytes.insert(bytes.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        count++;
    }
    AiMessage& Int(uint32_t tag, int32_t v) {
        Put(tag, &v, 4);
        return *this;
    }
    AiMessage& Real(uint32_t tag, double v) {
        Put(tag, &v, 8);
        return *this;
    }
    AiMessage& Text(uint32_t tag, const std::string& text, size_t size) {
        std::vector<char> field(size, 0);
        memcpy(field.data(), text.data(), std::min(text.size(), size));
        Put(tag, field.data(), size);
        return *this;
    }
    void Send() {
        memcpy(bytes.data() + 36, &count, 4);
        ReceiveAiObjectData(bytes.data(), uint32_t(bytes.size()));
    }
};

class AiUnits : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        dir = StartTestLog("ai_units_");
        memset(OffsetReadImage, 0, OffsetAreaSize);
        memset(OffsetWriteImage, 0, OffsetAreaSize);
        RestartAiTraffic(nullptr);
        ClearAiSlotStates();
        int64_t lat = int64_t(UserLat * 10001750.0 * 65536.0 * 65536.0 / 90.0);
        int64_t lon = int64_t(UserLon * 65536.0 * 65536.0 * 65536.0 * 65536.0 / 360.0);
        PokeOffset<int64_t>(0x0560, lat);
        PokeOffset<int64_t>(0x0568, lon);
        fStartedSim = 1;
        AddTrafficOptions = false;
        FrameRateAverage75 = 0;
        TickNow = 1000000;
    }
    void TearDown() override {
        RestartAiTraffic(nullptr);
        fStartedSim = 0;
        AddTrafficOptions = false;
        LogOptions = 1;
        CloseLogFile();
    }
    std::string Log() {
        CloseLogFile();
        std::string log = ReadTextFile(dir + "TAVRIX7.log");
        StartNewLogFile(2);
        return log;
    }
    // An airborne AI aircraft `nm` north of the user, with all the items
    // that make it counted.
    static void Airborne(uint32_t object, double nm) {
        int slot = FindOrAddAiSlot(object, 0);
        ASSERT_GE(slot, 0);
        AiMessage(slot, object)
            .Int(1, 0).Int(2, 0).Real(3, UserLat + nm / 60).Real(4, UserLon).Real(5, 8000).Real(6, 0)
            .Real(7, 0).Real(8, 0).Real(9, 90).Real(10, 250).Int(20, 0)
            .Send();
    }
};

TEST_F(AiUnits, AiListFileEveryThreeMinutesWhileBit12IsOn) {
    fStartedSim = 0;   // only the list: no updates
    int slot = FindOrAddAiSlot(4242, 0);
    ASSERT_GE(slot, 0);
    AiMessage(slot, 4242)
        .Text(14, "42", 8).Text(15, "N4242T", 32).Text(16, "Skyways", 64).Text(18, "B738", 32)
        .Text(19, "Fixture Boeing", 64).Text(25, "KSEA", 8)
        .Send();
    // Flags: added (bit 31) and the items received, 14, 15, 16, 18, 19 and 25.
    const std::string expected =
        "N,Slot,Flags,Id,Range,Type,User,Dest,Flight,Number,Model,Title\r\n"
        "1," + std::to_string(slot) + ",8106E000,4242,0.00,0,0,KSEA,Skyways 42,N4242T,B738,Fixture Boeing\r\n";
    auto list = [&](int n) { return ReadTextFile(dir + "AIlist_" + std::to_string(n) + ".csv"); };
    LogOptions = 1 | LogBit(12);
    uint32_t seen = TickNow;
    struct Step {
        uint32_t at;   // ms after the bit was first seen
        int files;     // lists written by then
    } steps[] = {{0, 0}, {29999, 0}, {30000, 1}, {100000, 1}, {209999, 1}, {210000, 2}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.at);
        TickNow = seen + s.at;
        AiTrafficTick(false);
        EXPECT_EQ(list(s.files), s.files ? expected : "");
        EXPECT_EQ(list(s.files + 1), "");
    }
    // Switched off and on again: the first list is 30 s after it is seen again.
    LogOptions = 1;
    TickNow += 500000;
    AiTrafficTick(false);
    LogOptions = 1 | LogBit(12);
    seen = TickNow += 1000;
    AiTrafficTick(false);
    TickNow = seen + 29999;
    AiTrafficTick(false);
    EXPECT_EQ(list(3), "");
    TickNow = seen + 30000;
    AiTrafficTick(false);
    EXPECT_EQ(list(3), expected);
}

// Target 30 fps, lower limit 50, upper 200, 80 aircraft measured at 20 fps
// (the last count still at its start, 16000): the cut counter is
// (80 - 50) / 8 = 3, one aircraft goes per update, the farthest first, and
// three limiter runs later the measured frame rate is set to 0, so the upper
// limit holds again.
TEST_F(AiUnits, FrameRateBelowTargetCutsToTheLowerLimitStaggered) {
    TrafficHiLimit = 200;
    TrafficLoLimit = 50;
    TargetFrameRate = 30;
    GroundPreference = PlannedAirportsPreference = 0;
    AddTrafficOptions = true;
    LogOptions = 1 | LogBit(12);
    for (uint32_t i = 0; i < 80; i++) ASSERT_NO_FATAL_FAILURE(Airborne(3000 + i, 1 + 0.25 * i));
    ASSERT_EQ(AiTrafficCount(), 80u) << "no cut while no frame rate is measured";
    FrameRateAverage75 = 20;
    struct Step {
        uint32_t counted;
        double frameRate;
    } steps[] = {{79, 20}, {78, 20}, {77, 20}, {76, 0}, {76, 0}};
    for (size_t n = 0; n < sizeof steps / sizeof *steps; n++) {
        SCOPED_TRACE(n);
        ASSERT_NO_FATAL_FAILURE(Airborne(3000, 1));   // one update of the nearest aircraft
        EXPECT_EQ(AiTrafficCount(), steps[n].counted);
        EXPECT_EQ(FrameRateAverage75, steps[n].frameRate);
    }
    AiPosition p;
    for (uint32_t i = 0; i < 80; i++) EXPECT_EQ(FindAiObject(3000 + i, &p), i < 76) << i;
    std::string log = Log();
    EXPECT_NE(log.find("### TRAFLIM: AIcount=80, Target=50"), std::string::npos) << log;
    EXPECT_NE(log.find("### TRAFLIM: Stagger cut by 3 aircraft (divisor=8)"), std::string::npos);
    EXPECT_NE(log.find("### TRAFLIM: Ctr 80 > 50, Del \"\" Id 3079"), std::string::npos);
    EXPECT_NE(log.find("### TRAFLIM: Ctr 77 > 50, Del \"\" Id 3076"), std::string::npos);
    size_t zeroed = log.find("### TRAFLIM: FRctr set to zero");
    ASSERT_NE(zeroed, std::string::npos);
    EXPECT_EQ(log.find("### TRAFLIM: FRctr set to zero", zeroed + 1), std::string::npos);
    EXPECT_EQ(log.find("### TRAFLIM: Ctr 76"), std::string::npos);

    // At the simulator's stop the period's maximum and deletions are logged;
    // the next period starts from the 76 still counted.
    EndAiTrafficPeriod(true);
    Airborne(5000, 30);
    EndAiTrafficPeriod(true);
    log = Log();
    EXPECT_NE(log.find("   Max AI traffic was 80 aircraft (Deleted 4)\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("   Max AI traffic was 77 aircraft\r\n"), std::string::npos) << log;
    TargetFrameRate = 0;
    AddTrafficOptions = false;
}

// The zapper's sound goes with the first aircraft it deletes, once per call,
// from the settings folder; no candidate, or only a client's entry the AI
// table does not follow, plays nothing.
TEST_F(AiUnits, ZapSoundWithTheFirstDeletionOnly) {
    LogOptions = 1 | LogBit(47);
    strcpy(ZapSoundFile, "sound\\firework.wav");
    std::string sound = "### Zapper: playing ZapSound '" + dir + "sound\\firework.wav'...";
    PokeOffset<uint16_t>(0x0366, 0);          // in the air: 1.5 nm, 2.5 degrees
    PokeOffset<uint32_t>(0x0580, 0);          // heading north
    PokeOffset<int64_t>(0x0570, int64_t(8000 / 3.28084 * 4294967296.0));
    auto entry = [](int index, int32_t id, double nm, double eastNm) {
        uint16_t at = uint16_t(0xF080 + 40 * index);
        PokeOffset<int32_t>(at, id);
        PokeOffset<float>(at + 4, float(UserLat + nm / 60));
        PokeOffset<float>(at + 8, float(UserLon + eastNm / 60 / cos(UserLat * M_PI / 180)));
        PokeOffset<float>(at + 12, 8000.0f);
        PokeOffset<uint16_t>(0xF004, uint16_t(std::max<int>(PeekOffset<uint16_t>(0xF004), index + 1)));
    };
    struct Case {
        const char* what;
        bool soundOn, all;
        int injected;   // table entries that the AI table does not follow
        int real;       // AI aircraft ahead within range
        int sounds, deleted;
    } cases[] = {
        {"one ahead", true, false, 0, 1, 1, 1},
        {"zap all, three", true, true, 0, 3, 1, 3},
        {"nothing in range", true, true, 0, 0, 0, 0},
        {"only a client's entry", true, false, 1, 0, 0, 0},
        {"a client's entry nearer than the aircraft", true, false, 1, 1, 1, 1},
        {"sound off", false, false, 0, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Log();
        RestartAiTraffic(nullptr);
        ClearAiSlotStates();
        memset(OffsetReadImage + 0xF000, 0, 0x1000);
        ZapSoundOn = c.soundOn;
        int index = 0;
        for (int i = 0; i < c.injected; i++) entry(index++, 900000 + i, 0.1, 0);
        for (int i = 0; i < c.real; i++) {
            uint32_t object = 6000 + uint32_t(i);
            ASSERT_GE(FindOrAddAiSlot(object, 0), 0);
            entry(index++, -int32_t(object), 0.5 + 0.2 * i, 0);
        }
        entry(index++, -7000, 5, 0);   // beyond the range: never a candidate
        ASSERT_GE(FindOrAddAiSlot(7000, 0), 0);
        ZapAircraft(c.all, 0);
        int deleted = 0;
        AiPosition p;
        for (int i = 0; i < c.real; i++)
            if (!FindAiObject(6000 + uint32_t(i), &p)) deleted++;
        EXPECT_EQ(deleted, c.deleted);
        EXPECT_TRUE(FindAiObject(7000, &p));
        std::string log = Log();
        int sounds = 0;
        for (size_t at = log.find(sound); at != std::string::npos; at = log.find(sound, at + 1)) sounds++;
        EXPECT_EQ(sounds, c.sounds) << log;
    }
    ZapSoundOn = true;
}

}  // namespace
