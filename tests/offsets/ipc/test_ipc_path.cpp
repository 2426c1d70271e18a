// The read and write path and the request walk, in process: bounds, the side
// buffer, the SimVar step, the exports, and the in-process request forms.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/memory.h"
#include "offsets/ipc/ipc_server.h"
#include "offsets/ipc/ipc_windows.h"
#include "offsets/ipc/offset_exports.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/simlink/sim_link.h"

namespace {

class OffsetPath : public ::testing::Test {
protected:
    void SetUp() override {
        memset(OffsetReadImage, 0, OffsetAreaSize);
        memset(OffsetWriteImage, 0, OffsetAreaSize);
        memset(OffsetSideBuffer, 0, SideBufferSize);
        fStartedSim = false;
    }
    void TearDown() override { fStartedSim = false; }
};

TEST_F(OffsetPath, WriteAndReadBounds) {
    static uint8_t data[MaxWriteSize + 1];
    memset(data, 0x5A, sizeof data);
    struct Case {
        uint32_t offset, size;
        int write, read;
    } cases[] = {
        {0x4000, 0, 1, 1},                  // size 0: accepted, nothing done
        {15, 1, 0, 1},                      // writes start at 16; reads may start at 0
        {0, 4, 0, 1},
        {16, 4, 1, 1},
        {0x10000 - 8192, 8192, 1, 1},       // ends exactly at the end of the area
        {0x10000 - 8193, 8193, 0, 1},       // one byte too long for a write
        {0xFFFF, 1, 1, 1},
        {0xFFFF, 2, 0, 0},                  // beyond 0xFFFF
        {0x10000, 1, 0, 0},
        {0xFFFFFFF0, 32, 0, 0},             // no wrap-around
        {0x0D70, 40, 1, 1},                 // the whole side buffer
        {0x0D97, 1, 1, 1},
        {0x0D97, 2, 0, 0},                  // starts in the side buffer and runs past it
        {0x0D6F, 2, 1, 1},                  // starts before it: served from the images
    };
    for (const Case& c : cases) {
        static uint8_t out[MaxWriteSize + 1];
        EXPECT_EQ(WriteOffsets(c.offset, c.size, data, SourceInProcess, false, false), c.write)
            << std::hex << c.offset << " " << c.size;
        EXPECT_EQ(ReadOffsets(c.offset, c.size, out, SourceInProcess, false), c.read)
            << std::hex << c.offset << " " << c.size;
    }
    EXPECT_EQ(OffsetWriteImage[0x4000], 0) << "a write of size 0 changed the image";
    EXPECT_EQ(OffsetWriteImage[15], 0);
}

TEST_F(OffsetPath, UnreadableOrUnwritableBuffersAreRefused) {
    uint8_t byte = 1;
    EXPECT_EQ(WriteOffsets(0x4000, 4, reinterpret_cast<void*>(0x10), SourceInProcess, false, false), 0);
    EXPECT_EQ(ReadOffsets(0x4000, 4, reinterpret_cast<void*>(0x10), SourceInProcess, false), 0);
    static const uint8_t constant[4] = {1, 2, 3, 4};   // read-only data
    EXPECT_EQ(ReadOffsets(0x4000, 4, const_cast<uint8_t*>(constant), SourceInProcess, false), 0);
    EXPECT_EQ(WriteOffsets(0x4000, 1, &byte, SourceInProcess, false, false), 1);
}

TEST_F(OffsetPath, SideBufferStandsForItsRangeInBothImages) {
    uint32_t value = 0xA1B2C3D4;
    ASSERT_EQ(WriteOffsets(0x0D70, 4, &value, SourceWindowClient, true, false), 1);
    uint32_t back = 0;
    ASSERT_EQ(ReadOffsets(0x0D70, 4, &back, SourceWindowClient, true), 1);
    EXPECT_EQ(back, value);
    EXPECT_EQ(PeekOffset<uint32_t>(0x0D70), 0u) << "the read image changed";
    uint32_t writeImage;
    memcpy(&writeImage, OffsetWriteImage + 0x0D70, 4);
    EXPECT_EQ(writeImage, 0u) << "the write image changed";
    // A write at 0x0D80 lands at index 16 of the side buffer.
    uint8_t b = 0x77;
    WriteOffsets(0x0D80, 1, &b, SourceInProcess, false, false);
    EXPECT_EQ(OffsetSideBuffer[16], 0x77);
}

TEST_F(OffsetPath, WritesReachTheReadImageOnlyOnceSimulatorDataFlows) {
    uint16_t v = 0x1234;
    ASSERT_EQ(WriteOffsets(0x66C0, 2, &v, SourceWindowClient, true, false), 1);
    EXPECT_EQ(OffsetWriteImage[0x66C0], 0x34);
    EXPECT_EQ(PeekOffset<uint16_t>(0x66C0), 0);
    fStartedSim = true;
    v = 0x5678;
    ASSERT_EQ(WriteOffsetsInternal(0x66C0, 2, &v, 1), 1);
    EXPECT_EQ(PeekOffset<uint16_t>(0x66C0), 0x5678);
}

TEST_F(OffsetPath, ExportsServeAddOns) {
    PokeOffset<uint32_t>(0x2000, 0xCAFEBABE);
    uint32_t out = 0;
    EXPECT_EQ(ExReadStateData(0x2000, 4, &out), 1);
    EXPECT_EQ(out, 0xCAFEBABE);
    EXPECT_EQ(ExGenReadStateData(0xFFFF, 2, &out), 0);
    EXPECT_EQ(static_cast<uint8_t*>(GetAddr(0x2000)), OffsetReadImage + 0x2000);
    auto* ready = static_cast<uint8_t*>(GetAddr(0x11D4));
    EXPECT_TRUE(ready < OffsetReadImage || ready >= OffsetReadImage + OffsetAreaSize);
    EXPECT_EQ(*reinterpret_cast<uint32_t*>(ready), 0xFFFFFFFFu);
    uint32_t w = 7;
    EXPECT_EQ(ExWriteStateData(0x3000, 4, &w), 1);
    EXPECT_EQ(OffsetWriteImage[0x3000], 7);
    void* table = reinterpret_cast<void*>(1);
    EXPECT_EQ(ExGetControlsPtr(&table), 0xFFFFFFFFu);
}

// Eight code addresses of this program, all different.
int F0() { return 1; }
int F1() { return 2; }
int F2() { return 3; }
int F3() { return 4; }
int F4() { return 5; }
int F5() { return 6; }
int F6() { return 7; }
int F7() { return 8; }
int F8() { return 9; }

TEST_F(OffsetPath, ScannerRegistrationTakesEightDistinctFunctions) {
    int (*functions[])() = {F0, F1, F2, F3, F4, F5, F6, F7, F8};
    auto reg = [](int (*f)()) {
        void* address = reinterpret_cast<void*>(f);
        return ExGenWriteStateData(0, 8, &address);
    };
    EXPECT_EQ(reg(F0), 1);
    EXPECT_EQ(reg(F0), 1) << "the same function again";
    for (int i = 1; i < 8; i++) EXPECT_EQ(reg(functions[i]), 1) << i;
    EXPECT_EQ(reg(F8), 0) << "a ninth function";
    void* data = &OffsetReadImage[0x100];   // not code
    EXPECT_EQ(ExGenWriteStateData(0, 8, &data), 0);
}

// Builds request blocks in a buffer for the in-process forms.
struct Blocks {
    std::vector<uint8_t> bytes;
    size_t Add(uint32_t id, uint32_t offset, uint32_t size, const void* data = nullptr, size_t header = 0) {
        size_t at = bytes.size();
        if (!header) header = id == 2 ? 12 : 20;
        bytes.resize(at + header + size, 0xEE);
        memcpy(&bytes[at], &id, 4);
        memcpy(&bytes[at + 4], &offset, 4);
        memcpy(&bytes[at + 8], &size, 4);
        if (data) memcpy(&bytes[at + header], data, size);
        return at + header;
    }
    void End() { bytes.resize(bytes.size() + 4, 0); }
};

TEST_F(OffsetPath, InProcessFormsPutEveryReadAtPlus20) {
    PokeOffset<uint32_t>(0x0238, 0x11223344);
    for (uint32_t id : {1u, 4u}) {
        Blocks b;
        size_t data = b.Add(id, 0x0238, 4);
        b.End();
        PokeOffset<uint16_t>(0x330C, 0);
        ASSERT_EQ(ProcessIpcRequest(0, reinterpret_cast<uintptr_t>(b.bytes.data()), b.bytes.size(), SourceInProcess, 0,
                                    true), 1);
        EXPECT_EQ(data, 20u);
        uint32_t got;
        memcpy(&got, &b.bytes[data], 4);
        EXPECT_EQ(got, 0x11223344u) << "id " << id;
        EXPECT_EQ(PeekOffset<uint16_t>(0x330C) & 2, 2);
    }
    // Mode -1: the blocks start 8 bytes into the buffer.
    Blocks b;
    b.bytes.resize(8, 0xEE);
    size_t data = b.Add(1, 0x0238, 4);
    b.End();
    ASSERT_EQ(ProcessIpcRequest(0, reinterpret_cast<uintptr_t>(b.bytes.data()), b.bytes.size(), SourceInProcess, -1,
                                true), 1);
    uint32_t got;
    memcpy(&got, &b.bytes[data], 4);
    EXPECT_EQ(got, 0x11223344u);
}

TEST_F(OffsetPath, WalkEndsAtUnknownIdsAndAtTheEndOfTheBuffer) {
    uint32_t v = 0x99;
    // An unknown id answers 0 after the blocks before it were served.
    Blocks unknown;
    unknown.Add(2, 0x5000, 4, &v);
    unknown.Add(3, 0x5010, 4);
    unknown.End();
    EXPECT_EQ(ProcessIpcRequest(0, reinterpret_cast<uintptr_t>(unknown.bytes.data()), unknown.bytes.size(),
                                SourceInProcess, 0, true), 0);
    EXPECT_EQ(OffsetWriteImage[0x5000], 0x99);

    // A read whose data area passes the buffer's end: nothing past it is touched.
    Blocks past;
    past.Add(2, 0x5004, 4, &v);
    past.Add(1, 0x0238, 4);
    std::vector<uint8_t> shorter(past.bytes.begin(), past.bytes.end() - 2);
    shorter.push_back(0xAB);   // guard byte outside the size we pass
    EXPECT_EQ(ProcessIpcRequest(0, reinterpret_cast<uintptr_t>(shorter.data()), shorter.size() - 1, SourceInProcess, 0,
                                true), 0);
    EXPECT_EQ(shorter.back(), 0xAB);
    EXPECT_EQ(OffsetWriteImage[0x5004], 0x99) << "the block before it was served";

    // A write whose size claims more than the buffer holds is not applied.
    Blocks huge;
    size_t at = huge.Add(2, 0x5008, 4, &v);
    uint32_t claimed = 4000;
    memcpy(&huge.bytes[at - 4], &claimed, 4);
    OffsetWriteImage[0x5008] = 0;
    EXPECT_EQ(ProcessIpcRequest(0, reinterpret_cast<uintptr_t>(huge.bytes.data()), huge.bytes.size(), SourceInProcess,
                                0, true), 0);
    EXPECT_EQ(OffsetWriteImage[0x5008], 0);

    // A first id of 0 answers 1 and still runs the stamps.
    uint32_t zero = 0;
    PokeOffset<uint32_t>(0x3374, 0);
    EXPECT_EQ(ProcessIpcRequest(0, reinterpret_cast<uintptr_t>(&zero), 4, SourceInProcess, 0, true), 1);
    EXPECT_NE(PeekOffset<uint32_t>(0x0368), 0u);
}

TEST_F(OffsetPath, OffsetWordsWithBit23AndALowBitAreBeyondTheArea) {
    Blocks b;
    uint32_t v = 0x42;
    b.Add(2, 0x805000, 4, &v);   // bit 23 alone: a weather request code, not offset 0x5000
    b.Add(2, 0x815000, 4, &v);   // bit 23 with bit 16: offset 0x15000, refused
    b.End();
    EXPECT_EQ(ProcessIpcRequest(0, reinterpret_cast<uintptr_t>(b.bytes.data()), b.bytes.size(), SourceInProcess, 0,
                                true), 1);
    EXPECT_EQ(OffsetWriteImage[0x5000], 0);
}

TEST_F(OffsetPath, DelayedWritesQueueAndFlushInOrder) {
    uint8_t delay = 0;
    uint32_t a = 0x11111111, b2 = 0x22222222;
    Blocks b;
    b.Add(2, DelayOffset, 1, &delay);
    b.Add(2, 0x6000, 4, &a);
    b.Add(2, 0x6000, 4, &b2);
    b.End();
    ASSERT_EQ(ProcessIpcRequest(0, reinterpret_cast<uintptr_t>(b.bytes.data()), b.bytes.size(), SourceInProcess, 0,
                                true), 1);
    EXPECT_EQ(QueuedWriteCount(), 2u);
    EXPECT_EQ(OffsetWriteImage[0x6000], 0);
    ServiceQueuedWrites(nullptr);   // delay 0: flushed at once
    EXPECT_EQ(QueuedWriteCount(), 0u);
    uint32_t got;
    memcpy(&got, OffsetWriteImage + 0x6000, 4);
    EXPECT_EQ(got, b2);

    // Writes without the delay byte in the same request are not queued.
    Blocks plain;
    plain.Add(2, 0x6004, 4, &a);
    plain.End();
    ProcessIpcRequest(0, reinterpret_cast<uintptr_t>(plain.bytes.data()), plain.bytes.size(), SourceInProcess, 0, true);
    EXPECT_EQ(QueuedWriteCount(), 0u);
    EXPECT_EQ(OffsetWriteImage[0x6004], 0x11);
}

TEST_F(OffsetPath, TheQueueStopsGrowingAndLaterWritesApplyAtOnce) {
    uint8_t delay = 0;
    Blocks b;
    b.Add(2, DelayOffset, 1, &delay);
    for (uint32_t i = 0; i < MaxQueuedWrites + 5; i++) {
        uint16_t v = static_cast<uint16_t>(i);
        b.Add(2, 0x7000, 2, &v);
    }
    b.End();
    ASSERT_EQ(ProcessIpcRequest(0, reinterpret_cast<uintptr_t>(b.bytes.data()), b.bytes.size(), SourceInProcess, 0,
                                true), 1);
    EXPECT_EQ(QueuedWriteCount(), MaxQueuedWrites);
    uint16_t now;
    memcpy(&now, OffsetWriteImage + 0x7000, 2);
    EXPECT_EQ(now, MaxQueuedWrites + 4) << "the writes beyond the limit were applied at once";
    FlushQueuedWrites();
    EXPECT_EQ(QueuedWriteCount(), 0u);
}

TEST(PromptText, FoldingAndEmptyTexts) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"Line1\r\nLine2", "Line1\nLine2"}, {"a\rb", "a\nb"}, {" \n", ""}, {"", ""}, {nullptr, ""},
        {"ab", "ab"}, {"a", "a"}, {" x", ""},   // first and third characters blank: empty
    };
    for (const Case& c : cases) {
        char out[1024];
        int n = FoldPromptText(c.in, out);
        EXPECT_STREQ(out, c.out) << (c.in ? c.in : "(null)");
        EXPECT_EQ(n, static_cast<int>(strlen(c.out)));
    }
    std::string longText(3000, 'x');
    char out[1024];
    EXPECT_EQ(FoldPromptText(longText.c_str(), out), 1023);
}

