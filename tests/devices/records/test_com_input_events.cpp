// A plug-in's COM Input event takes its data from the device when it runs:
// COM27 is the program's port, COM28 the far end.
#include "plugin_fixture.h"

#include "devices/records/device_records.h"
#include "lua_host/plugins/plugin_log.h"
#include "pty_ports.h"

namespace {

class ComInput : public PluginTest {};

TEST_F(ComInput, DataIsTakenUpToTheTerminatorWhenThePluginRuns) {
    auto* owner = reinterpret_cast<lua_State*>(0x1234);
    DeviceRecord* port = OpenComPort("COM27", 9600, 0, owner);
    ASSERT_NE(port, nullptr);
    HANDLE peer = OpenPeerPort("COM28");
    ASSERT_TRUE(peer);
    uint32_t handle = AddHandle(port, 1);
    ASSERT_NE(handle, 0u);
    Script("cominput.lua", "function got(h, data, n) if n > 0 then ipc.log('COM ' .. h .. ' ' .. n .. ' [' .. data .. ']') end end\n"
                           "event.com(" + std::to_string(handle) + ", 100, 1, 13, 'got')\n"
                           "ipc.log('listening')\n");
    Start("cominput.lua");
    ASSERT_TRUE(LogHas("listening", Patience));
    WritePeer(peer, "abc\rdef", 7);
    std::string h = "COM " + std::to_string(handle) + " ";
    EXPECT_TRUE(LogHas(h + "3 [def]", Patience)) << Log();
    std::string log = Log();
    size_t line = log.find(h + "4 [abc\r]");
    EXPECT_NE(line, std::string::npos) << "up to and with the terminator";
    EXPECT_LT(line, log.find(h + "3 [def]"));
    EXPECT_EQ(Count(log, h), 2u);
    FreeHandle(port);
    EXPECT_EQ(CloseDevice(port, false, false), 1);
    CloseHandle(peer);
}

}  // namespace
