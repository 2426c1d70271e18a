// Buttons, keys and profiles through TAVRIX7.exe connected to the stand-in:
// virtual buttons written by a client send real keystrokes to the simulator's
// window, the profile of the loaded aircraft is published and its buttons act,
// and another aircraft gets the general lines only.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ipc_client.h"
#include "tests/simconnect/standin_control.h"
#include "test_support.h"

namespace {

class ButtonsEndToEnd : public ::testing::Test {
protected:
    static Standin* sim;
    static Process* tavrix;
    static TavrixFolder* folder;
    static HWND main;

    static void SetUpTestSuite() {
        std::string ini = ReadTextFile(std::string(TAVRIX_SOURCE_DIR) + "/tests/controls/buttons/fixtures/buttons_keys.ini");
        ASSERT_FALSE(ini.empty());
        folder = new TavrixFolder("buttons_e2e", ini);
        CreateDirectoryA((folder->folder + "Profiles").c_str(), nullptr);
        ASSERT_TRUE(WriteTextFile(folder->folder + "Profiles\\GA.ini",
                                  "[Profile]\r\nCreated=01/01/2026 00:00:00\r\n[Buttons]\r\n0=P64,4,K66,8\r\n"));
        sim = new Standin;
        tavrix = new Process;
        ASSERT_TRUE(sim->Start("buttons_e2e_" + std::to_string(GetCurrentProcessId()), "-window"));
        ASSERT_NE(nullptr, FindProcessWindow("AceApp", sim->Proc().Id(), Patience));
        ASSERT_TRUE(StartTavrix(*tavrix, *folder));
        main = FindProcessWindow("FS98MAIN", tavrix->Id(), Patience);
        ASSERT_TRUE(WaitFor([] { return Has("Number of FS control/events registered"); })) << folder->Log();
        ASSERT_TRUE(sim->Ok("scenario flying"));
        ASSERT_TRUE(WaitFor([] { return Has("Requesting user aircraft data..."); })) << folder->Log();
        // The button scan waits for the simulator's start step.
        ASSERT_TRUE(WaitFor([] { return Has("Starting everything now"); })) << folder->Log();
    }
    static void TearDownTestSuite() {
        if (tavrix && tavrix->Running()) {
            EXPECT_EQ(StopTavrix(*tavrix), 0);
        }
        delete tavrix;
        delete sim;
        delete folder;
    }
    static bool Has(const std::string& text) { return folder->Log().find(text) != std::string::npos; }
    static size_t Count(const std::string& text) {
        std::string log = folder->Log();
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) n++;
        return n;
    }

