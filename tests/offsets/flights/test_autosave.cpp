// Autosave end to end: the ring of slots on the real interval and on request
// (WM_AUTOSAVENOW to "AVRXinternal"), with the flights the stand-in saves in
// its user folder and the keys of the settings file.
#include <cctype>
#include <string>
#include <vector>

#include "tests/offsets/sim_session.h"

namespace {

constexpr UINT WM_AUTOSAVENOW = 0x518;

std::string Fixture(const char* name) {
    return ReadTextFile(WinPath(std::string(TAVRIX_SOURCE_DIR) + "/tests/offsets/fixtures/" + name));
}

// Names in the log after `text` and up to the closing quote, in order.
std::vector<std::string> Quoted(const std::string& log, const std::string& text) {
    std::vector<std::string> out;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
        size_t start = at + text.size(), end = log.find('"', start);
        out.push_back(log.substr(start, end - start));
    }
    return out;
}

class AutoSave : public SimSession {
protected:
    std::string Key(const char* section, const char* key) {
        char v[128] = "";
        GetPrivateProfileStringA(section, key, "", v, sizeof v, (folder->folder + "TAVRIX7.ini").c_str());
        return v;
    }
    std::string Flight(const std::string& slotName, const char* ext) {
        return sim.userFolder + "AutoSave " + slotName + ext;
    }
    void MakeSlotFiles(const std::string& slotName) {
        for (const char* ext : {".FLT", ".WX", ".ipcbin"}) ASSERT_TRUE(WriteTextFile(Flight(slotName, ext), "old"));
    }
    size_t Saved() { return Quoted(folder->Log(), "Autosave: saved in file \"AutoSave ").size(); }
    void SaveNow() {
        HWND internal = IpcFindWindow("AVRXINTERNAL", tavrix.Id());
        ASSERT_NE(nullptr, internal);
        ASSERT_TRUE(PostMessageA(internal, WM_AUTOSAVENOW, 0, 0));
    }
};

TEST_F(AutoSave, RingOnTheRealInterval) {
    ASSERT_NO_FATAL_FAILURE(Start("autosave_interval",
                                  Ini("SaveDataWithFlights=Yes\r\nLogCustom=x4\r\n",
                                      "[AutoSave24]\r\nAutoSaveEnabled=Yes\r\nInterval=10\r\nFiles=2\r\n")));
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(sim.Ok("set user \"SIM ON GROUND\" 0"));
    const DWORD interval = 10000;
    ASSERT_TRUE(WaitFor([&] { return Saved() >= 1; }, interval + Patience)) << folder->Log();
    EXPECT_EQ("2", Key("AutoSave24", "Next"));
    ASSERT_TRUE(WaitFor([&] { return Saved() >= 3; }, 2 * interval + Patience)) << folder->Log();
    std::vector<std::string> names = Quoted(folder->Log(), "Autosave: saved in file \"AutoSave ");
    EXPECT_EQ("2", Key("AutoSave24", "Next"));
    EXPECT_EQ(names[2], Key("AutoSave24", "1"));
    EXPECT_EQ(names[1], Key("AutoSave24", "2"));
    for (const char* ext : {".FLT", ".WX", ".ipcbin"}) {
        EXPECT_FALSE(FileExists(Flight(names[0], ext))) << ext;
        EXPECT_TRUE(FileExists(Flight(names[1], ext))) << ext;
        EXPECT_TRUE(WaitFor([&] { return FileExists(Flight(names[2], ext)); })) << ext;
    }
    EXPECT_TRUE(Key("AutoSave", "Next").empty());   // the 2020 section is not this simulator's
}

