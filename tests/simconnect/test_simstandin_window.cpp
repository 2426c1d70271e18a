// The stand-in as the program meets it through its "AceApp" window and when
// left to fly on its own; it quits on request like the simulator does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "simconnect/simconnect.h"
#include "standin_control.h"

namespace {

struct Sample {
    double lat, lon, alt, heading, ias;
};
std::vector<Sample> Samples;
bool QuitSeen = false;

void CALLBACK Collect(SIMCONNECT_RECV* p, DWORD cb, void*) {
    if (p->dwID == SIMCONNECT_RECV_ID_QUIT) QuitSeen = true;
    if (p->dwID != SIMCONNECT_RECV_ID_SIMOBJECT_DATA || cb < 40 + 5 * 12) return;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(p);
    DWORD count;
    memcpy(&count, b + 36, 4);
    if (count != 5) return;   // all five move all the time while flying
    double v[5];
    for (int i = 0; i < 5; i++) memcpy(&v[i], b + 40 + 12 * i + 4, 8);
    Samples.push_back({v[0], v[1], v[2], v[3], v[4]});
}

TEST(StandinWindow, JournalsPostedMessagesFliesAndQuits) {
    Standin sim;
    ASSERT_TRUE(sim.Start("scwin_" + std::to_string(GetCurrentProcessId()), "-window -fly"));
    HWND ace = FindProcessWindow("AceApp", sim.Proc().Id(), Patience);
    ASSERT_NE(nullptr, ace);

    PostMessageA(ace, WM_COMMAND, 0x100E2, 1234);
    PostMessageA(ace, 0x4CE, 1070, '5');
    PostMessageA(ace, WM_KEYDOWN, 'A', 0x1E0001);
    PostMessageA(ace, WM_KEYUP, 'A', (LPARAM)0xC01E0001);
    EXPECT_TRUE(sim.JournalHas("window WM_COMMAND 65762 1234"));
    EXPECT_TRUE(sim.JournalHas("window 0x4CE 1070 53"));
    EXPECT_TRUE(sim.JournalHas("window WM_KEYDOWN 65 1966081"));
    EXPECT_TRUE(sim.JournalHas("window WM_KEYUP 65"));

    HANDLE h = nullptr;
    ASSERT_EQ(S_OK, SimConnect_Open(&h, "TAVRIX7", nullptr, 0, nullptr, (DWORD)-1));
    const char* names[] = {"PLANE LATITUDE", "PLANE LONGITUDE", "PLANE ALTITUDE", "PLANE HEADING DEGREES TRUE",
                           "AIRSPEED INDICATED"};
    const char* units[] = {"degrees", "degrees", "feet", "degrees", "knots"};
    for (DWORD i = 0; i < 5; i++)
        ASSERT_EQ(S_OK, SimConnect_AddToDataDefinition(h, 10, names[i], units[i], SIMCONNECT_DATATYPE_FLOAT64, 0, i));
    ASSERT_EQ(S_OK, SimConnect_RequestDataOnSimObject(h, 10, 10, 0, SIMCONNECT_PERIOD_VISUAL_FRAME,
                                                      SIMCONNECT_DATA_REQUEST_FLAG_CHANGED | SIMCONNECT_DATA_REQUEST_FLAG_TAGGED));
    ASSERT_TRUE(WaitFor([&] { SimConnect_CallDispatch(h, Collect, nullptr); return Samples.size() >= 20; }));
    const Sample& a = Samples.front();
    const Sample& z = Samples.back();
    EXPECT_NE(a.lat, z.lat);
    EXPECT_NE(a.heading, z.heading);
    EXPECT_GT(a.ias, 100);
    EXPECT_GT(a.alt, 2000);
    for (size_t i = 1; i < Samples.size(); i++) {   // smooth: small steps between frames
        EXPECT_LT(fabs(Samples[i].lat - Samples[i - 1].lat), 0.01);
        EXPECT_LT(fabs(Samples[i].alt - Samples[i - 1].alt), 50);
        double dh = fabs(Samples[i].heading - Samples[i - 1].heading);
        EXPECT_LT(std::min(dh, 360 - dh), 5);
    }

    ASSERT_TRUE(sim.Ok("scenario quit"));
    EXPECT_TRUE(WaitFor([&] { SimConnect_CallDispatch(h, Collect, nullptr); return QuitSeen; }));
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(ace); }));
    EXPECT_EQ(0, sim.Proc().Wait(Patience));
    SimConnect_Close(h);
}

}  // namespace
