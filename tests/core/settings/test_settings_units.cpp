// The settings readers and writers in process: control lists, priorities,
// control fields, the hot key's shift code and the packed log options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/params.h"
#include "core/control_lists.h"
#include "core/settings/ini_cache.h"
#include "core/log.h"
#include "core/settings/options.h"
#include "core/settings/settings.h"
#include "core/threads.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/simvars/simvar_table.h"
#include "test_support.h"
#include "wasm/presets.h"

namespace {

// Makes path the main settings file, with the given contents.
void UseIni(const std::string& name, const std::string& text) {
    std::string folder = FreshFolder(name);
    std::string path = folder + "TAVRIX7.ini";
    ASSERT_TRUE(WriteTextFile(path, text));
    snprintf(IniFilePath, sizeof IniFilePath, "%s", path.c_str());
    InvalidateIniCache();
}

void SetProfileName(const char* name) {
    memset(OffsetReadImage + 0x9540, 0, 64);
    memcpy(OffsetReadImage + 0x9540, name, strlen(name));
}

std::string GeneralValue(const char* key) {
    char v[255];
    InvalidateIniCache();
    ReadIniKey("General", key, "", v, sizeof v, IniFilePath);
    return v;
}

TEST(ControlLists, RangesSinglesStopsAndNames) {
    SetProfileName("");
    UseIni("settings_lists", "[General]\r\nDontLogThese=66000-65900,0,66100,\r\nStopThese=66100-66200\r\n"
                             "DontLogTheseIE=A,,B\r\n");
    ReadGeneralLists();
    ASSERT_EQ(DontLogTheseList.count, 2);
    EXPECT_EQ(DontLogTheseList.lower[0], 65900u);
    EXPECT_EQ(DontLogTheseList.upper[0], 66000u);
    EXPECT_EQ(DontLogTheseList.lower[1], 66100u);
    EXPECT_EQ(DontLogTheseList.upper[1], 0u);
    ASSERT_EQ(StopTheseList.count, 1);
    EXPECT_EQ(StopTheseList.lower[0], 66100u);
    EXPECT_EQ(StopTheseList.upper[0], 66200u);
    EXPECT_TRUE(ControlListHolds(StopTheseList, 66150));
    EXPECT_FALSE(ControlListHolds(DontLogTheseList, 66150));
    ASSERT_EQ(DontLogTheseIEList.count, 3);
    EXPECT_STREQ(DontLogTheseIEList.names[0], "A");
    EXPECT_STREQ(DontLogTheseIEList.names[1], "");
    EXPECT_STREQ(DontLogTheseIEList.names[2], "B");
}

TEST(ControlLists, OverlongNamesAreCutAndALongLastNameContinues) {
    SetProfileName("");
    std::string long70(70, 'x');
    UseIni("settings_ie_long", "[General]\r\nDontLogTheseIE=" + long70 + ",B," + long70 + "\r\n");
    ReadGeneralLists();
    ASSERT_EQ(DontLogTheseIEList.count, 4);
    EXPECT_EQ(std::string(DontLogTheseIEList.names[0]), std::string(63, 'x'));
    EXPECT_STREQ(DontLogTheseIEList.names[1], "B");
    EXPECT_EQ(std::string(DontLogTheseIEList.names[2]), std::string(63, 'x'));
    EXPECT_EQ(std::string(DontLogTheseIEList.names[3]), std::string(7, 'x'));
}

// A profile that would take the lists past 64 entries loses only its surplus.
TEST(ControlLists, ProfileEntriesBeyondSixtyFourAreDropped) {
    std::string general, profile, generalIE, profileIE;
    for (int i = 0; i < 60; i++) general += std::to_string(70001 + i) + ",";
    for (int i = 0; i < 10; i++) profile += std::to_string(80001 + i) + "-" + std::to_string(80101 + i) + ",";
    for (int i = 0; i < 62; i++) generalIE += "G" + std::to_string(i) + ",";
    for (int i = 0; i < 5; i++) profileIE += "P" + std::to_string(i) + ",";
    UseIni("settings_profile_merge", "[General]\r\nDontLogThese=" + general + "\r\nDontLogTheseIE=" + generalIE +
                                         "\r\nStopThese=90000\r\n[Profile.Heavy]\r\nDontLogThese=" + profile +
                                         "\r\nDontLogTheseIE=" + profileIE + "\r\n");
    SetProfileName("Heavy");
    ReadGeneralLists();
    SetProfileName("");
    ASSERT_EQ(DontLogTheseList.count, 64);
    EXPECT_EQ(DontLogTheseList.lower[59], 70060u);
    EXPECT_EQ(DontLogTheseList.upper[59], 0u);
    EXPECT_EQ(DontLogTheseList.lower[60], 80001u);
    EXPECT_EQ(DontLogTheseList.upper[60], 80101u);
    EXPECT_EQ(DontLogTheseList.lower[63], 80004u);
    ASSERT_EQ(DontLogTheseIEList.count, 64);
    EXPECT_STREQ(DontLogTheseIEList.names[61], "G61");
    EXPECT_STREQ(DontLogTheseIEList.names[62], "P0");
    EXPECT_STREQ(DontLogTheseIEList.names[63], "P1");
    ASSERT_EQ(StopTheseList.count, 1);
    EXPECT_EQ(StopTheseList.lower[0], 90000u);
}

TEST(Priorities, LettersSignsAndNumbers) {
    struct { const char* line; uint32_t in, out, log; int found; } cases[] = {
        {"EventsInPriority=M-100", 9999900, 10000000, 1899999999, 1},
        {"EventsInPriority=+5", 9999705, 10000000, 1899999999, 1},
        {"EventsOutPriority=L", 10000000, 4000000000u, 1899999999, 1},
        {"EventsInPriority=100", 100, 10000000, 1899999999, 1},
        {"EventsOutPriority=-1", 10000000, 9999999, 1899999999, 1},
        {"LogEventsInPriority=S+x10", 10000000, 10000000, 1900000016, 1},
        {"EventsInPriority=h", 0, 10000000, 1899999999, 1},   // letters are case-sensitive
        {"Other=1", 10000000, 10000000, 1899999999, 0},
    };
    for (auto& c : cases) {
        UseIni("settings_priorities", std::string("[General]\r\n") + c.line + "\r\n");
        AxesInputPriority = AxesOutputPriority = 10000000;
        LogEventsPriority = 1899999999;
        EXPECT_EQ(SetPriorityGroups("General"), c.found) << c.line;
        EXPECT_EQ(AxesInputPriority, c.in) << c.line;
        EXPECT_EQ(AxesOutputPriority, c.out) << c.line;
        EXPECT_EQ(LogEventsPriority, c.log) << c.line;
    }
}

TEST(ParseControlParam, Table) {
    struct { const char* text; uint32_t value; } cases[] = {
        {"L3:K", 0x80830001}, {"L3", 0x80830000}, {"l3:v", 0x80830006}, {"L3:Q", 0x80830000},
        {"L200:R", 0x80C80000}, {"L3:42", 0x8083002A}, {"M2:15", 0x0082000F}, {"M2:1500", 0x00820000},
        {"M2,3:15", 0x00820000}, {"x21003110", 0x21003110}, {"66587", 66587},
        {"IAUTOPILOT_MASTER", 0x200000},  // no input event list yet: resolved by name when run
    };
    for (auto& c : cases) EXPECT_EQ(ParseControlParam(c.text), c.value) << c.text;
}

TEST(ParseControlParam, PresetsByExactName) {
    std::string folder = FreshFolder("settings_presets");
    ASSERT_TRUE(WriteTextFile(folder + "events.txt", "//Lights\r\nBEACON_ON#(>K:A)\r\nBEACON_OFF#(>K:B)\r\n"));
    FreePresets();
    EXPECT_EQ(ParseControlParam("PBEACON_ON"), 0u);   // no table yet
    ASSERT_EQ(LoadPresetFile((folder + "events.txt").c_str(), "Test"), 2);
    EXPECT_EQ(ParseControlParam("PBEACON_OFF"), PresetControlFlag | 1);
    EXPECT_EQ(ParseControlParam("pBEACON_ON,5"), PresetControlFlag | 0);
    EXPECT_EQ(ParseControlParam("Pbeacon_on"), 0u);
    FreePresets();
}

TEST(HotKey, ShiftCodeIsTheInverseOfTheRegistration) {
    struct { uint32_t modifiers, code; } cases[] = {
        {0, 8}, {MOD_ALT, 12}, {MOD_CONTROL, 10}, {MOD_SHIFT, 9}, {MOD_WIN, 24},
        {MOD_CONTROL | MOD_ALT | MOD_SHIFT, 15},
    };
    for (auto& c : cases) EXPECT_EQ(HotKeyShiftCode(c.modifiers), c.code) << c.modifiers;
}

TEST(SaveOptions, StoresTheHotKeyAndChangedOptions) {
    UseIni("settings_save_hotkey", "[General]\r\nTCASrange=40\r\n");
    HotKeyVirtualKey = 70;
    HotKeyModifiers = MOD_ALT;
    ProvideAIdata = false;
    TCASrange1 = 40;
    TCASrange2 = 3;
    BrakeReleaseStored = 151;
    ZapAirRange = 1.999;
    SaveOptions();
    EXPECT_EQ(GeneralValue("InvokeTAVRIXOptionsKey"), "70,12");
    EXPECT_EQ(GeneralValue("ProvideAIdata"), "No");
    EXPECT_EQ(GeneralValue("TCASrange"), "40,3");
    EXPECT_EQ(GeneralValue("BrakeReleaseThreshold"), "76");
    EXPECT_EQ(GeneralValue("ZapAirRange"), "1.99");
    EXPECT_DOUBLE_EQ(ZapAirRange, 1.99);

    HotKeyVirtualKey = HotKeyModifiers = 0;
    ProvideAIdata = true;
    TCASrange2 = 40;
    BrakeReleaseStored = 150;
    SaveOptions();
    EXPECT_EQ(GeneralValue("InvokeTAVRIXOptionsKey"), "No");
    EXPECT_EQ(GeneralValue("TCASrange"), "40");
    EXPECT_EQ(GeneralValue("BrakeReleaseThreshold"), "75");
}

TEST(GeneralOptions, EdgeCasesOfTheReader) {
    UseIni("settings_general_edges",
           "[General]\r\nMonitorJoys=1,3,20,x,5\r\nZapAirRange=3.456\r\nZapGroundRange=-1\r\n"
           "UseProfiles=No\r\nSaveDataWithFlights=Sometimes\r\nNewInterceptTextMenuPos=5,,7\r\n"
           "BrakeReleaseThreshold=-3\r\n"
           "[Buttons.My plane]\r\n0=P0,1,C65538,0\r\n"
           "[Traffic Limiter]\r\nTargetFrameRate=90\r\nTrafficLimit=-5\r\nGroundPreference=130\r\n");
    ProfileMode = 1;
    SaveDataWithFlights = 3;
    ReadGeneralOptions();
    EXPECT_EQ(MonitorJoys, 0x000A);   // 20 is no joystick; the walk stops at x
    EXPECT_DOUBLE_EQ(ZapAirRange, 3.45);
    EXPECT_DOUBLE_EQ(ZapAirLimits[0], 2.5 * 1.5 / 3.45);
    EXPECT_DOUBLE_EQ(ZapAirLimits[1], 5.0 * 1.5 / 3.45);
    EXPECT_DOUBLE_EQ(ZapGroundRange, 0.25);
    EXPECT_EQ(ProfileMode, 0);   // aircraft-specific sections keep profiles off
    EXPECT_EQ(GeneralValue("UseProfiles"), "No");
    EXPECT_EQ(SaveDataWithFlights, 0);
    EXPECT_EQ(NewInterceptTextMenuPos[0], 5);
    EXPECT_EQ(NewInterceptTextMenuPos[1], 0);
    EXPECT_EQ(NewInterceptTextMenuPos[2], 7);
    EXPECT_EQ(NewInterceptTextMenuPos[3], 150);
    EXPECT_EQ(BrakeReleaseStored, 0);
    EXPECT_EQ(BrakeReleaseCurrent, 0);
    // The limiter in the read image: target 60, TrafficLimit -5 -> LoLimit 0, preferences clamped
    EXPECT_EQ(PeekOffset<uint16_t>(0x86E0), 0);
    EXPECT_EQ(OffsetReadImage[0x86E2], 60);
    EXPECT_EQ(OffsetReadImage[0x86E3], 100);
    EXPECT_EQ(OffsetReadImage[0x86E4], 100);   // PlannedAirportsPreference follows GroundPreference
    EXPECT_EQ(OffsetReadImage[0x86E5], 50);
    EXPECT_EQ(OffsetReadImage[0x86E7], 0);
    EXPECT_TRUE(GetNearestAirports);
    EXPECT_EQ(memcmp(TrafficLimiterLastWritten, OffsetReadImage + 0x86E0, 8), 0);
}

struct ThreadContext {
    int seen = 0;
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
};

DWORD WINAPI StoreContext(void* context) {
    auto* c = static_cast<ThreadContext*>(context);
    c->seen = 42;
    WaitForSingleObject(c->release, Patience);
    return 7;
}

TEST(NamedThreads, RunWithTheirContextAndTheConfiguredAffinity) {
    // One CPU this process may run on: CPU 0 need not be among them.
    DWORD_PTR processMask = 0, systemMask = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask));
    DWORD_PTR cpu = processMask & (~processMask + 1);
    ASSERT_NE(uint32_t(cpu), 0u) << "no CPU among the first 32: " << processMask;
    ThreadContext context;
    DWORD id = 0;
    ThreadAffinityMask = uint32_t(cpu);
    HANDLE thread = CreateNamedThread(StoreContext, &context, &id, "TestThread");
    ThreadAffinityMask = 0;
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_TRUE(WaitFor([&] { return context.seen == 42; }));
    EXPECT_EQ(SetThreadAffinityMask(thread, cpu), cpu);   // the mask it was given
    SetEvent(context.release);
    ASSERT_EQ(WaitForSingleObject(thread, Patience), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, 7u);
    CloseHandle(thread);
    CloseHandle(context.release);
}