    static void WriteOffset(uint32_t offset, uint32_t size, const void* data) {
        IpcClient c;
        ASSERT_TRUE(IpcOpen(c, main));
        IpcBegin(c);
        ASSERT_TRUE(IpcAddWrite(c, offset, size, data));
        ASSERT_EQ(IpcSend(c), 1);
        IpcClose(c);
    }
    static std::string ReadText(uint32_t offset, uint32_t size) {
        IpcClient c;
        if (!IpcOpen(c, main)) return "";
        IpcBegin(c);
        uint8_t* at = IpcAddRead(c, offset, size);
        std::string text;
        if (IpcSend(c) == 1 && at) text.assign(reinterpret_cast<char*>(at), strnlen(reinterpret_cast<char*>(at), size));
        IpcClose(c);
        return text;
    }
    // Presses and releases one virtual button of joystick 64, and the buttons
    // of `with` along with it. Each change is kept until the scan has logged
    // it for `button`, which has a line: a busy machine may scan late and miss
    // a short press.
    static void Click(int button, uint32_t with = 0) {
        uint32_t down = (1u << button) | with, up = 0;
        std::string line = "Joy=64, Btn=" + std::to_string(button) + ", ";
        size_t pressed = Count(line + "Pressed"), released = Count(line + "Released");
        WriteOffset(0x3340, 4, &down);
        ASSERT_TRUE(WaitFor([&] { return Count(line + "Pressed") > pressed; })) << folder->Log();
        Sleep(60);   // held across a few scans of the 55 ms tick
        WriteOffset(0x3340, 4, &up);
        ASSERT_TRUE(WaitFor([&] { return Count(line + "Released") > released; })) << folder->Log();
    }
    struct KeyEvent {
        bool down;
        unsigned vk, scan;
        bool extended;
        unsigned long ms;
    };
    // The key messages the simulator's window received since `from`.
    std::vector<KeyEvent> Keys(size_t from) {
        std::vector<KeyEvent> out;
        std::vector<std::string> lines = sim->Journal();
        for (size_t i = from; i < lines.size(); i++) {
            const std::string& l = lines[i];
            size_t at = l.find("window WM_KEY");
            if (at == std::string::npos) at = l.find("window WM_SYSKEY");
            if (at == std::string::npos) continue;
            char name[32];
            unsigned long long vk = 0;
            long long lParam = 0;
            unsigned long ms = 0;
            if (sscanf(l.c_str() + at, "window %31s %llu %lld ms=%lu", name, &vk, &lParam, &ms) < 3) continue;
            bool down = strstr(name, "DOWN") != nullptr;
            out.push_back({down, static_cast<unsigned>(vk), static_cast<unsigned>((lParam >> 16) & 0xFF),
                           ((lParam >> 24) & 1) != 0, ms});
        }
        return out;
    }
    size_t JournalSize() { return sim->Journal().size(); }
    // The log times of the "Sending WM_KEY" lines written after `from`.
    static std::vector<unsigned long> SendTimes(size_t from) {
        std::string log = folder->Log();
        std::vector<unsigned long> out;
        for (size_t at = log.find("Sending WM_KEY", from); at != std::string::npos;
             at = log.find("Sending WM_KEY", at + 1)) {
            size_t line = log.rfind('\n', at);
            unsigned long ms = 0;
            if (sscanf(log.c_str() + (line == std::string::npos ? 0 : line + 1), "%lu", &ms) == 1) out.push_back(ms);
        }
        return out;
    }
    // The journal from line `from` on, for a failure's message.
    std::string JournalSince(size_t from) {
        std::vector<std::string> lines = sim->Journal();
        std::string text;
        for (size_t i = from; i < lines.size(); i++) text += lines[i] + "\n";
        return text;
    }
};
Standin* ButtonsEndToEnd::sim;
Process* ButtonsEndToEnd::tavrix;
TavrixFolder* ButtonsEndToEnd::folder;
HWND ButtonsEndToEnd::main;

TEST_F(ButtonsEndToEnd, KeyActionReachesTheSimulatorAsKeystrokes) {
    size_t from = JournalSize();
    DWORD clicked = GetTickCount();   // no later than the press
    size_t logFrom = folder->Log().size();
    Click(0);   // K81,10: left Ctrl + Q, pressed and released
    std::vector<KeyEvent> keys;
    ASSERT_TRUE(WaitFor([&] { return (keys = Keys(from)).size() >= 4; })) << folder->Log();
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_TRUE(keys[0].down && keys[0].vk == VK_CONTROL && keys[0].scan == 0x1D && !keys[0].extended);
    EXPECT_TRUE(keys[1].down && keys[1].vk == 'Q');
    EXPECT_TRUE(!keys[2].down && keys[2].vk == 'Q');
    EXPECT_TRUE(!keys[3].down && keys[3].vk == VK_CONTROL);
    // Q is released about 100 ms after its press; each batch leaves at least
    // 10 ms after the one before (the times of the sender's log lines: a busy
    // receiver may take two batches in one go).
    EXPECT_GT(keys[2].ms - clicked, 100u);
    std::vector<unsigned long> sent;
    WaitFor([&] { return (sent = SendTimes(logFrom)).size() >= 4; });
    ASSERT_EQ(sent.size(), 4u) << folder->Log();
    for (size_t i = 1; i < sent.size(); i++) EXPECT_GE(sent[i] - sent[i - 1], 9u) << i;
}

