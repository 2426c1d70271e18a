// Tracked memory blocks through the exported MyAllocMem and MyFree, as an
// add-on DLL finds them: by name in the program's own image.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "core/memory.h"
#include "offsets/ipc/offset_images.h"
#include "test_support.h"

namespace {

using AllocFn = void (*)(uint32_t, void**);
using FreeFn = void (*)(void**);

AllocFn Alloc() { return reinterpret_cast<AllocFn>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(nullptr), "MyAllocMem"))); }
FreeFn Free() { return reinterpret_cast<FreeFn>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(nullptr), "MyFree"))); }

uint32_t Total() { return PeekOffset<uint32_t>(0x0258); }

TEST(TrackedMemory, TotalAndCountsFollowEveryBlock) {
    AllocFn alloc = Alloc();
    FreeFn release = Free();
    ASSERT_NE(alloc, nullptr);
    ASSERT_NE(release, nullptr);
    uint32_t total = Total();
    int32_t allocs = MemAllocCount, frees = MemFreeCount;

    void* a = nullptr;
    void* b = nullptr;
    alloc(100, &a);
    alloc(0, &b);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    memset(a, 0x5A, 100);
    EXPECT_EQ(Total(), total + 104 + 4);   // each block counts its 4-byte prefix
    EXPECT_EQ(MemAllocCount, allocs + 2);

    release(&a);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(Total(), total + 4);
    release(&b);
    EXPECT_EQ(Total(), total);

    void* none = nullptr;
    release(&none);   // a null block still counts as one free
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(MemFreeCount, frees + 3);
}

// Closes the "TAVRIX Error" box of this process and reports its text.
struct BoxCloser {
    std::atomic<bool> seen{false};
    std::string text;
    std::thread thread;
    BoxCloser() {
        thread = std::thread([this] {
            WaitFor([this] {
                HWND box = FindProcessWindow("#32770", GetCurrentProcessId(), 0);
                char title[64] = "";
                if (box) GetWindowTextA(box, title, sizeof title);
                if (!box || strcmp(title, "TAVRIX Error") != 0) return false;
                EnumChildWindows(box, [](HWND child, LPARAM lp) -> BOOL {
                    char t[256];
                    if (GetWindowTextA(child, t, sizeof t) > 0) reinterpret_cast<std::string*>(lp)->append(t);
                    return TRUE;
                }, reinterpret_cast<LPARAM>(&text));
                seen = true;
                PostMessageA(box, WM_COMMAND, IDOK, 0);
                return true;
            });
        });
    }
    ~BoxCloser() { thread.join(); }
};

// Runs last in this program: the first failure stops all later allocation.
TEST(TrackedMemory, ASizeThatWouldWrapFailsAndLaterRequestsAreRefused) {
    AllocFn alloc = Alloc();
    uint32_t total = Total();
    int32_t allocs = MemAllocCount;
    void* block = reinterpret_cast<void*>(1);
    {
        BoxCloser closer;
        alloc(0xFFFFFFFE, &block);
        closer.thread.join();
        closer.thread = std::thread([] {});
        EXPECT_TRUE(closer.seen);
        EXPECT_NE(closer.text.find("Memory problems detected! Operations restricted."), std::string::npos)
            << closer.text;
    }
    EXPECT_EQ(block, nullptr);
    EXPECT_FALSE(AllocationAllowed);

    void* one = reinterpret_cast<void*>(1);
    alloc(1, &one);   // refused without trying, and without a second box
    EXPECT_EQ(one, nullptr);
    EXPECT_EQ(MemAllocCount, allocs);
    EXPECT_EQ(Total(), total);
}

}  // namespace