TEST_F(AutoSave, FaultsKeepFlightsAndSlots) {
    std::string ini = Fixture("autosave_ring.ini");
    ini.replace(ini.find("[General]\r\n"), 11, "[General]\r\nSaveDataWithFlights=Yes\r\n");
    ASSERT_NO_FATAL_FAILURE(Start("autosave_faults", ini, "-window -simversion 2020"));
    ASSERT_NO_FATAL_FAILURE(MakeSlotFiles("Mon 010101"));
    ASSERT_NO_FATAL_FAILURE(MakeSlotFiles("Tue 020202"));
    ASSERT_NO_FATAL_FAILURE(Connect());

    // The simulator refuses the save: slot 1 keeps its flight and its name.
    ASSERT_TRUE(sim.Ok("fail FlightSave 1"));
    ASSERT_NO_FATAL_FAILURE(SaveNow());
    ASSERT_TRUE(LogHas("Autosave: Error saving file \"AutoSave ", Patience)) << folder->Log();
    EXPECT_TRUE(FileExists(Flight("Mon 010101", ".FLT")));
    EXPECT_EQ("Mon 010101", Key("AutoSave", "1"));
    EXPECT_EQ("2", Key("AutoSave", "Next"));

    // Slot 2's old flight is held open: it cannot go, but the new save lands.
    HANDLE held = CreateFileA(Flight("Tue 020202", ".FLT").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    ASSERT_NO_FATAL_FAILURE(SaveNow());
    ASSERT_TRUE(WaitFor([&] { return Saved() == 1; })) << folder->Log();
    CloseHandle(held);
    EXPECT_TRUE(LogHas("*** ERROR: Autosave couldn't delete \"" + sim.userFolder + "AutoSave Tue 020202\"", Patience))
        << folder->Log();
    std::string second = Quoted(folder->Log(), "Autosave: saved in file \"AutoSave ")[0];
    EXPECT_EQ(second, Key("AutoSave", "2"));
    EXPECT_TRUE(FileExists(Flight(second, ".FLT")));
    EXPECT_EQ("1", Key("AutoSave", "Next"));

    // A client points 0x1000 elsewhere: the deletion stays in the simulator's folder.
    std::string decoy = FreshFolder("autosave_decoy");
    if (decoy.back() != '\\') decoy += '\\';
    ASSERT_TRUE(WriteTextFile(decoy + "AutoSave Mon 010101.FLT", "decoy"));
    char elsewhere[256] = {};
    snprintf(elsewhere, sizeof elsewhere, "%s", decoy.c_str());
    ASSERT_TRUE(Write(0x1000, elsewhere, sizeof elsewhere));

    // Two saves within a second: both flights stay, in slots 1 and 2.
    ASSERT_NO_FATAL_FAILURE(SaveNow());
    ASSERT_NO_FATAL_FAILURE(SaveNow());
    ASSERT_TRUE(WaitFor([&] { return Saved() == 3; })) << folder->Log();
    std::vector<std::string> names = Quoted(folder->Log(), "Autosave: saved in file \"AutoSave ");
    EXPECT_NE(names[1], names[2]);
    EXPECT_TRUE(FileExists(Flight(names[1], ".FLT")));
    EXPECT_TRUE(FileExists(Flight(names[2], ".FLT")));
    EXPECT_EQ(names[1], Key("AutoSave", "1"));
    EXPECT_EQ(names[2], Key("AutoSave", "2"));
    EXPECT_FALSE(FileExists(Flight("Mon 010101", ".FLT")));
    EXPECT_FALSE(FileExists(Flight("Mon 010101", ".ipcbin")));
    EXPECT_FALSE(FileExists(Flight(second, ".FLT")));
    EXPECT_EQ("decoy", ReadTextFile(decoy + "AutoSave Mon 010101.FLT"));
}

TEST_F(AutoSave, NoSlotsIsOneSlotAndAlsoSaveOnce) {
    ASSERT_NO_FATAL_FAILURE(Start("autosave_also",
                                  Ini("LogCustom=x4\r\n", "[AutoSave24]\r\nFiles=0\r\nNext=999\r\nAlsoSave=%A %D\r\n"
                                                          "AlsoInterval=0\r\n")));
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(WaitFor([&] { return Key("AutoSave24", "Files") == "1"; })) << Key("AutoSave24", "Files");
    EXPECT_EQ("1", Key("AutoSave24", "Next"));
    ASSERT_NO_FATAL_FAILURE(SaveNow());
    ASSERT_TRUE(WaitFor([&] { return Saved() == 1; })) << folder->Log();
    EXPECT_EQ(Quoted(folder->Log(), "Autosave: saved in file \"AutoSave ")[0], Key("AutoSave24", "1"));
    EXPECT_EQ("1", Key("AutoSave24", "Next"));

    std::string title = ReadText(0x3D00, 256), letters;
    for (char c : title)
        if (isalnum(static_cast<unsigned char>(c))) letters += c;
    SYSTEMTIME t;
    GetLocalTime(&t);
    char date[16];
    snprintf(date, sizeof date, "%04d%02d%02d", t.wYear, t.wMonth, t.wDay);
    std::string call = " FlightSave \"" + letters + " " + date + "\" \"" + letters + " " + date + "\"";
    // The one also-save comes 5 s after the saving starts.
    ASSERT_TRUE(sim.JournalHas(call, 5000 + Patience)) << title;
    // Three more seconds of heartbeats: still the one save.
    Sleep(3000);
    EXPECT_EQ(1u, JournalWith(call).size());
    EXPECT_TRUE(LogHas("Autosave: saved in file \"" + letters + " " + date + "\"", Patience));
}

}  // namespace
