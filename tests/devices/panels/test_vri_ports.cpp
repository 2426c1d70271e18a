// VRInsight ports on pseudo-terminal pairs, in this process: COM51 is the
// panel port (the panel simulator on COM52), COM53 the driver port (the
// driver program's stand-in on COM54).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "controls/buttons/button_table.h"
#include "controls/buttons/device_buttons.h"
#include "core/log.h"
#include "core/settings/ini_cache.h"
#include "core/settings/options.h"
#include "devices/panels/vri_panels.h"
#include "devices/records/device_records.h"
#include "panel_sim.h"
#include "program_log.h"

namespace {

class VriPorts : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override {
        dir = StartTestLog("vriports_");
        memset(VriPortTable, 0, sizeof VriPortTable);
        memset(const_cast<uint32_t*>(DeviceButtonWords), 0, sizeof DeviceButtonWords);
        memset(AssignedVirtualButtons, 0, sizeof AssignedVirtualButtons);
        LogOptions = 1 | LogBit(6);
    }
    void TearDown() override {
        StopVriDevices();
        // Every thread here ends on its own well within the stop's wait: a kill
        // (which can catch it on its way out, holding the loader's lock) is a fault.
        EXPECT_EQ(Log().find("Terminating VRI thread"), std::string::npos) << Log();
    }

    void Settings(const std::string& ini) {
        ASSERT_TRUE(WriteTextFile(dir + "TAVRIX7.ini", ini));
        InvalidateIniCache();
        VRIDisableCMDRST = -1;
    }
    std::string Log() const { return ReadTextFile(dir + "TAVRIX7.log"); }
    bool LogHas(const std::string& text, DWORD ms = Patience) const {
        return WaitFor([&] { return Log().find(text) != std::string::npos; }, ms);
    }
    // The stamp of the first log line holding the text.
    long StampOf(const std::string& text) const {
        std::string log = Log();
        size_t at = log.find(text);
        if (at == std::string::npos) return -100000;
        size_t line = log.rfind('\n', at);
        return atol(log.c_str() + (line == std::string::npos ? 0 : line + 1));
    }
    // The stamp of the log line that queued a command to the panel.
    long QueuedAt(const std::string& command) const { return StampOf("<--- " + command + " [from TAVRIX init]"); }
    static bool WordBecomes(int joystick, uint32_t value, DWORD ms = Patience) {
        return WaitFor([&] { return DeviceButtonWords[joystick] == value; }, ms);
    }
};

TEST_F(VriPorts, HandshakeIdentifiesThePanelAndSaysGoodbye) {
    Settings("[VRInsight]\r\n1= COM51 \r\n");
    PanelSim panel;
    ASSERT_TRUE(panel.Start("COM52", "MCP2B"));
    StartVriDevices();
    ASSERT_TRUE(panel.WaitFor("CMDFR"));
    // The gap as queued (the log's millisecond stamps), not as it arrives.
    ASSERT_GE(QueuedAt("CMDRST"), 0);
    EXPECT_GE(QueuedAt("CMDCON") - QueuedAt("CMDRST"), 1200);
    std::vector<std::string> order;
    for (const PanelMessage& m : panel.Received()) order.push_back(m.text);
    EXPECT_EQ(order, (std::vector<std::string>{"CMDRST", "CMDCON", "CMDFUN", "CMDVER", "CMDFR"}));
    EXPECT_TRUE(LogHas("VRI port 1 \"COM51\" opened"));
    EXPECT_TRUE(LogHas("VRI MCP2B (\"MCP2 Boeing\") detected on port COM51"));
    EXPECT_STREQ(VriPortTable[0].modelCode, "MCP2B");

    // An assigned command becomes its button; an unassigned one does not.
    AssignedVirtualButtons[285] = 1;
    panel.Send("EFIMIN -");
    panel.Send("EFIMIN--");
    EXPECT_TRUE(WordBecomes(285, 1));
    EXPECT_TRUE(LogHas("VRI command EFIMIN-- trapped as Joy 285 Btn 0 Toggle"));

    panel.Clear();
    StopVriDevices();
    // The goodbye crosses the pair after the stop has returned.
    EXPECT_TRUE(WaitFor([&] { return panel.Received().size() >= 2; }));
    std::vector<std::string> exit;
    for (const PanelMessage& m : panel.Received()) exit.push_back(m.text);
    EXPECT_EQ(exit, (std::vector<std::string>{"CMDEXIT", "CMDRST"}));
}

