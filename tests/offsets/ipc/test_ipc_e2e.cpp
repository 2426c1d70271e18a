// TAVRIX7.exe running, this test program as the outside client: both
// registered messages to both windows, the read headers, the bad requests,
// and the main window that hides to the tray and keeps serving.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ipc_client.h"
#include "test_support.h"

namespace {

class IpcEndToEnd : public ::testing::Test {
protected:
    static TavrixFolder* folder;
    static Process* tavrix;

    static void SetUpTestSuite() {
        folder = new TavrixFolder("ipc_e2e", "[General]\r\nOpenOnStart=Yes\r\nShowSplash=No\r\n");
        tavrix = new Process;
        ASSERT_TRUE(StartTavrix(*tavrix, *folder));
    }
    static void TearDownTestSuite() {
        EXPECT_EQ(StopTavrix(*tavrix), 0);
        delete tavrix;
        delete folder;
    }
    static HWND Window(const char* cls) {
        HWND w = nullptr;
        WaitFor([&] { return (w = IpcFindWindow(cls, tavrix->Id())) != nullptr; });
        return w;
    }
};
TavrixFolder* IpcEndToEnd::folder;
Process* IpcEndToEnd::tavrix;

// Writes 4 bytes to the side buffer (offsets a client's write reaches at once)
// and reads them back in a second request.
uint32_t WriteThenRead(IpcClient& c, uint32_t value) {
    IpcBegin(c);
    if (!IpcAddWrite(c, 0x0D70, 4, &value) || IpcSend(c) != 1) return 0;
    IpcBegin(c);
    uint8_t* area = IpcAddRead(c, 0x0D70, 4);
    if (IpcSend(c) != 1) return 0;
    uint32_t got;
    memcpy(&got, area, 4);
    return got;
}

TEST_F(IpcEndToEnd, BothMessagesServeThroughBothWindows) {
    uint32_t value = 0x10203040;
    for (const char* cls : {"FS98MAIN", "AVRXMAIN"})
        for (const char* message : {"ZoruzEzi:IPC", "DAVERUZOV:IPC"}) {
            IpcClient c;
            ASSERT_TRUE(IpcOpen(c, Window(cls), message)) << cls;
            value++;
            EXPECT_EQ(WriteThenRead(c, value), value) << cls << " " << message;
            IpcClose(c);
        }
}

TEST_F(IpcEndToEnd, ReadHeadersOf16And20BytesAndTheReadMark) {
    IpcClient c;
    ASSERT_TRUE(IpcOpen(c, Window("FS98MAIN")));
    uint32_t value = 0xA5A55A5A;
    ASSERT_EQ(WriteThenRead(c, value), value);
    // The block's pointer field is left alone; the data follow the header.
    IpcBegin(c);
    uint8_t* first = IpcAddRead(c, 0x0D70, 4, 1);
    uint8_t* second = IpcAddRead(c, 0x0D70, 4, 4);
    uint8_t* mark = IpcAddRead(c, 0x330C, 2, 1);
    memset(first - 4, 0xCC, 4);
    memset(second - 8, 0xCC, 8);
    ASSERT_EQ(IpcSend(c), 1);
    EXPECT_EQ(first - c.view, 16);
    EXPECT_EQ(second - first, 4 + 20);
    uint32_t a, b;
    memcpy(&a, first, 4);
    memcpy(&b, second, 4);
    EXPECT_EQ(a, value);
    EXPECT_EQ(b, value);
    EXPECT_EQ(first[-1], 0xCC) << "the 32-bit pointer field was written";
    EXPECT_EQ(second[-1], 0xCC) << "the 64-bit pointer field was written";
    uint16_t flags;
    memcpy(&flags, mark, 2);
    EXPECT_EQ(flags & 2, 2) << "bit 1 of 0x330C after a read";
    IpcClose(c);
}

// Each bad request is answered 0 (or as a walk that was served) and the next
// good request from another client still works.
TEST_F(IpcEndToEnd, BadRequestsAreAnsweredAndTheNextClientIsServed) {
    IpcClient bad;
    ASSERT_TRUE(IpcOpen(bad, Window("AVRXMAIN"), "ZoruzEzi:IPC", 4096));
    ATOM orphan = GlobalAddAtomA("TavrixTestIpc:IPC:0:NoSuchMapping");
    uint32_t v = 0xBADBAD00;

    // Writes the header words that fit in the view.
    auto block = [&](uint32_t id, uint32_t offset, uint32_t size, size_t at = 0) {
        uint32_t words[3] = {id, offset, size};
        for (size_t i = 0; i < 3 && at + 4 * i + 4 <= bad.size; i++) memcpy(bad.view + at + 4 * i, &words[i], 4);
    };
    struct {
        const char* what;
        WPARAM atom;
        LPARAM start;
        LRESULT answer;
        int layout;
    } cases[] = {
        {"atom 0", 0, 0, 0, 0},
        {"unknown atom", 0xBEEF, 0, 0, 0},
        {"atom wider than 16 bits", static_cast<WPARAM>(0x10000u + bad.atom), 0, 0, 0},
        {"no such mapping", orphan, 0, 0, 0},
        {"start offset 65534", bad.atom, 65534, 0, 0},
        {"start offset 0xFFFFFFFF", bad.atom, static_cast<LPARAM>(0xFFFFFFFF), 0, 0},
        {"start offset past the view", bad.atom, 60000, 0, 0},
        {"unknown block id", bad.atom, 0, 0, 1},
        {"write block past the end of the view", bad.atom, 0, 0, 2},
        {"read block past the end of the view", bad.atom, 0, 0, 3},
        {"header cut by the end of the view", bad.atom, 4096 - 8, 0, 4},
        {"read beyond 0xFFFF", bad.atom, 0, 1, 5},
        {"write beyond 0xFFFF", bad.atom, 0, 1, 6},
        {"write of 0xFFFFFFF0 bytes", bad.atom, 0, 0, 7},
    };
    for (auto& c : cases) {
        memset(bad.view, 0, bad.size);
        switch (c.layout) {
        case 1: block(3, 0x0D70, 4); break;
        case 2: block(2, 0x0D70, 5000); break;
        case 3: block(1, 0x0D70, 4090); break;
        case 4: block(1, 0x0D70, 4, 4096 - 8); break;   // only 8 of 16 header bytes fit
        case 5: block(1, 0xFFFE, 4); break;
        case 6: block(2, 0xFFFE, 4); memcpy(bad.view + 12, &v, 4); break;
        case 7: block(2, 0x0D70, 0xFFFFFFF0); break;
        }
        uint8_t guard[64];
        memcpy(guard, bad.view + 16, sizeof guard);
        EXPECT_EQ(IpcSendRaw(bad, c.atom, c.start), c.answer) << c.what;
        if (c.layout == 5) {
            EXPECT_EQ(memcmp(guard, bad.view + 16, sizeof guard), 0) << "a refused read changed the block";
        }

        IpcClient good;
        ASSERT_TRUE(IpcOpen(good, Window("FS98MAIN")));
        EXPECT_EQ(WriteThenRead(good, 0x600D0000u + c.layout), 0x600D0000u + c.layout) << "after " << c.what;
        IpcClose(good);
    }
    GlobalDeleteAtom(orphan);
    IpcClose(bad);
    EXPECT_TRUE(tavrix->Running());
}

TEST_F(IpcEndToEnd, InternalWindowAnswersPresenceAndRefusesForeignBuffers) {
    HWND internal = Window("AVRXINTERNAL");
    ASSERT_NE(internal, nullptr);
    EXPECT_EQ(SendMessageA(internal, 0x480, 0, 0), 0x54565837);
    // Pointers from another process mean nothing there; none may crash it.
    EXPECT_EQ(SendMessageA(internal, 0x47F, 64, 0x10), 0);
    EXPECT_EQ(SendMessageA(internal, 0x482, 64, 0x10), 0);
    SendMessageA(internal, 0x50C, 0x10, 0);
    SendMessageA(internal, 0x516, 0x10, 0x20);
    PostMessageA(internal, 0x403, 0x10, 100);
    PostMessageA(internal, 0x506, 0x10, 0);
    PostMessageA(internal, 0x508, 0x10, 0);
    SendMessageA(internal, 0x505, 0xFFF0, 0x100);   // a plug-in range past the area
    IpcClient c;
    ASSERT_TRUE(IpcOpen(c, Window("FS98MAIN")));
    EXPECT_EQ(WriteThenRead(c, 0x0BADF00D), 0x0BADF00Du);
    IpcClose(c);
    // Through the internal window a registered request is served too.
    IpcClient viaInternal;
    ASSERT_TRUE(IpcOpen(viaInternal, internal));
    EXPECT_EQ(WriteThenRead(viaInternal, 0x12344321), 0x12344321u);
    IpcClose(viaInternal);
}

TEST_F(IpcEndToEnd, ClosingTheMainWindowHidesItAndServingGoesOn) {
    HWND main = FindProcessWindow("FS98MAIN", tavrix->Id(), Patience);
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(main) != FALSE; })) << "OpenOnStart=Yes shows it";
    char title[128] = "";
    GetWindowTextA(main, title, sizeof title);
    EXPECT_STREQ(title, "TAVRIX7:  Not ready yet");
    HWND text = GetDlgItem(main, 40072);
    char welcome[512] = "";
    SendMessageA(text, WM_GETTEXT, sizeof welcome, reinterpret_cast<LPARAM>(welcome));
    EXPECT_EQ(std::string(welcome).rfind("Welcome to TAVRIX7, version 7.5.5\r\n", 0), 0u) << welcome;

    SendMessageA(main, WM_SYSCOMMAND, SC_CLOSE, 0);   // the close box
    EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(main); }));
    EXPECT_TRUE(tavrix->Running());
    EXPECT_TRUE(IsWindow(main));
    IpcClient c;
    ASSERT_TRUE(IpcOpen(c, main, "DAVERUZOV:IPC"));
    EXPECT_EQ(WriteThenRead(c, 0x7EA77EA7), 0x7EA77EA7u);
    IpcClose(c);
}

}  // namespace
