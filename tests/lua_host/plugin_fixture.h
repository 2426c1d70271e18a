// In-process plug-in tests: a program folder with its log, scripts written
// there, plug-ins started on real threads, and bounded waits that serve the
// GUI thread's messages (the test thread owns the internal window).
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "lua_host/plugins/plugin_records.h"
#include "test_support.h"

class PluginTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

public:
    std::string dir;   // the program folder, with its backslash

    void Script(const std::string& name, const std::string& text);
    uint32_t Start(const std::string& name, int32_t ipcParam = 0);
    std::string Log() const;
    std::string FileText(const std::string& name) const;
    // Waits for the program log to hold the text (serving messages meanwhile).
    bool LogHas(const std::string& text, DWORD ms = Patience) const;
    // Waits until no plug-in of the script runs any more.
    bool Ended(const std::string& name, DWORD ms = Patience) const;
    LuaPluginRecord* Running(const std::string& name) const;
    static void Pump(DWORD ms);
    static size_t Count(const std::string& text, const std::string& what);
};

// Runs the chunk in a plug-in of its own and returns the plug-in's log lines
// (the "LUA.<slot>: " prefix taken off), once the plug-in has ended.
std::string RunChunk(PluginTest& t, const std::string& chunk);

// One call of a table of hostile calls and the error text it must raise
// ("" : it must not raise).
struct CallCase {
    const char* call;
    const char* error;
};
// Runs each call under pcall in one plug-in (after the prelude) and checks
// its result; the plug-in must then still log `alive`.
void ExpectCallResults(PluginTest& t, const std::string& prelude, const CallCase* cases, size_t count);
