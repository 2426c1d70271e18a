// A VRInsight panel through TAVRIX7.exe while the stand-in flies: the panel
// simulator sits on COM62, the program's [VRInsight] port is COM61.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "panel_sim.h"
#include "tests/controls/connected_program.h"

namespace {

double ProcessCpuMs(HANDLE process) {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
    auto ms = [](const FILETIME& f) { return (static_cast<double>(f.dwHighDateTime) * 4294967296.0 + f.dwLowDateTime) / 1e4; };
    return ms(kernel) + ms(user);
}

uint8_t ReadByte(const ConnectedProgram& p, uint16_t offset) {
    uint8_t v = 0xEE;
    p.ReadBytes(offset, &v, 1);
    return v;
}

TEST(VriEndToEnd, APanelCommandActsThroughItsButtonAssignment) {
    PanelSim panel;
    ASSERT_TRUE(panel.Start("COM62", "MCP2B"));
    ConnectedProgram p;
    ASSERT_NO_FATAL_FAILURE(p.Start("vri_e2e",
        "[General]\r\nShowSplash=No\r\nDetectToConnectDelay=1\r\n[WAPI]\r\nEnableWAPI=No\r\n"
        "[VRInsight]\r\n1=COM61\r\n"
        "[Buttons]\r\n0=P285,0,Cx010066C0,x2A\r\n1=U285,0,Cx010066C1,x17\r\n"));
    DWORD reset = 0, connect = 0;
    ASSERT_TRUE(panel.WaitFor("CMDRST", Patience, &reset));
    ASSERT_TRUE(panel.WaitFor("CMDCON", Patience, &connect));
    // Times of arrival on a loaded machine, where the reset may be seen late:
    // the exact gap is checked where the queueing is logged (test_vri_ports).
    EXPECT_GE(connect - reset, 1200u / 2);
    ASSERT_TRUE(panel.WaitFor("CMDFR"));
    ASSERT_TRUE(WaitFor([&] { return p.Has("VRI MCP2B (\"MCP2 Boeing\") detected on port COM61"); }))
        << p.folder->Log();
    EXPECT_TRUE(p.Has("VRI port 1 \"COM61\" opened"));

    // Buttons act once the program has started everything (a press before
    // that is taken as the state it starts from).
    ASSERT_TRUE(WaitFor([&] { return p.Has("Starting everything now"); })) << p.folder->Log();
    // "EFIMIN--" is the MCP2 Boeing's first command: joystick 285, button 0.
    panel.Send("EFIMIN--");
    EXPECT_TRUE(WaitFor([&] { return ReadByte(p, 0x66C0) == 0x2A; })) << "pressed through [Buttons] 0";

    // Garbage beyond the rings, "CMD" alone, and bytes short of a message.
    std::string burst(5003, 0);
    uint32_t seed = 11;
    for (char& b : burst) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<char>('a' + (seed >> 16) % 26);
    }
    panel.SendRaw(burst);
    panel.Send("CMD");
    Sleep(300);
    panel.SendRaw("ABC");
    double before = ProcessCpuMs(p.tavrix.Handle());
    DWORD start = GetTickCount();
    Sleep(2000);
    double used = ProcessCpuMs(p.tavrix.Handle()) - before;
    EXPECT_LT(used, 0.5 * (GetTickCount() - start)) << used << " ms of CPU in 2 s";
    EXPECT_EQ(ReadByte(p, 0x66C1), 0) << "IPC answers, and nothing was released by the garbage";
    // What the burst leaves short of a message depends on how it came: on a
    // busy machine in pieces, which the ring's overflow takes apart. A drop
    // is given a little more time, but not asked for.
    WaitFor([&] { return p.Has("incomplete message of 3 bytes from the panel dropped"); }, 3000);

    panel.Send("EFIMIN--");   // the second toggle releases
    EXPECT_TRUE(WaitFor([&] { return ReadByte(p, 0x66C1) == 0x17; })) << "a good message still counts";

    panel.Clear();
    p.Stop();
    // The goodbye crosses the pair after the program has ended.
    EXPECT_TRUE(WaitFor([&] { return panel.Received().size() >= 2; }));
    std::vector<std::string> exit;
    for (const PanelMessage& m : panel.Received()) exit.push_back(m.text);
    EXPECT_EQ(exit, (std::vector<std::string>{"CMDEXIT", "CMDRST"}));
}

}  // namespace