// A simulator busy when the keys come (as on a loaded machine) still gets
// them all: the foreground goes back to the window that had it only after
// the simulator has taken them.
TEST_F(ButtonsEndToEnd, KeysReachASimulatorTooBusyToTakeThemAtOnce) {
    ASSERT_TRUE(SetForegroundWindow(main));
    size_t from = JournalSize();
    ASSERT_TRUE(sim->Ok("hang 400"));   // its window's thread looks at no message for 400 ms
    Click(0);                           // K81,10: left Ctrl + Q, pressed and released
    std::vector<KeyEvent> keys;
    ASSERT_TRUE(WaitFor([&] { return (keys = Keys(from)).size() >= 4; }))
        << JournalSince(from) << folder->Log();
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_TRUE(keys[0].down && keys[0].vk == VK_CONTROL);
    EXPECT_TRUE(keys[1].down && keys[1].vk == 'Q');
    EXPECT_TRUE(!keys[2].down && keys[2].vk == 'Q');
    EXPECT_TRUE(!keys[3].down && keys[3].vk == VK_CONTROL);
    EXPECT_TRUE(WaitFor([] { return GetForegroundWindow() == main; })) << "the foreground goes back";
}

TEST_F(ButtonsEndToEnd, ControlEntryReachesTheSimulatorOnce) {
    auto sent = [&] {
        int n = 0;
        for (const std::string& l : sim->Journal())
            if (l.find("TransmitClientEvent 0 65860 0 ") != std::string::npos) n++;
        return n;
    };
    int before = sent();
    Click(5);   // P64,5,C65860
    ASSERT_TRUE(WaitFor([&] { return sent() == before + 1; })) << folder->Log();
    Sleep(300);
    EXPECT_EQ(sent(), before + 1);
}

TEST_F(ButtonsEndToEnd, ExtendedKeysArriveExtended) {
    struct Case {
        int button;
        unsigned vk;
    } cases[] = {{1, VK_PRIOR}, {2, VK_RETURN}, {3, VK_CONTROL}};
    for (const auto& c : cases) {
        size_t from = JournalSize();
        Click(c.button);
        std::vector<KeyEvent> keys;
        ASSERT_TRUE(WaitFor([&] { return (keys = Keys(from)).size() >= 2; })) << c.button;
        EXPECT_EQ(keys[0].vk, c.vk) << c.button;
        EXPECT_TRUE(keys[0].extended) << c.button;
        WaitFor([&] { return Keys(from).size() >= (c.button == 3 ? 4u : 2u); });
    }
}

TEST_F(ButtonsEndToEnd, TheAircraftsProfileActsAndOtherAircraftGetGeneralLines) {
    ASSERT_TRUE(sim->Ok("sets user TITLE \"Cessna 172 Skyhawk\""));
    ASSERT_TRUE(WaitFor([] { return ReadText(0x9540, 64) == "GA"; })) << folder->Log();
    size_t from = JournalSize();
    Click(4);   // the GA profile's own line: K66 (B)
    std::vector<KeyEvent> keys;
    ASSERT_TRUE(WaitFor([&] { return (keys = Keys(from)).size() >= 2; })) << folder->Log();
    EXPECT_EQ(keys[0].vk, static_cast<unsigned>('B'));

    ASSERT_TRUE(sim->Ok("sets user TITLE \"Boeing 747\""));
    ASSERT_TRUE(WaitFor([] { return ReadText(0x9540, 64).empty(); }));
    from = JournalSize();
    Click(0, 1u << 4);   // button 4 has no line now; a general line still acts
    // Page Up from another click closes the window: the keys queue in order, so
    // a B from button 4 would reach the simulator before it.
    Click(1);   // K33,8
    auto marker = [&] {
        for (size_t i = 0; i < keys.size(); i++)
            if (keys[i].down && keys[i].vk == VK_PRIOR) return i;
        return keys.size();
    };
    ASSERT_TRUE(WaitFor([&] {
        keys = Keys(from);
        return marker() < keys.size();
    })) << JournalSince(from);
    keys.resize(marker());
    ASSERT_EQ(keys.size(), 4u) << JournalSince(from);
    EXPECT_TRUE(keys[0].down && keys[0].vk == VK_CONTROL);
    EXPECT_TRUE(keys[1].down && keys[1].vk == 'Q');
    EXPECT_TRUE(!keys[2].down && keys[2].vk == 'Q');
    EXPECT_TRUE(!keys[3].down && keys[3].vk == VK_CONTROL);
}

}  // namespace