TEST_F(VriPorts, WithoutResetTheFirstConnectGoesOutAtOnce) {
    Settings("[General]\r\nVRIDisableCMDRST=Yes\r\n[VRInsight]\r\n1=COM51\r\n");
    PanelSim panel;
    ASSERT_TRUE(panel.Start("COM52", "CDU2"));
    StartVriDevices();
    ASSERT_TRUE(panel.WaitFor("CMDCON"));
    // As queued after the port opened (the log's stamps), not as it arrives.
    // Right: the second 5 ms pass queues it, some 10 ms after the open.
    // Wrong: the reset's 1200 ms wait kept although no reset went out.
    // The bound sits halfway, so a busy machine may hold the thread 590 ms.
    long opened = StampOf("VRI port 1 \"COM51\" opened");
    ASSERT_GE(opened, 0);
    EXPECT_LT(QueuedAt("CMDCON") - opened, 600) << "the first pass sends it, without the reset's wait";
    ASSERT_TRUE(panel.WaitFor("CMDFR"));
    EXPECT_EQ(VriPortTable[0].deviceType, 3);
    panel.Clear();
    StopVriDevices();
    EXPECT_TRUE(panel.WaitFor("CMDEXIT"));
    EXPECT_EQ(panel.CountOf("CMDEXIT"), 1u);
    EXPECT_EQ(panel.CountOf("CMDRST"), 0u);
}

TEST_F(VriPorts, ASilentPanelIsAskedFiveTimesInAll) {
    Settings("[General]\r\nVRIDisableCMDRST=Yes\r\n[VRInsight]\r\n1=COM51\r\n");
    PanelSim panel;
    ASSERT_TRUE(panel.Start("COM52"));   // records, never answers
    StartVriDevices();
    ASSERT_TRUE(panel.WaitFor("CMDCON", Patience, nullptr, 4));
    // A sixth would follow 1200 ms after the fifth.
    Sleep(2500);
    EXPECT_EQ(panel.CountOf("CMDCON"), 5u);
    // It still answers a late reply.
    panel.Send("CMDCON");
    EXPECT_TRUE(panel.WaitFor("CMDFUN"));
}

