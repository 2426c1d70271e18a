// The tick of the option pages that watch live input, as TAVRIX7.exe's own
// pages get it: the test add-on notes inside the program how long the posting
// thread waited before each tick and when each tick the page took was posted.
// The waits are the timer's own intervals, exact however loaded the machine;
// the post times only ever come late, so they are held to lower bounds.
#include <gtest/gtest.h>
#include <windows.h>

#include <prsht.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "dialog_driver.h"
#include "tests/addons/page_ticks.h"
#include "tests/controls/connected_program.h"

namespace {

const char* const Ini =
    "[General]\r\n"
    "ShowSplash=No\r\n";

constexpr int TicksNoted = 40;
const char* const ButtonsCaption = "Button & Switch Assignments";
const char* const SheetCaption = "Ax";   // the sheet's title names the aircraft after it

// What the add-on noted: the ticks posted and those the GUI thread took.
struct Notes {
    std::vector<TickPost> posts;
    std::vector<TickGot> gots;
};

HWND Window(unsigned handle) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(handle)); }

// The wait before post `k` (from 1) of an idle page: 5 ms for 21 posts, then
// 5 ms more for each post up to 50 ms.
DWORD WaitBefore(int k) { return k <= 21 ? 5 : std::min<DWORD>(5 * (k - 20), 50); }

struct PageTicks : ::testing::Test {
    static ConnectedProgram* program;
    static DialogDriver driver;

    static void SetUpTestSuite() { program = StartDialogProgram(driver, "page_ticks", Ini, 40015, "Miscellaneous"); }
    static void TearDownTestSuite() { StopDialogProgram(program); }
    // A failed test leaves no page open for the next.
    void TearDown() override {
        for (const char* caption : {ButtonsCaption, SheetCaption})
            if (HWND d = driver.Find(caption, true)) {
                PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
                WaitFor([&] { return !IsWindow(d); }, 5000);
            }
        driver.Settle();
    }

    static std::string Record() { return ReadTextFile(program->folder->folder + "test_addon.dll.txt"); }

    // Asks the add-on to note the ticks from now on; true once it does.
    static bool NoteTicks(uint32_t* number) {
        static uint32_t next = 0;
        *number = ++next;
        uint32_t request[3] = {PageTickRequest, *number, TicksNoted};
        if (!program->WriteBytes(0x67F0, request, sizeof request)) return false;
        const std::string prefix = "ticks " + std::to_string(*number) + " ";
        std::string text;
        // Taken on the program's next tick (55 ms); the bound is for a loaded machine.
        WaitFor([&] { return (text = Record()).find(prefix) != std::string::npos; }, 20000);
        return text.find(prefix + "started") != std::string::npos;
    }
    // The notes, once TicksNoted ticks have reached one window.
    static Notes Noted(uint32_t number) {
        const std::string prefix = "ticks " + std::to_string(number) + " ";
        std::string text;
        Notes notes;
        if (!WaitFor([&] { return (text = Record()).find(prefix + "done ") != std::string::npos; }, 30000))
            return notes;
        for (size_t at = 0; (at = text.find(prefix, at)) != std::string::npos; at++) {
            const char* line = text.c_str() + at + prefix.size();
            unsigned window;
            unsigned long a, b;
            if (sscanf(line, "post %8X %lu %lu", &window, &a, &b) == 3) notes.posts.push_back({Window(window), a, b});
            if (sscanf(line, "got %8X %lu", &window, &a) == 2) notes.gots.push_back({Window(window), a});
        }
        return notes;
    }

