// The aircraft's client data areas in the stand-in reach the offsets over the
// family's own connection; an aircraft change ends it; both families share
// one dispatch thread.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/offsets/sim_session.h"

namespace {

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> b(size);
    for (size_t i = 0; i < size; i++) b[i] = uint8_t(seed + i * 13);
    return b;
}

std::string Hex(const std::vector<uint8_t>& b) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (uint8_t v : b) {
        out += digits[v >> 4];
        out += digits[v & 15];
    }
    return out;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

class ClientData : public SimSession {
protected:
    bool Has(const std::string& text) { return folder->Log().find(text) != std::string::npos; }
    // Writes the area in the stand-in, which tells its subscribers.
    void WriteArea(const std::string& name, const std::vector<uint8_t>& bytes) {
        ASSERT_TRUE(sim.Ok("cd create " + name + " " + std::to_string(bytes.size())));
        ASSERT_TRUE(sim.Ok("cd write " + name + " 0 " + Hex(bytes)));
    }
    bool Holds(uint32_t offset, const std::vector<uint8_t>& bytes) {
        return WaitFor([&] { return ReadBytes(offset, uint32_t(bytes.size())) == bytes; });
    }
    // The stand-in holds the requests for all of a family's areas: a write
    // made before that reaches no one, as the areas are sent only when set.
    bool Requested(const std::string& connection, size_t areas) {
        return WaitFor([&] {
            size_t n = 0;
            for (const std::string& line : sim.Journal())
                if (line.find(" " + connection + " ") != std::string::npos &&
                    line.find(" RequestClientData ") != std::string::npos)
                    n++;
            return n >= areas;
        });
    }
    void LoadAircraft(const std::string& folderName, const std::string& title) {
        std::string path = sim.userFolder + folderName + "\\aircraft.cfg";
        ASSERT_TRUE(sim.Ok("scenario aircraft " + Quoted(path) + " " + Quoted(title)));
    }
};

// Auto: a PMDG 737 loaded opens the 737 family once; a screen fills its 1009
// bytes and clears the rest of its 1024; the cockpit data is split in two.
TEST_F(ClientData, AutoOpensTheLoadedFamilyAndScreensFillTheirOffsets) {
    ASSERT_NO_FATAL_FAILURE(Start("client_data_auto", Ini("PMDG737offsets=Auto\r\nPMDG777offsets=Auto\r\nLogExtras=Yes\r\n")));
    ASSERT_NO_FATAL_FAILURE(Connect());
    EXPECT_FALSE(Has("offsets enabled")) << "nothing without a PMDG aircraft";
    ASSERT_NO_FATAL_FAILURE(LoadAircraft("PMDG 737-800", "PMDG 737-800 Tavrix Air"));
    ASSERT_TRUE(LogHas("PMDG 737 offsets enabled")) << folder->Log();
    ASSERT_TRUE(JournalHasFrom(0, "TAVRIX7_PMDG737_DATA"));
    for (const char* area : {"PMDG_NG3_Data", "PMDG_NG3_CDU_0", "PMDG_NG3_CDU_1"})
        EXPECT_TRUE(JournalHasFrom(0, area)) << area;
    ASSERT_TRUE(Requested("TAVRIX7_PMDG737_DATA", 3));
    EXPECT_FALSE(Has("PMDG 777 offsets enabled"));

    std::vector<uint8_t> junk(16, 0xAB);
    ASSERT_TRUE(Write(0x57F0, junk.data(), 16));
    std::vector<uint8_t> screen = Pattern(1009, 5);
    ASSERT_NO_FATAL_FAILURE(WriteArea("PMDG_NG3_CDU_0", screen));
    ASSERT_TRUE(Holds(0x5400, screen));
    EXPECT_TRUE(Holds(0x57F1, std::vector<uint8_t>(15, 0))) << "the screen's last 15 bytes cleared";

    std::vector<uint8_t> cockpit = Pattern(916, 9);
    ASSERT_NO_FATAL_FAILURE(WriteArea("PMDG_NG3_Data", cockpit));
    EXPECT_TRUE(Holds(0x6420, std::vector<uint8_t>(cockpit.begin(), cockpit.begin() + 512)));
    EXPECT_TRUE(Holds(0x6C00, std::vector<uint8_t>(cockpit.begin() + 512, cockpit.begin() + 768)));

    // The same aircraft again: nothing more is opened.
    ASSERT_TRUE(sim.Ok("fileevent AircraftLoaded " + Quoted(sim.userFolder + "PMDG 737-800\\aircraft.cfg")));
    ASSERT_TRUE(WaitFor([&] { return Count(folder->Log(), "AircraftLoaded Event:") >= 2; })) << folder->Log();
    std::vector<uint8_t> second = Pattern(1009, 77);
    ASSERT_NO_FATAL_FAILURE(WriteArea("PMDG_NG3_CDU_0", second));
    ASSERT_TRUE(Holds(0x5400, second));
    EXPECT_EQ(1u, Count(folder->Log(), "PMDG 737 offsets enabled"));
    size_t maps = 0;
    for (const std::string& line : JournalWith("MapClientDataNameToID"))
        if (line.find("TAVRIX7_PMDG737_DATA") != std::string::npos && line.find("PMDG_NG3_CDU_0") != std::string::npos)
            maps++;
    EXPECT_EQ(1u, maps) << "one subscription";
}