TEST(ClientId, HexDigitsAfterIpcColon) {
    EXPECT_EQ(ClientIdFromAtomName("FsasmLib:IPC:1A2b:7"), 0x1A2B);
    EXPECT_EQ(ClientIdFromAtomName("App:IPC:12x3"), 0x123);
    EXPECT_EQ(ClientIdFromAtomName("NoMarker"), 0);
}

}  // namespace

namespace {

void PumpAll() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

// Requests that carry a buffer are served from a copy the posting helper made;
// the sender's buffer may be gone, and a pointer no helper made is ignored.
TEST(InternalWindow, PostedBuffersAreCopiesAndForeignPointersAreIgnored) {
    if (!InternalWindowHandle) {
        ASSERT_TRUE(CreateIpcWindows(GetModuleHandleA(nullptr)));
    }
    int32_t allocated = MemAllocCount, freed = MemFreeCount;
    {
        std::string text = "Prompt text\r\nsecond line";
        ASSERT_TRUE(PostSimTextRequest(text.c_str(), 0));
        ASSERT_TRUE(PostLuaDisplayRequest(text.c_str(), 3));
        uint8_t menu[16] = {1, 2, 3};
        ASSERT_TRUE(PostSimMenuRequest(menu, sizeof menu));
    }   // the senders' buffers are gone before the window runs
    EXPECT_EQ(MemAllocCount - allocated, 3);
    PostMessageA(InternalWindowHandle, WM_SIMTEXT, 0x10, 0);
    PostMessageA(InternalWindowHandle, WM_LUADISPLAY, 0x10, 0);
    PostMessageA(InternalWindowHandle, WM_SIMMENU, 0x10, 100);
    PumpAll();
    EXPECT_EQ(MemFreeCount - freed, 3) << "every copy served and freed";

    char* name = reinterpret_cast<char*>(1);
    SendMessageA(InternalWindowHandle, WM_LVARNAME, reinterpret_cast<WPARAM>(&name), 5);
    EXPECT_EQ(name, nullptr) << "without the WASM client the name pointer is null";
    EXPECT_EQ(SendMessageA(InternalWindowHandle, WM_PRESENCECHECK, 0, 0), PresenceValue);
    EXPECT_NE(SendMessageA(IpcWindowHandle, WM_PRESENCECHECK, 0, 0), PresenceValue);

    InStopSequence = true;
    EXPECT_EQ(SendMessageA(InternalWindowHandle, WM_PRESENCECHECK, 0, 0), 0) << "stopping: every request answers 0";
    InStopSequence = false;
}

TEST(InternalWindow, OffsetsWrittenByAPluginRunTheSimVarStepWithinTheArea) {
    if (!InternalWindowHandle) {
        ASSERT_TRUE(CreateIpcWindows(GetModuleHandleA(nullptr)));
    }
    fStartedSim = true;
    OffsetWriteImage[0x4400] = 0x5C;
    OffsetReadImage[0x4400] = 0;
    SendMessageA(InternalWindowHandle, WM_OFFSETSWRITTEN, 0x4400, 1);
    EXPECT_EQ(OffsetReadImage[0x4400], 0x5C);
    SendMessageA(InternalWindowHandle, WM_OFFSETSWRITTEN, 0xFFF0, 0x100);   // past the area: nothing
    SendMessageA(InternalWindowHandle, WM_OFFSETSWRITTEN, 0x1FFF0, 4);
    fStartedSim = false;
}

}  // namespace