// LogSimC names offsets and ranges; every SimVar row that an item overlaps,
// by its own span or by its second or third offset, is then logged on writes.
TEST(LogSimC, MarksEveryRowThatAnItemOverlaps) {
    ASSERT_TRUE(EnsureSimVarTable());
    std::vector<uint64_t> flags(SimVarRowCount);
    for (int32_t i = 0; i < SimVarRowCount; i++) flags[i] = SimVarTable[i].flags;
    auto marked = [](uint32_t offset) {
        int32_t row = FindSimVarRow(offset);
        return row > 0 && (SimVarTable[row].flags & SvAlwaysLog) != 0;
    };
    struct Case {
        const char* value;
        std::vector<uint32_t> logged, notLogged;   // rows by their first offset
    } cases[] = {
        {"0570-0574", {0x0570}, {0x0568, 0x0578}},
        {"0577-0578", {0x0570, 0x0578}, {0x0568, 0x057C}},
        {"0574,057C", {0x0570, 0x057C}, {0x0578}},
        {"0842", {0x02C8}, {}},          // the row's second offset
        {"030c", {0x02C8}, {}},          // its third
        {"0,x0570-0", {}, {0x0570}},     // items ending in 0 are ignored
    };
    uint64_t logOptions = LogOptions;
    for (const Case& c : cases) {
        for (int32_t i = 0; i < SimVarRowCount; i++) SimVarTable[i].flags = flags[i];
        UseIni("settings_logsimc", std::string("[General]\r\nLogSimC=") + c.value + "\r\n");
        ReadLogOptions();
        for (uint32_t offset : c.logged) EXPECT_TRUE(marked(offset)) << c.value << " " << std::hex << offset;
        for (uint32_t offset : c.notLogged) EXPECT_FALSE(marked(offset)) << c.value << " " << std::hex << offset;
    }
    for (int32_t i = 0; i < SimVarRowCount; i++) SimVarTable[i].flags = flags[i];
    LogOptions = logOptions;
}