// An aircraft change while screens keep arriving closes the connection and
// ends its thread; the program goes on serving and exits cleanly.
TEST_F(ClientData, AircraftChangeMidStreamEndsTheThread) {
    ASSERT_NO_FATAL_FAILURE(Start("client_data_change", Ini("PMDG737offsets=Auto\r\n")));
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_NO_FATAL_FAILURE(LoadAircraft("PMDG 737-700", "PMDG 737-700 Tavrix Air"));
    ASSERT_TRUE(LogHas("PMDG 737 offsets enabled")) << folder->Log();
    ASSERT_TRUE(Requested("TAVRIX7_PMDG737_DATA", 3));
    ASSERT_TRUE(sim.Ok("cd create PMDG_NG3_CDU_1 1009"));
    for (int i = 0; i < 20; i++) {
        if (i == 10) {
            ASSERT_NO_FATAL_FAILURE(LoadAircraft("Cessna 172", "Cessna Skyhawk"));
        }
        ASSERT_TRUE(sim.Ok("cd write PMDG_NG3_CDU_1 0 " + Hex(Pattern(1009, uint8_t(i)))));
    }
    ASSERT_TRUE(LogHas("PMDG 737 Simconnect connection closed.")) << folder->Log();
    ASSERT_TRUE(LogHas("**** PMDG737Thread finished *****")) << folder->Log();
    std::vector<uint8_t> before = ReadBytes(0x5800, 1009);
    ASSERT_TRUE(sim.Ok("cd write PMDG_NG3_CDU_1 0 " + Hex(Pattern(1009, 200))));
    ASSERT_TRUE(WriteValue<uint32_t>(0x66C0, 0x12345678));
    EXPECT_EQ(0x12345678u, Read<uint32_t>(0x66C0)) << "the program still serves clients";
    EXPECT_EQ(before, ReadBytes(0x5800, 1009)) << "no copies after the close";
}

// Both families Yes: one thread pumps both connections; the second family
// says the thread already runs, and both families' areas flow.
TEST_F(ClientData, BothFamiliesShareOneThreadAndBothFlow) {
    ASSERT_NO_FATAL_FAILURE(Start("client_data_both", Ini("PMDG737offsets=Yes\r\nPMDG777offsets=Yes\r\nLogExtras=Yes\r\n")));
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(LogHas("PMDG 777 offsets enabled")) << folder->Log();
    EXPECT_TRUE(Has("PMDG 737 offsets enabled"));
    EXPECT_TRUE(Has("**** PMDG 777 SimConnect thread already running ****"));
    // Each set-up (a reconnect under load makes another) starts one thread,
    // the 737's, which says so from its first pass.
    EXPECT_TRUE(WaitFor([&] {
        std::string log = folder->Log();
        return Count(log, "PMDG 737 offsets enabled") == Count(log, "PMDG 737 call dispatch thread running");
    })) << folder->Log();
    EXPECT_EQ(0u, Count(folder->Log(), "PMDG 777 call dispatch thread running"));
    ASSERT_TRUE(Requested("TAVRIX7_PMDG737_DATA", 3));
    ASSERT_TRUE(Requested("TAVRIX7_PMDG777_DATA", 4));
    std::vector<uint8_t> s737 = Pattern(1009, 21), s777 = Pattern(1009, 42), d777 = Pattern(684, 63);
    ASSERT_NO_FATAL_FAILURE(WriteArea("PMDG_NG3_CDU_1", s737));
    ASSERT_NO_FATAL_FAILURE(WriteArea("PMDG_777X_CDU_2", s777));
    ASSERT_NO_FATAL_FAILURE(WriteArea("PMDG_777X_Data", d777));
    EXPECT_TRUE(Holds(0x5800, s737));
    EXPECT_TRUE(Holds(0x5C00, s777));
    EXPECT_TRUE(Holds(0x6420, std::vector<uint8_t>(d777.begin(), d777.begin() + 512)));
    EXPECT_TRUE(Holds(0x6C00, std::vector<uint8_t>(d777.begin() + 512, d777.end())));
}

}  // namespace
