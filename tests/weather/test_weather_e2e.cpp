// Weather end to end: a client sets and reads the simulator's weather through
// TAVRIX7.exe, connected to the stand-in, which journals the weather calls
// and answers observation requests.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ipc_client.h"
#include "tests/simconnect/standin_control.h"
#include "test_support.h"
#include "tests/weather/support/text_count.h"
#include "weather/record/nwi_record.h"

namespace {

// The text of the n-th journalled observation set, without its quotes.
std::string SetText(const std::vector<std::string>& journal, size_t n) {
    for (const std::string& l : journal) {
        size_t at = l.find(" WeatherSetObservation ");
        if (at == std::string::npos) continue;
        if (n-- == 0) {
            size_t q = l.find('"', at);
            return q == std::string::npos ? "" : l.substr(q + 1, l.size() - q - 2);
        }
    }
    return "";
}

const std::string BaseIni =
    "[General]\r\nShowSplash=No\r\nOpenOnStart=Yes\r\nDetectToConnectDelay=1\r\nLogWeather=Yes\r\n";

uint32_t Code(int kind, int action, int altitude = 0) {
    return uint32_t(kind) << 20 | uint32_t(action) << 16 | uint32_t(altitude);
}

class WeatherE2e : public ::testing::Test {
protected:
    Standin sim;
    Process tavrix;
    HWND main = nullptr;
    std::unique_ptr<TavrixFolder> folder;