namespace {

class KeysEndToEnd : public ButtonsEndToEnd {
protected:
    // The program's own: test programs running beside this one make windows of the class too.
    static HWND IpcWindow() { return IpcFindWindow("AVRXMAIN", tavrix->Id()); }
};

TEST_F(KeysEndToEnd, AssignedKeyActsOnDownAndUpUnlessAHotKeyTakesIt) {
    HWND ipc = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (ipc = IpcWindow()) != nullptr; }));
    const std::string programmed = ".. This key is programmed in TAVRIX7 'Keys' options";
    size_t before = Count(programmed);
    SendMessageA(ipc, WM_KEYDOWN, 'Q', 0x00100001);
    SendMessageA(ipc, WM_KEYUP, 'Q', static_cast<LPARAM>(0xC0100001u));
    EXPECT_TRUE(WaitFor([&] { return Count(programmed) == before + 2; })) << folder->Log();
    // 66066 on the way down, 66067 on the way up.
    size_t down = 0, up = 0;
    EXPECT_TRUE(WaitFor([&] {
        std::vector<std::string> lines = sim->Journal();
        for (size_t i = 0; i < lines.size(); i++) {
            if (lines[i].find("TransmitClientEvent 0 66066 0 ") != std::string::npos) down = i + 1;
            if (lines[i].find("TransmitClientEvent 0 66067 0 ") != std::string::npos) up = i + 1;
        }
        return down && up;
    }));
    EXPECT_LT(down, up);
    // A client's hot key for Q takes the key first.
    uint8_t hotKey[4] = {'Q', 0, 0, 0};
    WriteOffset(0x3210, 4, hotKey);
    auto changed = [] {
        std::string c = ReadText(0x32FE, 1);
        return static_cast<uint8_t>(c.empty() ? 0 : c[0]);
    };
    uint8_t changes = changed();
    SendMessageA(ipc, WM_KEYDOWN, 'Q', 0x00100001);
    EXPECT_TRUE(WaitFor([] { return Has("- no pass through (not checking TAVRIX assignments)"); })) << folder->Log();
    EXPECT_EQ(Count(programmed), before + 2);
    EXPECT_TRUE(WaitFor([] { return ReadText(0x3213, 1) == "\x01"; })) << ReadText(0x3213, 1).size();
    EXPECT_TRUE(WaitFor([&] { return changed() == static_cast<uint8_t>(changes + 1); })) << int(changed());
    uint8_t none[4] = {};
    WriteOffset(0x3210, 4, none);
}

TEST_F(KeysEndToEnd, ScanWithoutControllersRejectsWinesOwnDevices) {
    EXPECT_TRUE(WaitFor([] { return Has("---------------------- Joystick Device Scan -----------------------"); }))
        << folder->Log();
    std::string log = folder->Log();
    EXPECT_EQ(log.find("acquired for use"), std::string::npos) << log;
    EXPECT_EQ(log.find("Vendor=845E"), std::string::npos) << log;
}

}  // namespace
