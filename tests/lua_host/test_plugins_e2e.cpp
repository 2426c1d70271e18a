// Plug-ins inside TAVRIX7.exe: ipcInit.lua and ipcReady.lua of the program
// folder run against the stand-in, an IPC client writes and reads offsets, and
// the plug-ins' answers are read from the logs.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "tests/offsets/sim_session.h"

namespace {

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) n++;
    return n;
}

class PluginsE2e : public SimSession {
protected:
    // The fixtures run from a plug-in folder of their own ([LuaFiles] LuaPath);
    // C modules of plug-ins live in the program's lua folder.
    void Start(const std::string& name, const std::string& general, const char* init, const char* ready) {
        std::string scripts = FreshFolder(name + "_scripts");
        for (auto [fixture, as] : {std::pair{init, "ipcInit.lua"}, std::pair{ready, "ipcReady.lua"}}) {
            std::string text = ReadTextFile(WinPath(std::string(FIXTURES_DIR) + "/" + fixture));
            ASSERT_FALSE(text.empty()) << fixture;
            ASSERT_TRUE(WriteTextFile(scripts + as, text));
        }
        ASSERT_NO_FATAL_FAILURE(SimSession::Start(
            name, Ini("TimeForLuaClosing=1\r\n" + general, "[LuaFiles]\r\nLuaPath=" + scripts + "\r\n")));
        std::string lua = folder->folder + "lua";
        ASSERT_TRUE(CreateDirectoryA(lua.c_str(), nullptr));
        ASSERT_TRUE(CopyFileA(BuiltProgram("tests\\bin\\crashmod.dll").c_str(), (lua + "\\crashmod.dll").c_str(), FALSE));
        plugins = scripts;
        ASSERT_NO_FATAL_FAILURE(Fly());
    }
    std::string plugins;   // the plug-in folder, where their own logs go
    std::string Text(const std::string& file = "") const {
        return file.empty() ? folder->Log() : ReadTextFile(plugins + file);
    }
    bool Has(const std::string& text, DWORD ms = 15000, const std::string& file = "") const {
        return WaitFor([&] { return Text(file).find(text) != std::string::npos; }, ms);
    }
};

TEST_F(PluginsE2e, WatcherAnswersWhileASpinnerRunsAndExitEndsBoth) {
    ASSERT_NO_FATAL_FAILURE(Start("plugins_watch", "LogLua=Yes\r\n", "watcher.lua", "spinner.lua"));
    const std::string watch = "ipcInit.log", spin = "ipcReady.log";
    ASSERT_TRUE(Has("watcher ready", 15000, watch)) << Text();
    ASSERT_TRUE(Has("spinning", 15000, spin)) << Text();
    // The registration call of each watcher, with the values at that time.
    for (const char* first : {"UB 0", "SW 0", "DBL 0.000"}) EXPECT_TRUE(Has(first, 5000, watch)) << first;
    // One call per write; masked bits and unchanged values call nothing.
    struct Step {
        uint32_t offset;
        std::string bytes;
        const char* line;   // nullptr: no call expected
    } steps[] = {
        {0x66C2, std::string("\x05\x00", 2), "SW 5"},
        {0x66C2, std::string("\xFE\xFF", 2), "SW -2"},
        {0x66C0, std::string("\x10", 1), nullptr},
        {0x66C0, std::string("\x13", 1), "UB 3"},
        {0x66D0, std::string("hello\0", 6), "ST hello"},
        {0x66C8, std::string("\x00\x00\x00\x00\x00\x00\x04\x40", 8), "DBL 2.500"},
    };
    for (const Step& s : steps) {
        ASSERT_TRUE(Write(s.offset, s.bytes.data(), static_cast<uint32_t>(s.bytes.size())));
        if (s.line) {
            EXPECT_TRUE(Has(s.line, 5000, watch)) << s.line << "\n" << Text(watch);
        }
    }
    std::string log = Text(watch);
    EXPECT_EQ(Count(log, "SW 5"), 1u);
    EXPECT_EQ(Count(log, "UB "), 2u) << "the masked-out write made a call:\n" << log;
    // The intercept takes the write: the client reads the old value.
    ASSERT_TRUE(WriteValue<uint16_t>(0x66E0, 4660));
    EXPECT_TRUE(Has("HELD 4660", 5000, watch));
    EXPECT_EQ(Read<uint16_t>(0x66E0), 0);
    // A value the simulator moves reaches the watcher again and again.
    ASSERT_TRUE(sim.Ok("animate user \"PLANE ALTITUDE\" 2000"));
    EXPECT_TRUE(WaitFor([&] { return Count(Text(watch), "ALT ") >= 4; }, 15000)) << Text(watch);
    ASSERT_TRUE(sim.Ok("animate user \"PLANE ALTITUDE\" 0"));
    // Exit: the watcher hears it, the spinner is stopped inside its loop.
    DWORD start = GetTickCount();
    EXPECT_EQ(StopTavrix(tavrix), 0);
    DWORD took = GetTickCount() - start;
    EXPECT_LT(took, 30000u);
    printf("Exit took %lu ms\n", static_cast<unsigned long>(took));
    EXPECT_NE(Text(watch).find("TERMINATE"), std::string::npos) << Text(watch);
    std::string spinner = Text(spin);
    EXPECT_NE(spinner.find(">>> Thread forced exit (ipc.exit or os.exit) <<<"), std::string::npos) << spinner;
    EXPECT_EQ(spinner.find("Thread killed"), std::string::npos) << spinner;
}

TEST_F(PluginsE2e, ACrashingCModuleEndsOnlyItsPlugin) {
    ASSERT_NO_FATAL_FAILURE(Start("plugins_crash", "", "watcher.lua", "crasher.lua"));
    ASSERT_TRUE(Has("about to crash")) << Text();
    ASSERT_TRUE(Has(": Crash C0000005 at ")) << Text();
    EXPECT_EQ(Text().find("still running"), std::string::npos);
    // Its intercept went with it: the write reaches the offsets again.
    ASSERT_TRUE(WriteValue<uint16_t>(0x66F0, 77));
    EXPECT_TRUE(WaitFor([&] { return Read<uint16_t>(0x66F0) == 77; }, 5000));
    EXPECT_EQ(Text().find("HELD 77"), std::string::npos);
    // The other plug-in and the IPC server go on.
    ASSERT_TRUE(WriteValue<int16_t>(0x66C2, 9));
    EXPECT_TRUE(Has("SW 9")) << Text();
    // The simulator's quit reaches the CLOSE watcher.
    ASSERT_TRUE(sim.Ok("scenario quit"));
    EXPECT_TRUE(Has("CLOSE 1")) << Text();
}

}  // namespace