TEST_F(VriPorts, RelaySettingsDecideWhatCrossesEachWay) {
    struct Case {
        const char* label;
        const char* settings;
        const char* toDriverBlocked;   // sent by the panel first; must not reach the driver
        const char* toDriver;          // sent next; must
        const char* toPanelBlocked;    // the same from the driver program
        const char* toPanel;
    };
    const Case cases[] = {
        {"open", "1=COM51,COM53\r\n", "", "ABCDEFGH", "", "12345678"},
        {"NOR", "1=COM51,COM53,nor\r\n", "", "ABCDEFGH", "12345678", "CMDYY"},
        {"NOW", "1=COM51,COM53,NOW\r\n", "ABCDEFGH", "CMDXX", "", "12345678"},
        {"BLOCKED", "1=COM51,COM53,Blocked\r\n", "ABCDEFGH", "CMDXX", "12345678", "CMDYY"},
        {"DriverWrites=NO", "1=COM51,COM53\r\n[VRInsight.MCP2B]\r\nDriverWrites=NO\r\n", "ABCDEFGH", "CMDXX", "",
         "12345678"},
        {"DriverReads=NO", "1=COM51,COM53\r\n[VRInsight.MCP2B]\r\nDriverReads=NO\r\n", "", "ABCDEFGH", "12345678",
         "CMDYY"},
        // FILTER opens the direction its list filters; the list then blocks.
        {"DriverReads=FILTER", "1=COM51,COM53,BLOCKED\r\n[VRInsight.MCP2B]\r\nDriverReads=FILTER\r\nRdFilter.1=ABC*\r\n",
         "ABCDEFGH", "XYZ12345", "12345678", "CMDYY"},
        {"DriverWrites=FILTER", "1=COM51,COM53,BLOCKED\r\n[VRInsight.MCP2B]\r\nDriverWrites=FILTER\r\nWrFilter.1=123?\r\n",
         "ABCDEFGH", "CMDXX", "12345678", "99999999"},
    };
    auto Opened = [&] {
        std::string log = Log();
        size_t n = 0;
        for (size_t at = log.find("also opened"); at != std::string::npos; at = log.find("also opened", at + 1)) n++;
        return n;
    };
    size_t opened = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Settings(std::string("[VRInsight]\r\n") + c.settings);
        memset(VriPortTable, 0, sizeof VriPortTable);
        PanelSim panel, driver;
        ASSERT_TRUE(panel.Start("COM52", "MCP2B"));
        ASSERT_TRUE(driver.Start("COM54"));
        StartVriDevices();
        ASSERT_TRUE(WaitFor([&] { return Opened() > opened; }));   // the open purges what came before
        opened = Opened();
        // The driver program does the handshake; the panel is known from the traffic.
        driver.Send("CMDFUN");
        ASSERT_TRUE(driver.WaitFor("CMDMCP2B")) << "the identity reply crosses back";
        if (*c.toDriverBlocked) panel.Send(c.toDriverBlocked);
        panel.Send(c.toDriver);
        if (*c.toPanelBlocked) driver.Send(c.toPanelBlocked);
        driver.Send(c.toPanel);
        EXPECT_TRUE(driver.WaitFor(c.toDriver));
        EXPECT_TRUE(panel.WaitFor(c.toPanel));
        if (*c.toDriverBlocked) {
            EXPECT_EQ(driver.CountOf(c.toDriverBlocked), 0u);
        }
        if (*c.toPanelBlocked) {
            EXPECT_EQ(panel.CountOf(c.toPanelBlocked), 0u);
        }
        StopVriDevices();
        // With a driver port the program never does the handshake or the goodbye.
        EXPECT_EQ(panel.CountOf("CMDRST") + panel.CountOf("CMDCON") + panel.CountOf("CMDEXIT"), 0u);
    }
}

double ProcessCpuMs() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto ms = [](const FILETIME& f) { return (static_cast<double>(f.dwHighDateTime) * 4294967296.0 + f.dwLowDateTime) / 1e4; };
    return ms(kernel) + ms(user);
}

TEST_F(VriPorts, GarbageAndFragmentsLeaveThePanelWorking) {
    Settings("[General]\r\nVRIDisableCMDRST=Yes\r\n[VRInsight]\r\n1=COM51\r\n");
    PanelSim panel;
    ASSERT_TRUE(panel.Start("COM52", "MCP2B"));
    StartVriDevices();
    ASSERT_TRUE(panel.WaitFor("CMDFR"));
    AssignedVirtualButtons[285] = 1;

    // A burst beyond the rings, three bytes short of whole messages, and "CMD" alone.
    std::string burst(5003, 0);
    uint32_t seed = 7;
    for (char& b : burst) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<char>('a' + (seed >> 16) % 26);   // letters: no command of the panel
    }
    panel.SendRaw(burst);
    // Whole, it leaves three bytes, which are dropped. On a busy machine it
    // comes in pieces, which the ring's overflow takes apart: what is left
    // short of a message may be any number, or none. Either way the ring is
    // emptied once the burst is in, nothing of it stuck.
    bool arrived = false;
    ASSERT_TRUE(WaitFor([&] {
        int32_t held = VriPortTable[0].device ? VriPortTable[0].device->readCount : 0;
        arrived = arrived || held != 0;
        return arrived && held == 0;
    })) << Log();
    panel.Send("CMD");

    // Bytes short of a message cost nothing while they wait.
    panel.SendRaw("ABC");
    double before = ProcessCpuMs();
    DWORD start = GetTickCount();
    Sleep(2000);
    double used = ProcessCpuMs() - before;
    EXPECT_LT(used, 0.5 * (GetTickCount() - start)) << used << " ms of CPU in 2 s";
    EXPECT_EQ(VriPortTable[0].deviceType, 13) << "\"CMD\" alone changes nothing";

    panel.Send("EFIMIN--");
    EXPECT_TRUE(WordBecomes(285, 1)) << "a good message after all that still counts";
}

}  // namespace
