// The plug-ins' com library on pseudo-terminal pairs: COM55 and COM57 are
// ports for plug-ins (their far ends COM56 and COM58), COM59 a VRInsight
// panel port with the panel simulator on COM60. HID handles are records made
// here, as no HID device can be added to this Wine.
#include "plugin_fixture.h"

#include <dbt.h>

#include <atomic>
#include <thread>

#include <cstring>
#include <string>
#include <vector>

#include "controls/buttons/button_table.h"
#include "controls/buttons/device_buttons.h"
#include "core/settings/ini_cache.h"
#include "core/settings/options.h"
#include "devices/hid/hid_devices.h"
#include "devices/panels/vri_panels.h"
#include "devices/records/device_records.h"
#include "idle_record.h"
#include "lua_host/plugins/plugin_log.h"
#include "panel_sim.h"
#include "pty_ports.h"
#include "test_support.h"

namespace {

class ComLib : public PluginTest {
protected:
    void TearDown() override {
        PluginTest::TearDown();
        StopVriDevices();
    }
    // Waits for the condition, serving the GUI thread's messages meanwhile.
    template <typename Pred>
    static bool Until(Pred pred, DWORD ms = Patience) {
        DWORD start = GetTickCount();
        while (!pred()) {
            if (GetTickCount() - start > ms) return false;
            Pump(10);
        }
        return true;
    }
    // Waits for a line, then returns what follows its text up to the line's end.
    std::string After(const std::string& text, DWORD ms = Patience) {
        if (!LogHas(text, ms)) return "<no line " + text + ">";
        std::string log = Log();
        size_t at = log.find(text) + text.size();
        return log.substr(at, log.find_first_of("\r\n", at) - at);
    }
};

const char* const Helpers =
    "function show(tag, ...) local t = {} for i = 1, select('#', ...) do t[i] = tostring((select(i, ...))) end "
    "ipc.log(tag .. ' ' .. table.concat(t, ',')) end\n"
    "function waitfor(h, n) local t = ipc.elapsedtime() while com.test(h) < n and ipc.elapsedtime() - t < 30000 do ipc.sleep(10) end end\n";

TEST_F(ComLib, BytesFromThePeerComeOutAsAsked) {
    HANDLE peer = OpenPeerPort("COM56");
    ASSERT_TRUE(peer);
    Script("reader.lua", std::string(Helpers) +
        "h = com.open('COM55', 9600, 0)\n"
        "show('open', h > 0)\n"
        "waitfor(h, 12)\n"
        "show('term', com.read(h, 100, 1, 124))\n"
        "show('min', com.read(h, 100, 20))\n"
        "show('max', com.read(h, 3))\n"
        "show('partial', com.read(h, 100, -1, 124))\n"
        "show('none', com.read(h, 0))\n"
        "show('rest', com.read(h, 100))\n"
        "waitfor(h, 1024)\n"
        "local d, n = com.read(h, 2000) show('big', n)\n"
        "waitfor(h, 20)\n"
        "show('last', com.readlast(h, 8))\n"
        "show('left', com.test(h))\n"
        "show('write', com.write(h, 'ABC', 5), com.write(h, 'x', 2000), com.write(h, 'x', 0))\n"
        "function got(h, data, n) show('event', data, n) end\n"
        "event.com(h, 10, 4, 'got')\n");
    ASSERT_TRUE(Start("reader.lua"));
    ASSERT_EQ(After("open "), "true");
    WritePeer(peer, "abc|defghijk", 12);
    EXPECT_EQ(After("term "), "abc|,4");
    EXPECT_EQ(After("min "), ",0") << "fewer than the minimum: nothing taken";
    EXPECT_EQ(After("max "), "def,3");
    EXPECT_EQ(After("partial "), ",0") << "no terminator yet: the bytes stay";
    EXPECT_EQ(After("none "), ",0");
    EXPECT_EQ(After("rest "), "ghijk,5");

    std::string burst(1024, 'z');   // a full ring
    WritePeer(peer, burst.data(), burst.size());
    EXPECT_EQ(After("big "), "1024") << "at most 1024 bytes a read";

    WritePeer(peer, "ABCDEFGHIJKLMNOPQRST", 20);
    EXPECT_EQ(After("last "), "IJKLMNOP,8,1") << "the newest whole block of 8, one dropped";
    EXPECT_EQ(After("left "), "0") << "the 4 bytes past the last whole block are gone";
    EXPECT_EQ(After("write "), "5,0,0");
    std::vector<uint8_t> written = ReadPeer(peer, 5, Patience);
    EXPECT_EQ(std::string(written.begin(), written.end()), std::string("ABC\0\0", 5));

    WritePeer(peer, "WXYZ", 4);
    EXPECT_EQ(After("event "), "WXYZ,4");
    CloseHandle(peer);
}

TEST_F(ComLib, PluginsOpeningAtOnceGetTheirOwnHandles) {
    HANDLE peerA = OpenPeerPort("COM56");
    HANDLE peerB = OpenPeerPort("COM58");
    ASSERT_TRUE(peerA && peerB);
    for (const char* port : {"55", "57"})
        Script(std::string("open") + port + ".lua", std::string(Helpers) +
               "h = com.open('COM" + port + "', 19200, 0)\n"
               "com.write(h, 'from " + port + "')\n"
               "show('handle" + port + "', h)\n"
               "while true do ipc.sleep(50) end\n");
    ASSERT_TRUE(Start("open55.lua"));
    ASSERT_TRUE(Start("open57.lua"));
    std::string a = After("handle55 "), b = After("handle57 ");
    EXPECT_NE(a, "0");
    EXPECT_NE(b, "0");
    EXPECT_NE(a, b);
    std::vector<uint8_t> fromA = ReadPeer(peerA, 7, Patience), fromB = ReadPeer(peerB, 7, Patience);
    EXPECT_EQ(std::string(fromA.begin(), fromA.end()), "from 55");
    EXPECT_EQ(std::string(fromB.begin(), fromB.end()), "from 57");

    // A plug-in's ports close with it, and their handles go.
    void* record = HandleOf(static_cast<uint32_t>(atoi(a.c_str())), 1);
    ASSERT_NE(record, nullptr);
    KillLuaPlugins(nullptr, 0, 0, 0, -1);
    ASSERT_TRUE(Ended("open55.lua") && Ended("open57.lua"));
    EXPECT_EQ(FindDevice(static_cast<DeviceRecord*>(record)), nullptr);
    EXPECT_EQ(HandleOf(static_cast<uint32_t>(atoi(a.c_str())), 1), nullptr);
    Script("reopen.lua", std::string(Helpers) + "h = com.open('COM55', 9600, 0) show('reopen', h > 0) com.close(h)\n");
    ASSERT_TRUE(Start("reopen.lua"));
    EXPECT_EQ(After("reopen "), "true");
    CloseHandle(peerA);
    CloseHandle(peerB);
}

// Closing a port takes about half a second, longer than a kill waits: the
// plug-in must not be ended inside the close, holding the device list.
TEST_F(ComLib, AKilledPluginsPortsAreClosedWithoutHangingTheProgram) {
    Script("two.lua", std::string(Helpers) +
        "a = com.open('COM55', 9600, 0) b = com.open('COM57', 9600, 0) c = com.open('COM59', 9600, 0)\n"
        "show('three', a > 0 and b > 0 and c > 0)\n"
        "while true do ipc.sleep(20) end\n");
    ASSERT_TRUE(Start("two.lua"));
    ASSERT_EQ(After("three "), "true");
    std::atomic<bool> killed{false};
    std::thread killer([&] {
        KillLuaPlugins(nullptr, 0, 0, 0, -1);
        killed = true;
    });
    bool ended = Until([&] { return killed.load(); });
    if (!ended) killer.detach();   // held for good: the test has failed
    else killer.join();
    ASSERT_TRUE(ended) << "the kill never came back";
    EXPECT_EQ(DeviceList, nullptr) << "every port of the plug-in is closed";
}

TEST_F(ComLib, APanelPortIsSharedWithThePanelThread) {
    ASSERT_TRUE(WriteTextFile(dir + "TAVRIX7.ini", "[General]\r\nVRIDisableCMDRST=Yes\r\n[VRInsight]\r\n1=COM59\r\n"
                                                   "[VRInsight.MCP2B]\r\nLua=panelplug\r\n"));
    // The section's plug-in starts once the panel is known, told which panel it serves.
    Script("panelplug.lua", "ipc.log('panel ' .. VRImodel .. ' ' .. VRIdevice .. ' [' .. VRIdriver .. ']')\n");
    InvalidateIniCache();
    VRIDisableCMDRST = -1;
    memset(VriPortTable, 0, sizeof VriPortTable);
    memset(AssignedVirtualButtons, 0, sizeof AssignedVirtualButtons);
    memset(const_cast<uint32_t*>(DeviceButtonWords), 0, sizeof DeviceButtonWords);
    PanelSim panel;
    ASSERT_TRUE(panel.Start("COM60", "MCP2B"));
    StartVriDevices();
    ASSERT_TRUE(Until([&] { return panel.CountOf("CMDFR") > 0; }));
    AssignedVirtualButtons[285] = 1;
    EXPECT_EQ(After("panel "), "MCP2B COM59 []");

    Script("panel.lua", std::string(Helpers) +
        "h = com.open('COM59', 115200, 0)\n"
        "function vr(h, msg)\n"
        "  show('vri', msg, com.read(h, 8))\n"
        "  if msg == 'CLOSE123' then com.close(h) show('closed', com.test(h)) end\n"
        "end\n"
        "event.vriread(h, 'vr')\n"
        "show('shared', h > 0, com.write(h, 'PLUGMSG1'))\n");
    ASSERT_TRUE(Start("panel.lua"));
    EXPECT_EQ(After("shared "), "true,8");
    EXPECT_TRUE(Until([&] { return panel.CountOf("PLUGMSG1") > 0; })) << "the plug-in writes through the panel thread's record";
    panel.Send("HELLO123");
    EXPECT_EQ(After("vri "), "HELLO123,HELLO123,8") << "the event and the shared ring both get it";
    panel.Send("EFIMIN--");   // a trapped command goes to its button only
    ASSERT_TRUE(Until([] { return DeviceButtonWords[285] == 1; }));
    panel.Send("CLOSE123");
    EXPECT_EQ(After("closed "), "0");
    EXPECT_EQ(Count(Log(), "vri "), 2u) << Log();
    EXPECT_NE(FindDevice(VriPortTable[0].device), nullptr) << "the panel's port stays open";
    panel.Send("EFIMIN--");
    EXPECT_TRUE(Until([] { return DeviceButtonWords[285] == 0; })) << "and the panel keeps working";
}

TEST_F(ComLib, HidStateAndLayoutOfAnOpenRecord) {
    DeviceRecord* r = IdleDeviceRecord(nullptr, "\\\\?\\hid#vid_1234&pid_5678#test", 1, 0, 0);
    for (int i = 0; i < 16; i++) {
        r->slots[i].reportCount = static_cast<uint16_t>(i + 1);
        r->slots[i].logicalMinimum = -i;
        r->slots[i].logicalMaximum = 10 * (i + 1) - i;
    }
    r->buttonCount = 37;
    uint32_t n = AddHandle(r, 1);
    ASSERT_NE(n, 0u);
    std::string h = std::to_string(n);
    Script("hid.lua", std::string(Helpers) +
        "h = " + h + "\n"
        "function cc(h, up) show('conn', up, com.connected(h), com.connected(h)) end\n"
        "event.comconnect(h, 'cc')\n"
        "for _, u in ipairs({'X', 'Y', 'Z', 'U', 'RX', 'V', 'ry', 'R', 'RZ', 'Slider', 'Dial', 'Wheel', 'POV', 'hat', "
        "'Rudder', 'tHrOtTlE', '48', 0xBB, 0x40, 'pedals'}) do show('usage ' .. u, com.gethidcount(h, u)) end\n"
        "show('buttons', com.gethidbuttoncount(h))\n"
        "show('value', com.gethidvalue(h, 'X', 'abc'))\n"
        "show('nowrite', com.write(h, 'abc'))\n"
        "show('ready', com.connected(h))\n");
    ASSERT_TRUE(Start("hid.lua"));
    struct Case {
        const char* usage;
        const char* want;
    };
    const Case cases[] = {
        {"X", "1,10"},      {"Y", "2,20"},     {"Z", "3,30"},       {"U", "4,40"},       {"RX", "4,40"},
        {"V", "5,50"},      {"ry", "5,50"},    {"R", "6,60"},       {"RZ", "6,60"},      {"Slider", "7,70"},
        {"Dial", "8,80"},   {"Wheel", "9,90"}, {"POV", "10,100"},   {"hat", "10,100"},   {"Rudder", "11,110"},
        {"tHrOtTlE", "12,120"}, {"48", "1,10"}, {"187", "12,120"},  {"64", "0,0"},       {"pedals", "0,0"},
    };
    for (const Case& c : cases) EXPECT_EQ(After(std::string("usage ") + c.usage + " "), c.want) << c.usage;
    EXPECT_EQ(After("buttons "), "37");
    EXPECT_EQ(After("value "), "0") << "no HID layout: one 0";
    EXPECT_EQ(After("nowrite "), "0") << "no output report: nothing is written";
    EXPECT_EQ(After("ready "), "1");

    // Removal and arrival of its interface, as Windows broadcasts them.
    struct {
        DEV_BROADCAST_DEVICEINTERFACE_A header;
        char more[260];
    } b = {};
    b.header.dbcc_size = sizeof b;
    b.header.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    strcpy(b.header.dbcc_name, r->name);
    OnDeviceChange(DBT_DEVICEREMOVECOMPLETE, reinterpret_cast<LPARAM>(&b));
    EXPECT_EQ(After("conn "), "false,2,0");
    size_t seen = Log().size();
    OnDeviceChange(DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&b));
    ASSERT_TRUE(Until([&] { return Log().find("conn ", seen) != std::string::npos; }));
    std::string log = Log();
    size_t at = log.find("conn ", seen) + 5;
    EXPECT_EQ(log.substr(at, log.find_first_of("\r\n", at) - at), "true,3,1");

