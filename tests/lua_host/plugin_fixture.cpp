#include "plugin_fixture.h"

#include <windows.h>

#include "core/settings/options.h"
#include "lua_host/plugins/plugin_host.h"
#include "offsets/ipc/ipc_windows.h"
#include "program_log.h"
#include "test_support.h"

void PluginTest::Pump(DWORD ms) {
    DWORD start = GetTickCount();
    do {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    } while (GetTickCount() - start < ms);
}

void PluginTest::SetUp() {
    dir = StartTestLog("lua_");
    StartPluginHost();
    SetLuaPathSetting("");
    TimeForLuaClosing = 300;
    LuaRerunDelay = 66;
    DebugLua = 0;
    if (!InternalWindowHandle) CreateIpcWindows(GetModuleHandleA(nullptr));
}

void PluginTest::TearDown() {
    KillLuaPlugins(nullptr, 0, 0, 0, -1);
    LogOptions = 1;
}

void PluginTest::Script(const std::string& name, const std::string& text) {
    ASSERT_TRUE(WriteTextFile(dir + name, text)) << name;
}

uint32_t PluginTest::Start(const std::string& name, int32_t ipcParam) {
    return StartLuaPlugin(name.c_str(), 1, ipcParam, 0, 0, 0);
}

std::string PluginTest::Log() const { return ReadTextFile(dir + "TAVRIX7.log"); }
std::string PluginTest::FileText(const std::string& name) const { return ReadTextFile(dir + name); }

bool PluginTest::LogHas(const std::string& text, DWORD ms) const {
    DWORD start = GetTickCount();
    while (Log().find(text) == std::string::npos) {
        if (GetTickCount() - start > ms) return false;
        Pump(10);
    }
    return true;
}

LuaPluginRecord* PluginTest::Running(const std::string& name) const {
    char path[MAX_PATH];
    if (!ResolveLuaPath(path, name.c_str())) return nullptr;
    for (LuaPluginRecord& r : LuaPluginTable)
        if (r.inUse && _stricmp(r.scriptPath, path) == 0) return &r;
    return nullptr;
}

bool PluginTest::Ended(const std::string& name, DWORD ms) const {
    DWORD start = GetTickCount();
    while (Running(name)) {
        if (GetTickCount() - start > ms) return false;
        Pump(5);
    }
    return true;
}

size_t PluginTest::Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) n++;
    return n;
}

std::string RunChunk(PluginTest& t, const std::string& chunk) {
    static int number;
    std::string name = "chunk" + std::to_string(++number) + ".lua";
    t.Script(name, chunk + "\nipc.log('<end>')\n");
    size_t before = t.Log().size();
    if (!t.Start(name)) return "not started";
    t.Ended(name);
    std::string log = t.Log().substr(before);
    std::string out;
    for (size_t at = 0; at < log.size();) {
        size_t end = log.find('\n', at);
        if (end == std::string::npos) end = log.size();
        std::string line = log.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t error = line.find("*** LUA Error");
        if (error != std::string::npos) {
            out += line.substr(error) + "\n";
            continue;
        }
        size_t lua = line.find("LUA.");
        if (lua == std::string::npos) continue;
        size_t colon = line.find(": ", lua);
        std::string text = line.substr(colon + 2);
        if (text == "<end>") break;
        if (text.rfind("beginning", 0) == 0) continue;
        out += text + "\n";
    }
    return out;
}

void ExpectCallResults(PluginTest& t, const std::string& prelude, const CallCase* cases, size_t count) {
    std::string chunk = prelude;
    for (size_t i = 0; i < count; i++)
        chunk += std::string("ipc.log(select(2, pcall(function() ") + cases[i].call + " end)) or 'ok')\n";
    chunk += "ipc.log('alive')\n";
    std::string out = RunChunk(t, chunk);
    size_t at = 0;
    for (size_t i = 0; i < count; i++) {
        const CallCase& c = cases[i];
        size_t end = out.find('\n', at);
        ASSERT_NE(end, std::string::npos) << "missing results from " << c.call << "\n" << out;
        std::string line = out.substr(at, end - at);
        at = end + 1;
        if (c.error[0])
            EXPECT_NE(line.find(c.error), std::string::npos) << c.call << " gave " << line;
        else
            EXPECT_EQ(line, "ok") << c.call;
    }
    EXPECT_EQ(out.substr(at), "alive\n") << out;
}
