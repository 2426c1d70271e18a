// The key queue between the button scan and the sender: which events a key
// code becomes, in which order, what is dropped, and when a press is released.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "controls/keys/key_codes.h"
#include "controls/keys/key_send.h"
#include "core/log.h"
#include "core/timers/ticks.h"
#include "offsets/ipc/ipc_windows.h"
#include "offsets/simlink/sim_connection.h"
#include "program_log.h"
#include "test_support.h"

namespace {

class KeyQueue : public ::testing::Test {
protected:
    std::string dir;
    size_t seen = 0;
    void SetUp() override {
        dir = StartTestLog("keyqueue_");
        LogOptions = 1 | LogBit(62);
        SimConnectReady = true;
        SimWindowHandle = nullptr;
        KeyboardFocus = false;
        ResetKeySending();
    }
    void TearDown() override {
        ResetKeySending();
        SimConnectReady = false;
        CloseLogFile();
    }
    // Sends everything queued, as the "ScanButtons" thread does, and returns
    // the events sent: "+162" key-down, "-81" key-up.
    std::vector<std::string> Sent() {
        for (int i = 0; i < 400 && KeyQueueCount(); i++) {
            Sleep(2);
            SendKeyBuffer();
        }
        EnterLogLock();
        FlushLogBuffer();
        LeaveLogLock();
        std::string log = ReadTextFile(dir + "TAVRIX7.log");
        std::vector<std::string> out;
        for (size_t at = log.find("Sending WM_KEY", seen); at != std::string::npos; at = log.find("Sending WM_KEY", at + 1)) {
            char kind[8] = {};
            int vk = 0;
            if (sscanf(log.c_str() + at, "Sending WM_KEY%4[A-Z], Key=%d", kind, &vk) == 2)
                out.push_back((kind[0] == 'D' ? "+" : "-") + std::to_string(vk));
        }
        seen = log.size();
        return out;
    }
    static void PassTime(DWORD ms) {
        DWORD start = GetTickCount();
        while (GetTickCount() - start <= ms) Sleep(5);
        UpdateTickOffsets();
    }
};

using Events = std::vector<std::string>;

TEST_F(KeyQueue, PressAndReleaseWaitsForTheScanUnlessAltIsDown) {
    // The release waits 100 ms by the tick count the queue reads. A check 50 ms
    // after the press must find it still held (wrong: a release at once, or
    // after the sender's 10 ms spacing). The tick count read before the press
    // and after the check bounds the time the queue saw; when a busy machine
    // held this thread past 100 ms the check proves nothing, and is made again.
    bool checked = false;
    for (int attempt = 0; attempt < 20 && !checked; attempt++) {
        DWORD before = GetTickCount();
        SendKeyToFS(KeyLeftCtrl | 'Q', -1);
        while (GetTickCount() - before < 50) Sleep(5);
        ReleasePendingKey();
        DWORD after = GetTickCount();
        Events early = Sent();
        if (after - before > 100) {   // let it go before the next try
            PassTime(110);
            ReleasePendingKey();
            Sent();
            continue;
        }
        checked = true;
        EXPECT_EQ(early, (Events{"+162", "+81"})) << "released " << after - before << " ms or less after the press";
    }
    ASSERT_TRUE(checked) << "no check came within 100 ms of its press";
    PassTime(110);
    ReleasePendingKey();
    EXPECT_EQ(Sent(), (Events{"-81", "-162"}));
    // With Alt the release follows at once; a plain key right after is released at once too.
    SendKeyToFS(KeyLeftAlt | 'F', -1);
    SendKeyToFS('Q', -1);
    EXPECT_EQ(Sent(), (Events{"+164", "+70", "-70", "-164", "+81", "-81"}));
}

TEST_F(KeyQueue, RepeatedKeyPressesOnlyTheKeyAndAnotherReleasesTheFirst) {
    SendKeyToFS(KeyLeftShift | 'A', -1);
    SendKeyToFS(KeyLeftShift | 'A', -1);
    EXPECT_EQ(Sent(), (Events{"+160", "+65", "+65"}));
    SendKeyToFS('B', -1);
    EXPECT_EQ(Sent(), (Events{"-65", "-160", "+66"}));
    PassTime(110);
    ReleasePendingKey();
    EXPECT_EQ(Sent(), (Events{"-66"}));
}

TEST_F(KeyQueue, DroppedEvents) {
    QueueKeyEvent(WM_KEYUP, 162, 2);   // a modifier that is not down
    EXPECT_EQ(KeyQueueCount(), 0);
    for (int i = 0; i < KeyQueueSize + 5; i++) QueueKeyEvent(i % 2 ? WM_KEYUP : WM_KEYDOWN, 'Z', 0);
    EXPECT_EQ(KeyQueueCount(), KeyQueueSize);
    ResetKeySending();
    SimConnectReady = false;
    SendKeyToFS('Q', 0);
    EXPECT_EQ(KeyQueueCount(), 0) << "nothing while the simulator link is inactive";
}

TEST_F(KeyQueue, HeldKeysPressAndReleaseSeparately) {
    SendKeyToFS(KeyRightCtrl | KeyApps | 33, 0);
    EXPECT_EQ(Sent(), (Events{"+163", "+93", "+33"}));
    SendKeyToFS(KeyRightCtrl | KeyApps | 33, 1);
    EXPECT_EQ(Sent(), (Events{"-33", "-93", "-163"}));
}

}  // namespace