    KillLuaPlugins(nullptr, 0, 0, 0, -1);
    FreeHandle(r);
    CloseDevice(r, true, false);
}

TEST_F(ComLib, BadCallsGiveEmptyResults) {
    struct Case {
        const char* call;
        const char* want;
    };
    const Case cases[] = {
        {"com.open()", "true,0"},
        {"com.open(5, 9600, 0)", "true,0"},
        {"com.open('COM99', 9600, 0)", "true,0"},
        {"com.open(string.rep('X', 400), 9600, 0)", "true,0"},
        {"com.openhid(0, 0)", "true,0"},
        {"com.openhid(0x10000, 0x10000)", "true,0"},
        {"com.openhid('Maker')", "true,0"},
        {"com.openhid(0x1234, 0x5678, -5, 999)", "true,0"},
        {"com.openhid('Maker', 'Product', 1e300)", "true,0"},
        {"com.close(0)", "true"},
        {"com.close(5000)", "true"},
        {"com.close('x')", "true"},
        {"com.read(1000, 10)", "true,,0"},
        {"com.read(1e300, 10)", "true,,0"},
        {"com.read()", "true,,0"},
        {"com.readlast(1000, 8)", "true,,0,0"},
        {"com.readlast(1000, -5)", "true,,0,0"},
        {"com.readreport(1000)", "true,,0"},
        {"com.readfeature(1000, 3)", "true,,0"},
        {"com.write(1000, 'abc')", "true,0"},
        {"com.write(1000, 'abc', 1e12)", "true,0"},
        {"com.write(1000, 'abc', -5)", "true,0"},
        {"com.write()", "true,0"},
        {"com.writefeature(1000, 'abc', 5)", "true,0"},
        {"com.test(1000)", "true,0"},
        {"com.connected(-1)", "true,0"},
        {"com.gethidvalue(1000, 'X', 'abc')", "true,0"},
        {"com.gethidvalue(1000, 0x30)", "true,0"},
        {"com.gethidbuttons(1000, string.rep('x', 5000))", "true,0"},
        {"com.testhidbutton(1000, 3)", "true,0"},
        {"com.testhidbutton(1000, 1e9, 'abc')", "true,false"},
        {"com.gethidbuttoncount(1000)", "true,0"},
        {"com.gethidcount(1000, 'throttle')", "true,0,0"},
        {"com.Read(1000, 10)", "true,,0"},
    };
    std::string chunk = Helpers;
    for (const Case& c : cases) chunk += std::string("show('r', pcall(function() return ") + c.call + " end))\n";
    std::string out = RunChunk(*this, chunk);
    size_t at = 0;
    for (const Case& c : cases) {
        size_t end = out.find('\n', at);
        ASSERT_NE(end, std::string::npos) << c.call << "\n" << out;
        EXPECT_EQ(out.substr(at, end - at), std::string("r ") + c.want) << c.call;
        at = end + 1;
    }
}

}  // namespace
