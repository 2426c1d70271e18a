// The tick of the option pages that watch live input, as TAVRIX7.exe's own
// pages get it: the test add-on notes inside the program how long the posting
// thread waited before each tick, when each tick the page took was posted, and
// when the page had handled its window timer (where it marks itself served).
// The waits are the timer's own intervals, exact however loaded the machine;
// the post times only ever come late, so they are held to lower bounds. Every
// note has its place in one order, so "after the page was served" is exact too.
#include <gtest/gtest.h>
#include <windows.h>

#include <prsht.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "dialog_driver.h"
#include "options_ui/page_timer/page_timer.h"
#include "tests/addons/page_ticks.h"
#include "tests/controls/connected_program.h"

namespace {

const char* const Ini =
    "[General]\r\n"
    "ShowSplash=No\r\n";

constexpr int TicksNoted = 60;
const char* const ButtonsCaption = "Button & Switch Assignments";
const char* const SheetCaption = "Ax";   // the sheet's title names the aircraft after it

// What the add-on noted: the ticks posted, the ticks and timer messages the
// GUI thread took from its queue and those the page had handled.
struct Notes {
    std::vector<TickPost> posts;
    std::vector<TickGot> gots;
    std::vector<TickTaken> takens;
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
                WaitFor([&] { return !IsWindow(d); });
            }
        driver.Settle();
    }

    static std::string Record() { return ReadTextFile(program->folder->folder + "test_addon.dll.txt"); }

    // Asks the add-on to note the ticks from now on; true once it does.
    // Held: the program's GUI thread is held at the page's first tick until
    // the posts have slowed down all the way, as for a page not served.
    static bool NoteTicks(uint32_t* number, bool held = false) {
        static uint32_t next = 0;
        *number = ++next;
        uint32_t request[4] = {PageTickRequest, *number, TicksNoted, held ? 1u : 0u};
        if (!program->WriteBytes(0x67F0, request, sizeof request)) return false;
        const std::string prefix = "ticks " + std::to_string(*number) + " ";
        std::string text;
        // Taken on the program's next tick (55 ms).
        WaitFor([&] { return (text = Record()).find(prefix) != std::string::npos; });
        return text.find(prefix + "started") != std::string::npos;
    }
    // The notes, once TicksNoted ticks have reached one window.
    static Notes Noted(uint32_t number) {
        const std::string prefix = "ticks " + std::to_string(number) + " ";
        std::string text;
        Notes notes;
        if (!WaitFor([&] { return (text = Record()).find(prefix + "done ") != std::string::npos; }))
            return notes;
        for (size_t at = 0; (at = text.find(prefix, at)) != std::string::npos; at++) {
            const char* line = text.c_str() + at + prefix.size();
            unsigned window, message;
            unsigned long a, b;
            long order;
            if (sscanf(line, "post %8X %lu %lu %ld", &window, &a, &b, &order) == 4)
                notes.posts.push_back({Window(window), a, b, order});
            if (sscanf(line, "got %8X %u %lu %ld", &window, &message, &a, &order) == 4)
                notes.gots.push_back({Window(window), message, a, order});
            if (sscanf(line, "took %8X %u %ld", &window, &message, &order) == 3)
                notes.takens.push_back({Window(window), message, order});
        }
        return notes;
    }

    static HWND OpenSheet() {
        PostMessageA(driver.main, WM_COMMAND, 40009, 0);
        HWND sheet = nullptr;
        WaitFor([&] { return (sheet = driver.Find(SheetCaption, true)) && GetDlgItem(sheet, IDOK); });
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

// How a page marks itself served: its window timer, and for the calibration
// page also every eleventh tick (the ticks it acts on).
enum class ServedBy { Timer, TimerOrEleventhTick };

// The message that served the page: its place as taken from the queue (before
// the page marked itself) and as handled (after); 0 when none was seen.
struct ServedAt {
    long got = 0, handled = 0;
};

ServedAt WhenServed(const Notes& notes, HWND page, ServedBy by) {
    auto serves = [&](UINT message, int& ticks) {
        if (message == WM_TIMER) return true;
        return ++ticks == 11 && by == ServedBy::TimerOrEleventhTick;
    };
    ServedAt at;
    int ticks = 0;
    UINT message = 0;
    for (const TickGot& g : notes.gots)
        if (g.window == page && serves(g.message, ticks)) {
            at.got = g.order;
            message = g.message;
            break;
        }
    // Handled before the thread takes its next message.
    for (const TickTaken& t : notes.takens)
        if (t.window == page && t.order > at.got && t.message == message) {
            at.handled = t.order;
            break;
        }
    return at;
}

// The ticks of a page: one thread waits 5 ms before each of the first 21
// posts, then 10, 15, ... 50 ms, then 50 ms, until the page is served; from
// then on the wait stays as it was. The page takes them all, in order, posted
// no sooner than those waits allow.
void ExpectTicks(const Notes& notes, HWND page, const char* name, ServedBy by, PageNotes& out) {
    for (const TickPost& p : notes.posts)
        if (p.window == page) out.posts.push_back(p);
    for (const TickGot& g : notes.gots)
        if (g.window == page && g.message == WM_PAGETICK) out.gots.push_back(g);
    ASSERT_GE(out.gots.size(), size_t(TicksNoted)) << name;
    ASSERT_GE(out.posts.size(), out.gots.size()) << name;
    std::vector<DWORD> waited;
    std::string waits;
    for (const TickPost& p : out.posts) {
        waited.push_back(p.waited);
        waits += " " + std::to_string(p.waited);
        EXPECT_EQ(out.posts[0].thread, p.thread) << name;
    }
    SCOPED_TRACE(std::string(name) + ": waits (ms)" + waits);
    ServedAt served = WhenServed(notes, page, by);
    ASSERT_TRUE(served.got && served.handled) << name << ": never served";
    // Posted before the serving message was taken: the thread cannot have
    // seen the mark yet, so the wait after such a post grows as when idle.
    size_t unmarked = 0, marked = out.posts.size();
    while (unmarked < out.posts.size() && out.posts[unmarked].order < served.got) unmarked++;
    for (size_t i = 0; i < out.posts.size(); i++)
        if (out.posts[i].order > served.handled) {
            marked = i;
            break;
        }
    ASSERT_LT(marked + 1, out.posts.size()) << name << ": too few posts after the page was served";
    for (size_t i = 0; i <= unmarked && i < waited.size(); i++)
        EXPECT_EQ(WaitBefore(int(i) + 1), waited[i]) << name << ": post " << i + 1;
    // Posted after the page was marked: the wait never changes again.
    for (size_t i = marked + 1; i < waited.size(); i++)
        EXPECT_EQ(waited[marked], waited[i]) << name << ": post " << i + 1;
    // In between, the growth goes on or has stopped for good.
    size_t grew = 0;
    while (grew < waited.size() && waited[grew] == WaitBefore(int(grew) + 1)) grew++;
    for (size_t i = grew; i < waited.size(); i++) EXPECT_EQ(waited[grew - 1], waited[i]) << name << ": post " << i + 1;
    // The page takes the ticks in the order posted; message times count whole
    // milliseconds, so a gap may read 1 short.
    for (size_t i = 1; i < out.gots.size(); i++)
        EXPECT_GE(out.gots[i].posted - out.gots[i - 1].posted + 1, waited[i]) << name << ": post " << i + 1;
    out.thread = OpenThread(SYNCHRONIZE, FALSE, out.posts[0].thread);
    EXPECT_TRUE(out.thread) << name;
}

// Opens a page while the add-on notes the ticks, and checks them.
void TicksOf(const char* name, bool held, ServedBy by, const std::function<HWND()>& open, PageNotes& out) {
    uint32_t number;
    ASSERT_TRUE(PageTicks::NoteTicks(&number, held)) << name;
    HWND page = open();
    ASSERT_TRUE(page) << name;
    ASSERT_NO_FATAL_FAILURE(ExpectTicks(PageTicks::Noted(number), page, name, by, out));
    // A page not served until the ticks had slowed all the way stays slow.
    if (held) {
        EXPECT_EQ(LongestTickWait, out.posts.back().waited) << name;
    }
}

bool Ends(HANDLE thread) { return thread && WaitForSingleObject(thread, Patience) == WAIT_OBJECT_0; }

// Served as usual, and held so that the ticks slow down all the way first.
const bool HeldOrNot[] = {false, true};

TEST_F(PageTicks, TheButtonsPageTicksFastUntilServedAndStopsWhenClosed) {
    for (bool held : HeldOrNot) {
        SCOPED_TRACE(held ? "held" : "served");
        HWND page = nullptr;
        PageNotes buttons;
        ASSERT_NO_FATAL_FAILURE(TicksOf("buttons", held, ServedBy::Timer,
                                        [&] { return page = driver.Open(40010, ButtonsCaption); }, buttons));
        EXPECT_TRUE(driver.Close(page, IDCANCEL));
        EXPECT_TRUE(Ends(buttons.thread));
    }
}

// Each page of the axes sheet starts the tick anew: the page left behind
// (hidden, not destroyed) gets no tick once the next page's have begun, and
// its thread ends; the last one ends when the sheet closes.
TEST_F(PageTicks, EachAxesSheetPageStartsItsOwnTickAndEndsThePrevious) {
    for (bool held : HeldOrNot) {
        SCOPED_TRACE(held ? "held" : "served");
        HWND sheet = nullptr, axesPage = nullptr, calibrationPage = nullptr;
        PageNotes axes, calibration;
        ASSERT_NO_FATAL_FAILURE(TicksOf("axes", held, ServedBy::Timer, [&] {
            sheet = OpenSheet();
            return axesPage = sheet ? CurrentPage(sheet) : nullptr;
        }, axes));
        uint32_t number;
        ASSERT_TRUE(NoteTicks(&number));
        DialogDriver::Send(sheet, PSM_SETCURSEL, 1, 0);
        calibrationPage = CurrentPage(sheet);
        ASSERT_NE(calibrationPage, axesPage);
        Notes notes = Noted(number);
        ASSERT_NO_FATAL_FAILURE(
            ExpectTicks(notes, calibrationPage, "calibration", ServedBy::TimerOrEleventhTick, calibration));
        bool begun = false;
        for (const TickPost& p : notes.posts) {
            begun = begun || p.window == calibrationPage;
            EXPECT_FALSE(begun && p.window == axesPage) << "an axes page tick after the calibration page's first";
        }
        EXPECT_TRUE(Ends(axes.thread));
        EXPECT_TRUE(driver.Close(sheet, IDCANCEL));
        EXPECT_TRUE(Ends(calibration.thread));
    }
}

}  // namespace