    void Start(const std::string& name, bool connect = true, const std::string& simArgs = "-window") {
        folder = std::make_unique<TavrixFolder>(name, BaseIni);
        if (connect) {
            ASSERT_TRUE(sim.Start(name + "_" + std::to_string(GetCurrentProcessId()), simArgs));
            ASSERT_NE(nullptr, FindProcessWindow("AceApp", sim.Proc().Id(), Patience));
        }
        ASSERT_TRUE(StartTavrix(tavrix, *folder));
        main = FindProcessWindow("FS98MAIN", tavrix.Id(), Patience);
        ASSERT_NE(nullptr, main);
        if (!connect) return;
        ASSERT_TRUE(LogHas("Number of FS control/events registered")) << folder->Log();
        ASSERT_TRUE(sim.Ok("scenario flying"));
        ASSERT_TRUE(LogHas("Requesting user aircraft data...")) << folder->Log();
    }
    bool LogHas(const std::string& text, DWORD ms = Patience) {
        return WaitFor([&] { return folder->Log().find(text) != std::string::npos; }, ms);
    }
    bool Write(uint32_t offset, const void* data, uint32_t size) { return IpcWriteOnce(main, offset, data, size); }
    bool Read(uint32_t offset, void* out, uint32_t size) { return IpcReadOnce(main, offset, out, size); }
    template <typename T>
    T Peek(uint32_t offset) {
        T v{};
        Read(offset, &v, sizeof v);
        return v;
    }
    bool Command(NewWeather w, uint16_t command) {
        w.command = command;
        return Write(0xC800, &w, sizeof w);
    }
    void TearDown() override {
        if (tavrix.Running()) {
            EXPECT_EQ(StopTavrix(tavrix), 0);
        }
    }
};

NewWeather Record(const char* icao) {
    NewWeather w{};
    memcpy(w.icao, icao, 4);
    w.pressure = 16208;
    w.vis = NwiVisLayer{1829, 0, 1000, 0};
    w.windCount = 1;
    w.wind[0] = NwiWindLayer{300, 10, 0, 49152, 0, 0, 0, 0, 0};
    w.tempCount = 1;
    w.temp[0] = NwiTempLayer{0, 15, 0, 8};
    return w;
}

TEST_F(WeatherE2e, CommandsAndTextsReachTheSimulator) {
    ASSERT_NO_FATAL_FAILURE(Start("wx_commands"));
    ASSERT_TRUE(Command(Record("TST0"), 2));   // NW_SETEXACT
    ASSERT_TRUE(sim.JournalHas("WeatherSetObservation 0 \"TST0 ", Patience));
    std::vector<std::string> j = sim.Journal();
    std::string text = SetText(j, 0);
    ASSERT_GE(text.size(), 13u) << text;
    EXPECT_EQ('Z', text[11]);
    EXPECT_EQ(" 27010KT&D300NG 16KM&B0&D1829 CLR 15/08&A0 Q1013 ", text.substr(12)) << text;
    EXPECT_EQ(1u, CountOf(j, " WeatherSetModeCustom"));
    ASSERT_TRUE(Command(Record("TST1"), 1));   // NW_SET within 5 s: no second mode call
    ASSERT_TRUE(sim.JournalHas("WeatherSetObservation 0 \"TST1 ", Patience));
    EXPECT_EQ(1u, CountOf(sim.Journal(), " WeatherSetModeCustom"));
    EXPECT_TRUE(LogHas("NW_SETEXACT weather command received, ICAO=TST0"));
    EXPECT_TRUE(LogHas("NW_SET weather command received, ICAO=TST1"));

    NewWeather dynamics{};
    dynamics.dynamics = 2;
    ASSERT_TRUE(Command(dynamics, 4));
    EXPECT_TRUE(sim.JournalHas("WeatherSetDynamicUpdateRate 3", Patience));
    EXPECT_TRUE(LogHas("NW_DYNAMICS command, setting weather dynamics = 2"));

    const char metar[] = "KXYZ 121651Z 09005KT 9999 Q1020";
    ASSERT_TRUE(Write(0xB000, metar, sizeof metar));
    EXPECT_TRUE(sim.JournalHas("WeatherSetObservation 0 \"KXYZ 121651Z 09005KT 9999 Q1020\"", Patience));
    ASSERT_TRUE(Command(NewWeather{}, 0x100));   // NW_ACTIVATE, pending
    const char later[] = "KXYZ 121700Z 10008KT 9999 Q1021";
    ASSERT_TRUE(Write(0xB000, later, sizeof later));
    ASSERT_TRUE(Command(NewWeather{}, 0x180));   // the text, pending: 30 s
    EXPECT_TRUE(sim.JournalHas("WeatherSetObservation 30 \"KXYZ 121700Z 10008KT 9999 Q1021\"", Patience));

    size_t before = sim.Journal().size();
    ASSERT_TRUE(Command(NewWeather{}, 3));   // NW_CLEAR while the mode is Custom
    ASSERT_TRUE(LogHas("External weather discarded"));
    // The clear's calls reach the stand-in after its log line: all three are
    // waited for before they are counted.
    const char* const cleared[] = {"WeatherSetModeTheme \"\"",
                                   "WeatherSetObservation 0 \"GLOB 000000Z 00000KT&D305NG 100KM CLR 15/07 Q1013\"",
                                   " WeatherSetModeCustom"};
    std::vector<std::string> after;
    WaitFor([&] {
        after = sim.Journal();
        after.erase(after.begin(), after.begin() + long(before));
        for (const char* call : cleared)
            if (CountOf(after, call) == 0) return false;
        return true;
    });
    for (const char* call : cleared) EXPECT_EQ(1u, CountOf(after, call)) << call;
    EXPECT_TRUE(LogHas("NW_CLEAR weather command received"));
    EXPECT_TRUE(LogHas("NWI weather clear actioned"));
    // The user picks Global: a clear now leaves it there.
    ASSERT_TRUE(sim.Ok("weathermode 3"));
    ASSERT_TRUE(LogHas("Weather Mode now = Global"));
    before = sim.Journal().size();
    ASSERT_TRUE(Command(NewWeather{}, 3));
    ASSERT_TRUE(sim.JournalHas(" WeatherSetModeGlobal", Patience));
    ASSERT_TRUE(WaitFor([&] { return CountOf(folder->Log(), "External weather discarded") >= 2; }));
    // A later call reaches the stand-in after everything the clear sent.
    NewWeather marker{};
    marker.dynamics = 4;
    ASSERT_TRUE(Command(marker, 4));
    ASSERT_TRUE(sim.JournalHas("WeatherSetDynamicUpdateRate 5", Patience));
    after = sim.Journal();
    after.erase(after.begin(), after.begin() + long(before));
    EXPECT_EQ(0u, CountOf(after, "GLOB 000000Z"));
}

TEST_F(WeatherE2e, RequestCodesAndLegacyOffsetsSetGlobalWeather) {
    ASSERT_NO_FATAL_FAILURE(Start("wx_requests"));
    uint16_t winds[16] = {16, 1, 610, 12, 20, 16384, 1, 0, 16, 0, 3048, 30, 0, 32768, 0, 0};
    ASSERT_TRUE(Write(Code(4, 6), winds, sizeof winds));
    ASSERT_TRUE(sim.JournalHas("WeatherSetObservation 1 \"GLOB ", Patience));
    std::string text = SetText(sim.Journal(), 0);
    EXPECT_NE(std::string::npos, text.find(" 09012G20KT&D610LG 18030KT&A610NG ")) << text;
    EXPECT_EQ(1u, CountOf(sim.Journal(), " WeatherSetModeGlobal"));
    // Hostile request codes, each followed by a good one that must still work.
    std::vector<std::vector<uint16_t>> hostile = {
        {0xFFFF, 0, 100, 5, 0, 0, 0, 0}, {16, 0x7FFF, 100, 5}, {0, 3, 100}, {16}};
    int n = 0;
    for (auto& h : hostile) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(Write(Code(4, 6), h.data(), uint32_t(h.size() * 2))) << folder->Log();
        uint16_t good[8] = {16, 0, 900, uint16_t(40 + n), 0, 0, 0, 0};
        ASSERT_TRUE(Write(Code(4, 6), good, sizeof good)) << folder->Log();
        char expected[32];
        snprintf(expected, sizeof expected, " 000%02dKT&D900NG ", 40 + n);
        ASSERT_TRUE(sim.JournalHas(expected, Patience)) << expected;
        n++;
    }
    uint16_t none = 0;
    ASSERT_TRUE(Write(Code(0, 5), &none, sizeof none));   // Clr of all kinds: the global clear
    EXPECT_TRUE(sim.JournalHas("WeatherSetModeTheme \"\"", Patience));
    // A legacy surface wind of 15 kt from 200 magnetic.
    uint16_t surface[5] = {0, 15, 200, 0, 0};
    ASSERT_TRUE(Write(0x0F70, surface, sizeof surface));
    // The write is served at once; the simulator gets the weather a little later.
    auto legacySet = [&] {
        std::vector<std::string> j = sim.Journal();
        for (size_t i = 0;; i++) {
            std::string t = SetText(j, i);
            if (t.empty()) break;
            if (t.rfind("GLOB ", 0) == 0 && t.find("15KT&D") != std::string::npos) return true;
        }
        return false;
    };
    EXPECT_TRUE(WaitFor(legacySet));
    // The same field written at its read-side place acts on the written block.
    uint16_t speed = 25;
    ASSERT_TRUE(Write(0x0EF0, &speed, sizeof speed));
    EXPECT_TRUE(sim.JournalHas("25KT&D", Patience));
    uint8_t buffer[8];
    for (uint32_t size = 0; size <= 4; size++) ASSERT_TRUE(Read(Code(5, 4), buffer, size == 0 ? 1 : size));
}