// Runs last: the start-up reader changes many options.
TEST(StartupOptions, PackedLogOptionsAndFixedOffsets) {
    UseIni("settings_packed", "[General]\r\nLog=Yes\r\nLogWeather=Yes\r\nLogEvents=Yes\r\nLogAxes=Yes\r\n"
                              "LogLua=Yes\r\nLogInputEvents=Yes\r\nTCASrange=40,3\r\nTCASid=flight\r\n");
    LogOptions = LogBit(13) | LogBit(39);
    ReadLogOptions();
    EXPECT_EQ(LogOptions, LogBit(0) | LogBit(1) | LogBit(13) | LogBit(38) | LogBit(39) | LogBit(60) | LogBit(61) |
                              LogBit(63));
    ReadStartupOptions();
    // bits 0-6, then 13 -> 7, 39 -> 8, 60-62 -> 9-11, 63 -> 12
    EXPECT_EQ(PeekOffset<uint16_t>(0x3400), 0x1783);
    EXPECT_EQ(PeekOffset<uint32_t>(0x3304), 0x75050000u);
    EXPECT_EQ(PeekOffset<uint16_t>(0x330A), 0xFADE);
    EXPECT_EQ(OffsetWriteImage[0x7B91], 1);
    EXPECT_EQ(PeekOffset<uint32_t>(0x0BF8), 99419u);
    uint16_t fadeFood;
    memcpy(&fadeFood, OffsetWriteImage + 0x0262, 2);
    EXPECT_EQ(fadeFood, 0xF00D);
    // AI traffic table headers and the TCAS settings record (ranges 40 and 3, Flight)
    EXPECT_EQ(PeekOffset<uint16_t>(0xE000), 40);
    EXPECT_EQ(PeekOffset<uint16_t>(0xF002), 96);
    EXPECT_EQ(OffsetReadImage[0xE068], 3);
    EXPECT_EQ(OffsetReadImage[0xF068], 40);
    EXPECT_EQ(OffsetReadImage[0xF069], 3);
    EXPECT_EQ(OffsetReadImage[0xF06A], 1);
    EXPECT_EQ(OffsetReadImage[0xE06C], 12);
    EXPECT_EQ(GeneralValue("UpdatedByVersion"), "7505");
    EXPECT_EQ(GeneralValue("LogEvents"), "Yes");
    EXPECT_EQ(GeneralValue("Log"), "");
}

}  // namespace
