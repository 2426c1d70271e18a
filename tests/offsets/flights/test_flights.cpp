// Aircraft identification, flight files, plans and offset snapshots end to
// end: the stand-in reports aircraft, flights and plans with real files in its
// user folder, and a client reads what the program made of them.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/offsets/sim_session.h"

namespace {

std::string Fixture(const char* name) {
    return ReadTextFile(WinPath(std::string(TAVRIX_SOURCE_DIR) + "/tests/offsets/fixtures/" + name));
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

std::vector<uint8_t> ReadBytesOf(const std::string& path) {
    std::vector<uint8_t> out;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return out;
    uint8_t b[4096];
    size_t n;
    while ((n = fread(b, 1, sizeof b, f)) > 0) out.insert(out.end(), b, b + n);
    fclose(f);
    return out;
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// A text as the stand-in's journal quotes it.
std::string JournalQuoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return out + "\"";
}

class Flights : public SimSession {
protected:
    // Waits until the u16 counter at `offset` has moved past `from`.
    bool CountMoves(uint32_t offset, uint16_t from) {
        return WaitFor([&] { return Read<uint16_t>(offset) != from; });
    }
    std::vector<uint8_t> Pattern(uint8_t seed) {
        std::vector<uint8_t> p(256);
        for (size_t i = 0; i < p.size(); i++) p[i] = uint8_t(seed + i * 7);
        return p;
    }
};

TEST_F(Flights, AircraftFilesFillTheIdentificationOffsets) {
    // Extras (bit 4) and axis controls (bit 7) logged; priorities changed by the settings.
    ASSERT_NO_FATAL_FAILURE(Start("flights_aircraft", Ini("LogExtras=Yes\r\nLogCustom=x8\r\nLogEventsInPriority=5000000\r\n")));
    ASSERT_NO_FATAL_FAILURE(Connect());
    std::string quoted = sim.userFolder + "Quoted\\aircraft.cfg", unquoted = sim.userFolder + "Unquoted\\aircraft.cfg";
    CreateDirectoryA((sim.userFolder + "Quoted").c_str(), nullptr);
    CreateDirectoryA((sim.userFolder + "Unquoted").c_str(), nullptr);
    ASSERT_TRUE(WriteTextFile(quoted, Fixture("aircraft_quoted.cfg")));
    ASSERT_TRUE(WriteTextFile(unquoted, Fixture("aircraft_unquoted.cfg")));
    struct Case {
        std::string path, title, type, maker, model, airline;
    } cases[] = {
        {quoted, "Fixture Cessna Airline Blue", "C172", "Cessna", "172 Skyhawk G1000 Quoted Model N", "ABC"},
        {unquoted, "Fixture Boeing Line 2", "B738", "Boeing", "737-800", "TVX"},
    };
    for (const Case& c : cases) {
        uint16_t paths = Read<uint16_t>(0x32FC);
        ASSERT_TRUE(sim.Ok("scenario aircraft " + Quoted(c.path) + " " + Quoted(c.title)));
        ASSERT_TRUE(CountMoves(0x32FC, paths)) << c.path;
        EXPECT_EQ(uint16_t(paths + 1), Read<uint16_t>(0x32FC));
        EXPECT_EQ(c.path, ReadText(0x3C00, 256));
        EXPECT_EQ(c.type, ReadText(0x0618, 16));
        EXPECT_EQ(c.maker, ReadText(0x09D2, 16));
        EXPECT_EQ(c.model, ReadText(0x0B26, 33));
        EXPECT_TRUE(WaitFor([&] { return ReadText(0x062C, 4) == c.airline; })) << ReadText(0x062C, 4);
    }
    // The same path again counts nothing.
    uint16_t paths = Read<uint16_t>(0x32FC);
    ASSERT_TRUE(sim.Ok("fileevent AircraftLoaded " + Quoted(unquoted)));
    ASSERT_TRUE(sim.Ok("fileevent AircraftLoaded \"Unquoted\\aircraft.cfg\""));
    ASSERT_TRUE(LogHas("aircraft.cfg path received 'Unquoted\\aircraft.cfg' is relative and matches full path we "
                       "already have '" + unquoted + "'", Patience)) << folder->Log();
    EXPECT_EQ(paths, Read<uint16_t>(0x32FC));
    // A file that cannot be read clears the ICAO offsets.
    ASSERT_TRUE(sim.Ok("fileevent AircraftLoaded \"C:\\Nowhere\\aircraft.cfg\""));
    ASSERT_TRUE(LogHas("*** aircraft.cfg file not read as cannot be opened (partial path received or encrypted)",
                       Patience));
    EXPECT_EQ("", ReadText(0x0618, 16));
    EXPECT_EQ("", ReadText(0x0B26, 33));

    // A new title counts, unmasks the axes again and puts the priorities back
    // (the first title already did).
    uint16_t titles = Read<uint16_t>(0x62FC);
    size_t from = 0;
    ASSERT_TRUE(sim.Ok("sets user TITLE \"Another Aircraft\""));
    ASSERT_TRUE(CountMoves(0x62FC, titles));
    EXPECT_EQ(uint16_t(titles + 1), Read<uint16_t>(0x62FC));
    EXPECT_TRUE(LogHas("Unmasking all maskable axis events ...", Patience));
    EXPECT_TRUE(LogHas("**** Priority levels reset", Patience));
    for (const char* call : {" SetNotificationGroupPriority 1 1899999999", " SetNotificationGroupPriority 5 1899999998",
                             " SetNotificationGroupPriority 2 10000000"})
        EXPECT_TRUE(JournalHasFrom(from, call, Patience)) << call;
    // The same title in other letters is no change. The program must have
    // seen it before the next title comes, or both may come in one update.
    ASSERT_TRUE(sim.Ok("sets user TITLE \"ANOTHER AIRCRAFT\""));
    ASSERT_TRUE(WaitFor([&] { return ReadText(0x3D00, 256) == "ANOTHER AIRCRAFT"; })) << ReadText(0x3D00, 256);
    EXPECT_EQ(uint16_t(titles + 1), Read<uint16_t>(0x62FC));
    ASSERT_TRUE(sim.Ok("sets user TITLE \"Another Aircraft 2\""));
    ASSERT_TRUE(CountMoves(0x62FC, uint16_t(titles + 1)));
    EXPECT_EQ(uint16_t(titles + 2), Read<uint16_t>(0x62FC));
}

TEST_F(Flights, OutsideAircraftFilesAreReadSafely) {
    ASSERT_NO_FATAL_FAILURE(Start("flights_aircraft_bad", Ini("LogExtras=Yes\r\n")));
    ASSERT_NO_FATAL_FAILURE(Connect());
    std::vector<uint8_t> binary(70000);
    for (size_t i = 0; i < binary.size(); i++) binary[i] = uint8_t((i * 2654435761u) >> 13);
    std::string many = "[GENERAL]\r\nicao_type_designator = \"MANY\"\r\n";
    for (int n = 0; n < 400; n++)
        many += "[FLTSIM." + std::to_string(n) + "]\r\ntitle = \"Livery " + std::to_string(n) +
                " of many\"\r\nicao_airline = \"L" + std::to_string(n % 10) + "X\"\r\n";
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string title, type, airline;
    } cases[] = {
        {"binary", binary, "Binary Aircraft", "", ""},
        {"many", std::vector<uint8_t>(many.begin(), many.end()), "Livery 399 of many", "MANY", "L9X"},
    };
    for (const Case& c : cases) {
        std::string dir = sim.userFolder + c.name, path = dir + "\\aircraft.cfg";
        CreateDirectoryA(dir.c_str(), nullptr);
        ASSERT_TRUE(WriteBytes(path, c.bytes));
        uint16_t paths = Read<uint16_t>(0x32FC);
        ASSERT_TRUE(sim.Ok("scenario aircraft " + Quoted(path) + " " + Quoted(c.title)));
        ASSERT_TRUE(CountMoves(0x32FC, paths)) << c.name;
        EXPECT_TRUE(WaitFor([&] { return ReadText(0x062C, 4) == c.airline; })) << c.name;
        EXPECT_EQ(c.type, ReadText(0x0618, 16)) << c.name;
    }
    EXPECT_TRUE(tavrix.Running());
}

TEST_F(Flights, SnapshotsAreSavedAndRestoredBesideTheirFlights) {
    ASSERT_NO_FATAL_FAILURE(Start("flights_snapshots", Ini("SaveDataWithFlights=Yes\r\n")));
    ASSERT_NO_FATAL_FAILURE(Connect());
    CreateDirectoryA((sim.userFolder + "Dotted.Folder").c_str(), nullptr);
    struct Case {
        std::string flight, snapshot;
    } cases[] = {
        {sim.userFolder + "Plain.FLT", sim.userFolder + "Plain.ipcbin"},
        {sim.userFolder + "Two.Dots.FLT", sim.userFolder + "Two.Dots.ipcbin"},
        {sim.userFolder + "Dotted.Folder\\NoExtension", sim.userFolder + "Dotted.Folder\\NoExtension.ipcbin"},
    };
    uint8_t seed = 1;
    for (const Case& c : cases) {
        std::vector<uint8_t> saved = Pattern(seed++);
        ASSERT_TRUE(Write(0x4000, saved.data(), 256));
        uint16_t saves = Read<uint16_t>(0x3BD2);
        ASSERT_TRUE(sim.Ok("fileevent FlightSaved " + Quoted(c.flight)));
        ASSERT_TRUE(CountMoves(0x3BD2, saves));
        std::vector<uint8_t> file = ReadBytesOf(c.snapshot);
        ASSERT_EQ(65536u, file.size()) << c.snapshot;
        EXPECT_TRUE(std::equal(saved.begin(), saved.end(), file.begin() + 0x4000)) << c.snapshot;
        std::vector<uint8_t> image = ReadBytes(0x5000, 0x1000);
        EXPECT_TRUE(std::equal(image.begin(), image.end(), file.begin() + 0x5000)) << c.snapshot;
        EXPECT_FALSE(FileExists(c.snapshot + ".tmp"));

        std::vector<uint8_t> other = Pattern(uint8_t(seed + 100));
        ASSERT_TRUE(Write(0x4000, other.data(), 256));
        uint16_t loads = Read<uint16_t>(0x3F02);
        ASSERT_TRUE(sim.Ok("fileevent FlightLoaded " + Quoted(c.flight)));
        ASSERT_TRUE(CountMoves(0x3F02, loads));
        EXPECT_EQ(saved, ReadBytes(0x4000, 256)) << c.flight;
        EXPECT_EQ(c.flight, ReadText(0x3F04, 252));
    }
    // Snapshots of any other size are not used.
    for (size_t size : {65535u, 65537u}) {
        std::string flight = sim.userFolder + "Odd" + std::to_string(size) + ".FLT";
        ASSERT_TRUE(WriteBytes(sim.userFolder + "Odd" + std::to_string(size) + ".ipcbin", std::vector<uint8_t>(size, 0xEE)));
        std::vector<uint8_t> kept = ReadBytes(0x4000, 256);
        uint16_t loads = Read<uint16_t>(0x3F02);
        ASSERT_TRUE(sim.Ok("fileevent FlightLoaded " + Quoted(flight)));
        ASSERT_TRUE(CountMoves(0x3F02, loads));
        EXPECT_EQ(kept, ReadBytes(0x4000, 256)) << size;
    }
    // A snapshot held open by someone else keeps its content.
    std::string held = sim.userFolder + "Held.ipcbin";
    ASSERT_TRUE(WriteTextFile(held, "OLD"));
    HANDLE h = CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    uint16_t saves = Read<uint16_t>(0x3BD2);
    ASSERT_TRUE(sim.Ok("fileevent FlightSaved " + Quoted(sim.userFolder + "Held.FLT")));
    ASSERT_TRUE(CountMoves(0x3BD2, saves));
    CloseHandle(h);
    EXPECT_EQ("OLD", ReadTextFile(held));
    EXPECT_FALSE(FileExists(held + ".tmp"));
    EXPECT_EQ("Held", ReadText(0x0400, 128));
}

TEST_F(Flights, PlansEndInPlnAndNameTheirAirports) {
    ASSERT_NO_FATAL_FAILURE(Start("flights_plans", Ini("")));
    ASSERT_NO_FATAL_FAILURE(Connect());
    std::string longName = "C:\\" + std::string(252, 'p');
    struct Case {
        std::string name, expected, note;
    } cases[] = {
        {"C:\\Plans\\X.PL", "C:\\Plans\\X.PLN", "*** NOTE! Flight plan string needed final 'N' adding!"},
        {"C:\\Plans\\X.", "C:\\Plans\\X.PLN", "*** NOTE! Flight plan string needed proper '.PLN' adding!"},
        {"C:\\Plans\\X", "C:\\Plans\\X.PLN", "*** NOTE! Flight plan string needed proper '.PLN' adding!"},
        {longName, "C:\\" + std::string(248, 'p') + ".PLN", "*** NOTE! Flight plan string needed proper '.PLN' adding!"},
    };
    for (const Case& c : cases) {
        size_t logged = folder->Log().size();
        ASSERT_TRUE(sim.Ok("fileevent FlightPlanActivated " + Quoted(c.name)));
        EXPECT_TRUE(WaitFor([&] { return ReadText(0x0130, 256) == c.expected; })) << ReadText(0x0130, 256);
        EXPECT_TRUE(WaitFor([&] { return folder->Log().find(c.note, logged) != std::string::npos; })) << c.name;
    }
    // A client asks for the stand-in's plan; the simulator activates it.
    ASSERT_TRUE(WriteTextFile(sim.userFolder + "Seattle.PLN",
                              "<FlightPlan.FlightPlan>\r\n<DepartureID>KSEA</DepartureID>\r\n"
                              "<DestinationID>KPAE</DestinationID>\r\n</FlightPlan.FlightPlan>\r\n"));
    char request[256] = {};
    snprintf(request, sizeof request, "%sSeattle.PLN", sim.userFolder.c_str());
    size_t from = JournalSize();
    ASSERT_TRUE(Write(0x0130, request, sizeof request));
    EXPECT_TRUE(JournalHasFrom(from, " FlightPlanLoad " + JournalQuoted(request), Patience));
    EXPECT_TRUE(JournalHasFrom(from, " RequestSystemState 7 \"FlightPlan\"", Patience));
    EXPECT_TRUE(LogHas("Requested flightplan loading: " + Quoted(request), Patience));
    EXPECT_TRUE(LogHas("Planned flight from KSEA to KPAE", Patience)) << folder->Log();
    // The tag at the end of the bytes read names nothing; binary plans are read safely.
    ASSERT_TRUE(WriteTextFile(sim.userFolder + "Tail.PLN", Fixture("plan_tail_tag.pln")));
    ASSERT_TRUE(sim.Ok("fileevent FlightPlanActivated " + Quoted(sim.userFolder + "Tail.PLN")));
    EXPECT_TRUE(LogHas("Planned flight from KSEA to \r", Patience)) << folder->Log();
    std::vector<uint8_t> binary(3000);
    for (size_t i = 0; i < binary.size(); i++) binary[i] = uint8_t(i * 31);
    ASSERT_TRUE(WriteBytes(sim.userFolder + "Binary.PLN", binary));
    ASSERT_TRUE(sim.Ok("fileevent FlightPlanActivated " + Quoted(sim.userFolder + "Binary.PLN")));
    EXPECT_TRUE(WaitFor([&] { return ReadText(0x0130, 256) == sim.userFolder + "Binary.PLN"; }));
    ASSERT_TRUE(sim.Ok("fileevent FlightPlanDeactivated \"\""));
    EXPECT_TRUE(WaitFor([&] { return ReadText(0x0130, 256).empty(); }));
}

// Our own saves bring their snapshot with AutoLoadData, whatever the case of
// their name; with UseSystemTime a loaded flight sets the simulator's clock.
TEST_F(Flights, AutoLoadDataAndSystemTime) {
    ASSERT_NO_FATAL_FAILURE(Start("flights_autoload", Ini("AutoLoadData=Yes\r\nUseSystemTime=Yes\r\n")));
    ASSERT_NO_FATAL_FAILURE(Connect());
    std::vector<uint8_t> image(65536, 0), saved = Pattern(42);
    std::copy(saved.begin(), saved.end(), image.begin() + 0x4000);
    struct Case {
        const char* name;
        bool restored;
    } cases[] = {{"autosave Mon 010101", true}, {"AlsoSaved today", true}, {"Other flight", false}};
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteBytes(sim.userFolder + c.name + ".ipcbin", image));
        std::vector<uint8_t> before = Pattern(7);
        ASSERT_TRUE(Write(0x4000, before.data(), 256));
        uint16_t loads = Read<uint16_t>(0x3F02);
        size_t from = JournalSize();
        ASSERT_TRUE(sim.Ok("fileevent FlightLoaded " + Quoted(sim.userFolder + c.name + ".FLT")));
        ASSERT_TRUE(CountMoves(0x3F02, loads));
        EXPECT_EQ(c.restored ? saved : before, ReadBytes(0x4000, 256)) << c.name;
        SYSTEMTIME t;
        GetSystemTime(&t);
        char day[64];
        snprintf(day, sizeof day, " TransmitClientEvent 0 66077 %d ", [&] {
            static const int before[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
            bool leap = (t.wYear % 4 == 0 && t.wYear % 100 != 0) || t.wYear % 400 == 0;
            return t.wDay + before[t.wMonth - 1] + (leap && t.wMonth > 2 ? 1 : 0);
        }());
        EXPECT_TRUE(JournalHasFrom(from, " TransmitClientEvent 0 66078 " + std::to_string(t.wYear) + " ", Patience));
        EXPECT_TRUE(JournalHasFrom(from, day, Patience)) << day;
    }
}