TEST_F(WeatherE2e, ObservationsFillTheReadSide) {
    // From the main menu into a flight: the simulator then reports itself ready
    // to fly at its next state probe, and the requests at the aircraft begin.
    ASSERT_NO_FATAL_FAILURE(Start("wx_observe", true, "-window -menu"));
    ASSERT_TRUE(sim.Ok("metar position \"???? 141200Z 27015G25KT 8000 BKN030 12/06 Q1005\""));
    // Requests start once the simulator reports it is ready to fly (0x3364 = 0).
    ASSERT_TRUE(LogHas("Advanced Weather Interface Enabled", 60000)) << folder->Log();
    EXPECT_EQ(0xFADE, Peek<uint16_t>(0x04D6));
    uint16_t ask[2] = {1, 0};   // 100 ft, below the aircraft
    ASSERT_TRUE(Write(0x0530, ask, sizeof ask));
    ASSERT_TRUE(WaitFor([&] { return Peek<uint16_t>(0x0532) == 65535; }));
    EXPECT_EQ(1005 * 16, Peek<uint16_t>(0x04BE));
    EXPECT_EQ(497, Peek<uint16_t>(0x0E8A));
    EXPECT_EQ(15, Peek<uint16_t>(0x04D8));
    EXPECT_EQ(15, Peek<uint16_t>(0x0536));   // one wind layer: it reaches every altitude
    uint8_t reply[64] = {};
    ASSERT_TRUE(Read(Code(4, 4), reply, sizeof reply));
    uint16_t words[8];
    memcpy(words, reply, sizeof words);
    EXPECT_EQ(16, words[0]);
    EXPECT_EQ(0, words[1]);
    EXPECT_EQ(15, words[3]);
    EXPECT_EQ(25, words[4]);

    // Injected replies: a station for the cache, an empty text, a slot beyond the table.
    ASSERT_TRUE(sim.Ok("wxreply TAVRIX7 0xD0000005 \"KXYZ 141200Z 09005KT 9999 Q1020\""));
    ASSERT_TRUE(WaitFor([&] { return Peek<uint32_t>(0x0E80) == *reinterpret_cast<const uint32_t*>("KXYZ"); }));
    ASSERT_TRUE(sim.Ok("wxreply TAVRIX7 0x90000006 \"\""));
    EXPECT_TRUE(LogHas("WX Error: null Metar, WX request type 1"));
    ASSERT_TRUE(sim.Ok("wxreply TAVRIX7 0x800000C8 \"KXYZ 141200Z 09005KT 9999 Q1020\""));
    EXPECT_TRUE(LogHas("dropped: no such request slot"));
}

