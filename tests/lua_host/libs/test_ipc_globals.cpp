// Shared values between plug-ins, the client values of the local mailslot,
// and each plug-in's flags with their Flag events.
#include "plugin_fixture.h"

#include <cstring>
#include <vector>

#include "lua_host/libs/ipc_globals.h"
#include "lua_host/plugins/plugin_records.h"

namespace {

class IpcGlobals : public PluginTest {};

TEST_F(IpcGlobals, ValuesSetByOnePluginAreReadByAnother) {
    std::string out = RunChunk(*this,
                               "ipc.set('n', 1.5) ipc.set('s', 'ab\\0cd') ipc.set('t', true) ipc.set('f', false)\n"
                               "ipc.set('gone', 1) ipc.set('gone', nil) ipc.set('none', 2) ipc.set('none')\n"
                               "ipc.set('tab', {}) ipc.set(12, 'by number') ipc.set({}, 'no name')\n"
                               "ipc.set(string.rep('k', 100000), 'long')\n");
    EXPECT_EQ(out, "");
    out = RunChunk(*this,
                   "for _, k in ipairs({'n', 's', 't', 'f', 'gone', 'none', 'tab', '12', 'never'}) do\n"
                   "  ipc.log(k .. '=' .. tostring(ipc.Get(k)) .. ' ' .. type(ipc.get(k))) end\n"
                   "ipc.log(tostring(ipc.get()) .. ' ' .. tostring(ipc.get(string.rep('k', 100000))))\n");
    EXPECT_EQ(out,
              "n=1.5 number\ns=ab string\nt=1 number\nf=0 number\ngone=nil nil\nnone=nil nil\ntab=nil nil\n"
              "12=by number string\nnever=nil nil\nnil long\n");
}

TEST_F(IpcGlobals, FlagsOutsideTheirRangeDoNothing) {
    std::string out = RunChunk(*this,
                               "for _, f in ipairs({-1, 256, 300, 1e300, 0/0}) do ipc.setflag(f) ipc.toggleflag(f)\n"
                               "  ipc.log(tostring(ipc.testflag(f))) end\n"
                               "ipc.setFlag(0) ipc.SetFlag(255) ipc.toggleFlag(7) ipc.toggleflag(7) ipc.ToggleFlag(8)\n"
                               "ipc.clearFlag(255)\n"
                               "ipc.log(tostring(ipc.testFlag(0)) .. tostring(ipc.TestFlag(255)) ..\n"
                               "  tostring(ipc.testflag(7)) .. tostring(ipc.testflag(8)))\n");
    // NaN counts as flag 0, which is then set.
    EXPECT_EQ(out, "false\nfalse\nfalse\nfalse\nfalse\ntruefalsefalsetrue\n");
}

TEST_F(IpcGlobals, AFlagRaisesOnlyTheFirstMatchingNode) {
    Script("flags.lua",
           "function first(f) ipc.log('first ' .. f) end\n"
           "function any(f) ipc.log('any ' .. f) end\n"
           "function done() ipc.log('done') ipc.exit() end\n"
           "event.flag(5, 'first') event.flag('any')\n"
           "ipc.setflag(5) ipc.sleep(200) ipc.clearflag(6) ipc.sleep(200)\n"
           "event.timer(300, 'done')\n");
    ASSERT_TRUE(Start("flags.lua"));
    ASSERT_TRUE(LogHas("done"));
    std::string log = Log();
    EXPECT_EQ(Count(log, "first 5"), 1u) << log;
    EXPECT_EQ(Count(log, "any 5"), 0u) << log;
    EXPECT_EQ(Count(log, "any 6"), 1u) << log;
}

// Client values arrive through the local mailslot, one per 250 ms.
class ClientGlobals : public IpcGlobals {
protected:
    static std::vector<uint8_t> Message(const char* name, uint8_t type, const void* value, uint8_t size,
                                        size_t length = 0) {
        std::vector<uint8_t> m(length ? length : 36u + size, 0);
        memcpy(m.data(), name, strnlen(name, 32));
        m[33] = size;
        m[34] = type;
        if (value && m.size() > 36) memcpy(m.data() + 36, value, std::min<size_t>(size, m.size() - 36));
        return m;
    }
    static void Send(const std::vector<uint8_t>& m) {
        HANDLE h = CreateFileA("\\\\.\\MAILSLOT\\LuaClientGlobal", GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        DWORD written;
        EXPECT_TRUE(WriteFile(h, m.data(), static_cast<DWORD>(m.size()), &written, nullptr));
        CloseHandle(h);
    }
    // Takes client values until the name appears (serving the 250 ms rhythm).
    // when: the tick of the take that brought it.
    static bool Arrived(const char* name, DWORD ms = Patience, DWORD* when = nullptr) {
        DWORD start = GetTickCount();
        while (GetTickCount() - start < ms) {
            EnterCriticalSection(&GlobalValuesLock);
            TakeClientGlobal();
            if (when) *when = GetTickCount();
            lua_getglobal(GlobalLuaState, name);
            bool there = !lua_isnil(GlobalLuaState, -1);
            lua_pop(GlobalLuaState, 1);
            LeaveCriticalSection(&GlobalValuesLock);
            if (there) return true;
            Sleep(10);
        }
        return false;
    }
    void SetUp() override {
        IpcGlobals::SetUp();
        // The shared state exists from the first plug-in start on.
        RunChunk(*this, "");
        ASSERT_NE(GlobalLuaState, nullptr);
        EnterCriticalSection(&GlobalValuesLock);
        TakeClientGlobal();   // opens the mailslot
        LeaveCriticalSection(&GlobalValuesLock);
    }
};

TEST_F(ClientGlobals, MessagesAreCheckedAndTakenOnePer250ms) {
    double number = 2.5;
    uint32_t yes = 1;
    // Bad ones first: each is dropped, and the good one behind it still arrives.
    Send(Message("bad1", 3, &number, 8, 40));     // 40 bytes, size says 8
    Send(Message("bad2", 3, &number, 8, 45));
    Send(Message("bad3", 4, "x", 1, 30));         // shorter than the header
    Send(Message("big", 4, nullptr, 200, 500));   // over 420 bytes
    Send(Message("num", 3, &number, 8));
    ASSERT_TRUE(Arrived("num"));
    for (const char* bad : {"bad1", "bad2", "bad3", "big"}) EXPECT_FALSE(Arrived(bad, 1)) << bad;

    Send(Message("text", 4, "abc\0def", 7));
    Send(Message("flag", 1, &yes, 4));
    Send(Message("0123456789012345678901234567890123", 3, &number, 8));   // the name is cut to 32
    DWORD first, last;
    ASSERT_TRUE(Arrived("text", Patience, &first));
    ASSERT_TRUE(Arrived("01234567890123456789012345678901", Patience, &last));
    // Three messages: two more 250 ms steps. The times are read just after each
    // take, so the first may be a tick late.
    EXPECT_GE(last - first, 490u);
    std::string out = RunChunk(*this, "ipc.log(ipc.get('num') .. ' ' .. ipc.get('text') .. ' ' .. ipc.get('flag'))\n");
    EXPECT_EQ(out, "2.5 abc 1\n");
}

TEST(ClientGlobalMessage, LengthsAndValues) {
    uint8_t m[440] = {};
    memcpy(m, "name", 4);
    struct Case {
        uint32_t length;
        uint8_t size, type;
        bool valid;
    } cases[] = {
        {35, 0, 3, false}, {36, 0, 3, true}, {40, 8, 3, false}, {44, 8, 3, true},
        {44, 9, 3, false}, {291, 255, 4, true}, {420, 255, 4, false}, {421, 129, 4, false},
    };
    for (const Case& c : cases) {
        m[33] = c.size;
        m[34] = c.type;
        ClientGlobal g;
        EXPECT_EQ(ParseClientGlobal(m, c.length, &g), c.valid) << c.length << " " << int(c.size);
    }
    // A name of 32 characters has no terminator; a short number counts its missing bytes as zero.
    memset(m, 'n', 32);
    m[33] = 2;
    m[34] = 3;
    m[36] = 0x12;
    m[37] = 0x34;
    ClientGlobal g;
    ASSERT_TRUE(ParseClientGlobal(m, 38, &g));
    EXPECT_EQ(std::string(g.name), std::string(32, 'n'));
    uint64_t bits;
    memcpy(&bits, &g.number, 8);
    EXPECT_EQ(bits, 0x3412u);
}

}  // namespace