    static HWND OpenSheet() {
        PostMessageA(driver.main, WM_COMMAND, 40009, 0);
        HWND sheet = nullptr;
        WaitFor([&] { return (sheet = driver.Find(SheetCaption, true)) && GetDlgItem(sheet, IDOK); }, 10000);
        return sheet;
    }
    static HWND CurrentPage(HWND sheet) {
        return reinterpret_cast<HWND>(DialogDriver::Send(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    }
};
ConnectedProgram* PageTicks::program;
DialogDriver PageTicks::driver;

// A page's ticks from its opening on, and the one thread that posts them.
struct PageNotes {
    std::vector<TickPost> posts;
    std::vector<TickGot> gots;
    HANDLE thread = nullptr;
    ~PageNotes() {
        if (thread) CloseHandle(thread);
    }
};

// The ticks of an idle page: one thread waits 5 ms before each of the first
// 21 posts, then 10, 15, ... 50 ms, then 50 ms; the page takes them all, in
// order, posted no sooner than those waits allow.
void ExpectIdleTicks(const Notes& notes, HWND page, const char* name, PageNotes& out) {
    for (const TickPost& p : notes.posts)
        if (p.window == page) out.posts.push_back(p);
    for (const TickGot& g : notes.gots)
        if (g.window == page) out.gots.push_back(g);
    ASSERT_GE(out.gots.size(), size_t(TicksNoted)) << name;
    ASSERT_GE(out.posts.size(), out.gots.size()) << name;
    std::vector<DWORD> waited, expected;
    for (size_t i = 0; i < out.posts.size(); i++) {
        waited.push_back(out.posts[i].waited);
        expected.push_back(WaitBefore(int(i) + 1));
        EXPECT_EQ(out.posts[0].thread, out.posts[i].thread) << name << ": post " << i + 1;
    }
    EXPECT_EQ(expected, waited) << name;
    std::string gaps;
    std::vector<DWORD> apart;
    for (size_t i = 1; i < out.gots.size(); i++) {
        apart.push_back(out.gots[i].posted - out.gots[i - 1].posted);
        gaps += " " + std::to_string(apart.back());
    }
    SCOPED_TRACE(std::string(name) + ": posted apart (ms)" + gaps);
    // Message times count whole milliseconds: a gap may read 1 short.
    for (size_t i = 0; i < apart.size(); i++)
        EXPECT_GE(apart[i] + 1, WaitBefore(int(i) + 2)) << name << ": post " << i + 2;
    out.thread = OpenThread(SYNCHRONIZE, FALSE, out.posts[0].thread);
    EXPECT_TRUE(out.thread) << name;
}

// Opens a page while the add-on notes the ticks, and checks them.
void TicksOf(const char* name, const std::function<HWND()>& open, PageNotes& out) {
    uint32_t number;
    ASSERT_TRUE(PageTicks::NoteTicks(&number)) << name;
    HWND page = open();
    ASSERT_TRUE(page) << name;
    ExpectIdleTicks(PageTicks::Noted(number), page, name, out);
}

bool Ends(HANDLE thread) { return thread && WaitForSingleObject(thread, 10000) == WAIT_OBJECT_0; }

TEST_F(PageTicks, TheButtonsPageTicksFastFirstThenSlowerAndStopsWhenClosed) {
    HWND page = nullptr;
    PageNotes buttons;
    ASSERT_NO_FATAL_FAILURE(TicksOf("buttons", [&] { return page = driver.Open(40010, ButtonsCaption); }, buttons));
    EXPECT_TRUE(driver.Close(page, IDCANCEL));
    EXPECT_TRUE(Ends(buttons.thread));
}

// Each page of the axes sheet starts the tick anew: the page left behind
// (hidden, not destroyed) gets no tick once the next page's have begun, and
// its thread ends; the last one ends when the sheet closes.
TEST_F(PageTicks, EachAxesSheetPageStartsItsOwnTickAndEndsThePrevious) {
    HWND sheet = nullptr, axesPage = nullptr, calibrationPage = nullptr;
    PageNotes axes, calibration;
    ASSERT_NO_FATAL_FAILURE(TicksOf("axes", [&] {
        sheet = OpenSheet();
        return axesPage = sheet ? CurrentPage(sheet) : nullptr;
    }, axes));
    uint32_t number;
    ASSERT_TRUE(NoteTicks(&number));
    DialogDriver::Send(sheet, PSM_SETCURSEL, 1, 0);
    calibrationPage = CurrentPage(sheet);
    ASSERT_NE(calibrationPage, axesPage);
    Notes notes = Noted(number);
    ASSERT_NO_FATAL_FAILURE(ExpectIdleTicks(notes, calibrationPage, "calibration", calibration));
    bool begun = false;
    for (const TickPost& p : notes.posts) {
        begun = begun || p.window == calibrationPage;
        EXPECT_FALSE(begun && p.window == axesPage) << "an axes page tick after the calibration page's first";
    }
    EXPECT_TRUE(Ends(axes.thread));
    EXPECT_TRUE(driver.Close(sheet, IDCANCEL));
    EXPECT_TRUE(Ends(calibration.thread));
}

}  // namespace