TEST_F(WeatherE2e, StationsAreReadThroughTheReadSlot) {
    ASSERT_NO_FATAL_FAILURE(Start("wx_readslot"));
    NewWeather set = Record("TST0");
    set.windCount = 2;
    set.wind[0] = NwiWindLayer{500, 12, 6, 16384, 1, 0, 0, 0, 0};
    set.wind[1] = NwiWindLayer{3000, 35, 0, 32768, 0, 0, 0, 0, 0};
    set.tempCount = 2;
    set.temp[1] = NwiTempLayer{1500, 4, 0, -3};
    set.pressure = 16320;
    ASSERT_TRUE(Command(set, 2));
    ASSERT_TRUE(sim.JournalHas("WeatherSetObservation 0 \"TST0 ", Patience));
    uint8_t request[28] = {};
    uint32_t signature = 777;
    memcpy(request, &signature, 4);
    memcpy(request + 4, "TST0", 4);
    ASSERT_TRUE(Write(0xCC04, request, sizeof request));
    ASSERT_TRUE(WaitFor([&] { return Peek<uint16_t>(0xCC00 + 40) == 16320; })) << folder->Log();
    NewWeather back{};
    ASSERT_TRUE(Read(0xCC00, &back, sizeof back));
    EXPECT_EQ(777u, back.signature);
    EXPECT_EQ(0, memcmp(back.icao, "TST0", 4));
    ASSERT_EQ(2, back.windCount);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(set.wind[i].speed, back.wind[i].speed);
        EXPECT_EQ(set.wind[i].gust, back.wind[i].gust);
        EXPECT_NEAR(set.wind[i].direction, back.wind[i].direction, 182);
    }
    EXPECT_EQ(500, back.wind[0].upper);
    EXPECT_NEAR(1000, back.vis.range, 32);
    ASSERT_EQ(2, back.tempCount);
    EXPECT_EQ(-3, back.temp[1].dewPoint);
    EXPECT_EQ(1500, back.temp[1].altitude);
    // An unknown station: the simulator has no observation for it.
    memcpy(request + 4, "ZZZZ", 4);
    ASSERT_TRUE(Write(0xCC04, request, sizeof request));
    EXPECT_TRUE(LogHas("WX Error: Exception 15, WX request type 3, ICAO=ZZZZ")) << folder->Log();
    // Another client's signature is refused while the first one holds the slot.
    uint8_t other[8] = {};
    signature = 888;
    memcpy(other, &signature, 4);
    memcpy(other + 4, "TST0", 4);
    ASSERT_TRUE(Write(0xCC04, other, sizeof other));
    EXPECT_TRUE(LogHas("Weather Read Rejected, incorrect signature supplied!"));
    EXPECT_EQ(777u, Peek<uint32_t>(0xCC04));
}

TEST_F(WeatherE2e, WeatherCallsWithoutASimulatorAreHarmless) {
    ASSERT_NO_FATAL_FAILURE(Start("wx_nosim", false));
    uint16_t winds[8] = {16, 0, 610, 12, 0, 0, 0, 0};
    ASSERT_TRUE(Write(Code(4, 6), winds, sizeof winds));
    uint16_t none = 0;
    ASSERT_TRUE(Write(Code(0, 5), &none, sizeof none));
    NewWeather w = Record("TST0");
    w.command = 1;
    ASSERT_TRUE(Write(0xC800, &w, sizeof w));
    uint8_t reply[32];
    ASSERT_TRUE(Read(Code(4, 4), reply, sizeof reply));
    uint16_t first;
    memcpy(&first, reply + 2, 2);
    EXPECT_EQ(0xFFFF, first);   // no aircraft weather yet: the header alone
    EXPECT_TRUE(tavrix.Running());
}

}  // namespace