// The File menu's Load Flight and Load Plan, through the real file dialog.
TEST_F(Flights, LoadCommandsUseTheFileDialog) {
    ASSERT_NO_FATAL_FAILURE(Start("flights_dialog", Ini("")));
    ASSERT_NO_FATAL_FAILURE(Connect());
    std::string flight = sim.userFolder + "Dialog Flight.FLT", plan = sim.userFolder + "Dialog Plan.PLN";
    ASSERT_TRUE(WriteTextFile(flight, "[Main]\r\nTitle=Dialog\r\n"));
    ASSERT_TRUE(WriteTextFile(plan, "<DepartureID>KSEA</DepartureID><DestinationID>KBFI</DestinationID>"));
    // Load Flight & Data also restores the flight's snapshot.
    std::string withData = sim.userFolder + "Dialog Data.FLT";
    ASSERT_TRUE(WriteTextFile(withData, "[Main]\r\nTitle=Data\r\n"));
    std::vector<uint8_t> image(65536, 0), saved = Pattern(99);
    std::copy(saved.begin(), saved.end(), image.begin() + 0x4000);
    ASSERT_TRUE(WriteBytes(sim.userFolder + "Dialog Data.ipcbin", image));
    struct Case {
        UINT command;
        std::string file, call;
    } cases[] = {{40005, flight, " FlightLoad " + JournalQuoted(flight)},
                 {40006, plan, " FlightPlanLoad " + JournalQuoted(plan)},
                 {40053, withData, " FlightLoad " + JournalQuoted(withData)}};
    for (const Case& c : cases) {
        size_t from = JournalSize();
        ASSERT_TRUE(PostMessageA(main, WM_COMMAND, c.command, 0));
        HWND dialog = nullptr;
        ASSERT_TRUE(WaitFor([&] {
            dialog = FindWindowA("#32770", "TAVRIX Flight or Plan Loading Facility");
            return dialog != nullptr;
        }));
        // The file name box of the dialog, then OK.
        ASSERT_TRUE(WaitFor([&] {
            return SetDlgItemTextA(dialog, 0x47C, c.file.c_str()) || SetDlgItemTextA(dialog, 0x480, c.file.c_str());
        }));
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(JournalHasFrom(from, c.call, Patience)) << c.command;
        EXPECT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
    }
    EXPECT_TRUE(WaitFor([&] { return ReadBytes(0x4000, 256) == saved; }));
}

}  // namespace
