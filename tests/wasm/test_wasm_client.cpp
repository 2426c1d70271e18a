// The WASM client and our SimConnect layer in this process, against the
// stand-in playing the module: what goes over the wire (read back from the
// stand-in's journal), the lifecycle, and hostile module data.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/simconnect/standin_control.h"
#include "test_support.h"
#include "wasm/client/wapi_logger.h"
#include "wasm/client/wasm_client.h"

namespace {

CRITICAL_SECTION LinesLock;
std::vector<std::string> Lines;
std::atomic<int> ListsLoaded{0};

void Capture(const char* line) {
    EnterCriticalSection(&LinesLock);
    Lines.push_back(line);
    LeaveCriticalSection(&LinesLock);
}
void OnLists() { ListsLoaded++; }

bool Logged(const std::string& text) {
    EnterCriticalSection(&LinesLock);
    bool found = false;
    for (const std::string& l : Lines) found = found || l.find(text) != std::string::npos;
    LeaveCriticalSection(&LinesLock);
    return found;
}

std::string AllLines() {
    EnterCriticalSection(&LinesLock);
    std::string out;
    for (const std::string& l : Lines) out += l + "\n";
    LeaveCriticalSection(&LinesLock);
    return out;
}

std::string Hex(const void* data, size_t n) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < n; i++) {
        uint8_t b = static_cast<const uint8_t*>(data)[i];
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::string SetLvarHex(int32_t index, double value) {
    uint8_t record[12];
    memcpy(record, &index, 4);
    memcpy(record + 4, &value, 8);
    return Hex(record, 12);
}

class WasmClient : public ::testing::Test {
protected:
    static Standin* sim;
    static std::string pipe;
    WASMIF* client = nullptr;

    static void SetUpTestSuite() {
        InitializeCriticalSection(&LinesLock);
        WapiLogger* log = new WapiLogger(Capture);
        log->SetLevel(WapiLevelTrace);
        WapiLogger::Install(log);
        pipe = "wasm_client_" + std::to_string(GetCurrentProcessId());
        sim = new Standin;
        ASSERT_TRUE(sim->Start(pipe));
    }
    static void TearDownTestSuite() {
        delete sim;
        sim = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(sim->Ok("wasm fault none"));
        ASSERT_TRUE(sim->Ok("wasm lvars 3 STANDIN_LVAR"));
        ASSERT_TRUE(sim->Ok("wasm hvars 1 STANDIN_HVAR"));
        client = WASMIF::GetInstance(nullptr);
        client->SetListsLoadedCallback(OnLists);
        client->SetUpdateFrequency(0);
        EnterCriticalSection(&LinesLock);
        Lines.clear();
        LeaveCriticalSection(&LinesLock);
    }
    void TearDown() override { Stop(); }

    // Starts the client and waits for its lists and first values.
    void StartAndLoad(size_t lvars) {
        int before = ListsLoaded;
        ASSERT_TRUE(client->Start()) << AllLines();
        ASSERT_TRUE(WaitFor([&] { return ListsLoaded > before && client->LvarCount() == lvars; }))
            << AllLines();
    }
    void Stop() {
        client->RequestStop();
        ASSERT_TRUE(client->WaitStopped(Patience));
    }
    // The client's calls of one kind since journal line `from`.
    std::vector<std::string> Calls(const std::string& call, size_t from = 0) {
        std::vector<std::string> out, all = sim->Journal();
        for (size_t i = from; i < all.size(); i++)
            if (all[i].find(" TAVRIX-WASM-IF ") != std::string::npos && all[i].find(" " + call + " ") != std::string::npos)
                out.push_back(all[i].substr(all[i].find(call)));
        return out;
    }
    size_t JournalSize() { return sim->Journal().size(); }
    bool SentSince(size_t from, const std::string& text) {
        return WaitFor([&] {
            for (const std::string& l : Calls(text.substr(0, text.find(' ')), from))
                if (l == text) return true;
            return false;
        });
    }
    std::string Module(const std::string& cmd) { return sim->Command("wasm " + cmd); }
    // The module's clock now, then the ticks at which its UpdateCDAs events
    // arrived; empty when the answer is not understood.
    std::vector<DWORD> UpdateTicks(bool clear = false) {
        std::string reply = Module(clear ? "updates clear" : "updates");
        std::vector<DWORD> ticks;
        if (reply.rfind("OK ", 0) != 0) return ticks;
        const char* p = reply.c_str() + 3;
        char* end;
        for (unsigned long t = strtoul(p, &end, 10); end != p; t = strtoul(p, &end, 10)) {
            ticks.push_back(DWORD(t));
            p = end;
        }
        return ticks;
    }
};
Standin* WasmClient::sim;
std::string WasmClient::pipe;

// ---- wire forms -------------------------------------------------------------------

TEST_F(WasmClient, SetLvarFromTextChoosesItsWireForm) {
    ASSERT_NO_FATAL_FAILURE(StartAndLoad(3));
    const uint16_t index = 1;
    double ab;
    const char abBytes[8] = {'a', 'b', 0, 0, 0, 0, 0, 0};
    memcpy(&ab, abBytes, 8);
    struct Case {
        const char* text;
        std::string wire;
    } cases[] = {
        {"12", "TransmitClientEvent 0 1 " + std::to_string((12u << 16) | index) + " 1 16"},
        {"0", "TransmitClientEvent 0 6 " + std::to_string(index) + " 1 16"},
        {"-12", "TransmitClientEvent 0 6 " + std::to_string((0xFFF4u << 16) | index) + " 1 16"},
        {"70000", "SetClientData 2 2 0 0 x" + SetLvarHex(index, 70000.0)},
        {"1.5", "SetClientData 2 2 0 0 x" + SetLvarHex(index, 1.5)},
        {"ab", "SetClientData 2 2 0 0 x" + SetLvarHex(index, ab)},
    };
    for (const Case& c : cases) {
        size_t from = JournalSize();
        client->SetLvarFromText(index, c.text);
        EXPECT_TRUE(SentSince(from, c.wire)) << c.text;
        if (c.wire.rfind("SetClientData", 0) == 0) {   // the area is put back to "no request" right after
            EXPECT_TRUE(SentSince(from, "SetClientData 2 2 0 0 x" + SetLvarHex(-1, 0.0))) << c.text;
        }
    }
    // The module took the last one as the double made of the text's bytes.
    EXPECT_TRUE(sim->JournalHas("wasm area-set STANDIN_LVAR_0001 = ", Patience));
}

TEST_F(WasmClient, CalculatorCodeIsWrittenTwiceAndLimitedTo1023Characters) {
    ASSERT_NO_FATAL_FAILURE(StartAndLoad(3));
    std::string code(1023, 'C');
    size_t from = JournalSize();
    EXPECT_TRUE(client->ExecuteCalculatorCode(code.c_str()));
    std::string first(1024, '\0'), second;
    memcpy(&first[0], code.data(), code.size());
    second = first;
    second[0] = '1';
    second[1] = 0;
    EXPECT_TRUE(SentSince(from, "SetClientData 3 3 0 0 x" + Hex(first.data(), 1024)));
    EXPECT_TRUE(SentSince(from, "SetClientData 3 3 0 0 x" + Hex(second.data(), 1024)));
    EXPECT_TRUE(sim->JournalHas("wasm calc \"" + code + "\"", Patience));

    from = JournalSize();
    std::string tooLong(1024, 'C');
    EXPECT_FALSE(client->ExecuteCalculatorCode(tooLong.c_str()));
    EXPECT_FALSE(client->ExecuteCalculatorCode(nullptr));
    EXPECT_TRUE(Logged("Error setting Client Data Calculator Code: code contains 1024 characters, max allowed is 1023"));
    client->SetLvarUShort(0, 1);   // a later call marks where the refused ones would be
    EXPECT_TRUE(SentSince(from, "TransmitClientEvent 0 1 65536 1 16"));
    EXPECT_TRUE(Calls("SetClientData", from).empty());
}

TEST_F(WasmClient, SetLvarByNameTakesNamesOfAtMost56Characters) {
    ASSERT_NO_FATAL_FAILURE(StartAndLoad(3));
    std::string name56(56, 'N'), name57(57, 'N');
    EXPECT_TRUE(client->SetLvarByName(name56.c_str(), 1.5));
    EXPECT_TRUE(sim->JournalHas("wasm calc \"::" + name56 + " = 1.500000\"", Patience));
    EXPECT_TRUE(sim->JournalHas("wasm created " + name56, Patience));
    size_t from = JournalSize();
    EXPECT_FALSE(client->SetLvarByName(name57.c_str(), 1.5));
    Sleep(200);
    EXPECT_TRUE(Calls("SetClientData", from).empty());
}

TEST_F(WasmClient, LookupsAndReadsAtTheEdges) {
    ASSERT_NO_FATAL_FAILURE(StartAndLoad(3));
    EXPECT_EQ(client->GetLvar(-1), 0.0);
    EXPECT_EQ(client->GetLvar((int)client->LvarCount()), 0.0);
    EXPECT_EQ(client->GetLvar(2), 2.0);
    EXPECT_EQ(client->GetLvarIdFromName("standin_lvar_0002"), 2);
    struct { const char* name; int id; } hvars[] = {
        {"H:STANDIN_HVAR_000", 0}, {"h:standin_hvar_000", 0}, {"STANDIN_HVAR_000", -1}, {"H:STANDIN", -1}};
    for (auto& h : hvars) EXPECT_EQ(client->GetHvarIdFromName(h.name), h.id) << h.name;
    client->ActivateHvar(0);
    EXPECT_TRUE(WaitFor([&] { return Module("hvarcount H:STANDIN_HVAR_000") == "OK 1"; }))
        << Module("hvarcount H:STANDIN_HVAR_000");
}

// ---- lifecycle --------------------------------------------------------------------------

TEST_F(WasmClient, ModuleNotReadyThenReady) {
    ASSERT_TRUE(sim->Ok("wasm notready 2.5"));
    ASSERT_NO_FATAL_FAILURE(StartAndLoad(3));
    EXPECT_TRUE(Logged("Empty EVENT_CONFIG_RECEIVED - requesting again")) << AllLines();
    EXPECT_EQ(client->GetLvar(1), 1.0);
}

TEST_F(WasmClient, ReloadUnchangedIsIgnoredAndChangedRenumbers) {
    ASSERT_NO_FATAL_FAILURE(StartAndLoad(3));
    int loads = ListsLoaded;
    ASSERT_TRUE(client->Reload());
    ASSERT_TRUE(sim->JournalHas("TransmitClientEvent 0 5 0 1 16", Patience));
    Sleep(500);
    EXPECT_EQ(ListsLoaded, loads);
    EXPECT_EQ(client->GetLvarIdFromName("STANDIN_LVAR_0002"), 2);

    ASSERT_TRUE(sim->Ok("wasm lvars 5 RENAMED"));   // the module's lists change
    ASSERT_TRUE(WaitFor([&] { return ListsLoaded > loads && client->LvarCount() == 5; })) << AllLines();
    EXPECT_EQ(client->GetLvarIdFromName("STANDIN_LVAR_0002"), -1);
    EXPECT_EQ(client->GetLvarIdFromName("RENAMED_0004"), 4);
    EXPECT_EQ(client->GetLvar(4), 4.0);
}

TEST_F(WasmClient, FirstCalculatorCodeAfterConnectingIsApplied) {
    ASSERT_TRUE(client->Start());
    EXPECT_TRUE(client->ExecuteCalculatorCode("::FIRST_CODE = 4"));
    EXPECT_TRUE(sim->JournalHas("wasm created FIRST_CODE", Patience));
    EXPECT_TRUE(WaitFor([&] { return Module("get FIRST_CODE") == "OK 4"; })) << Module("get FIRST_CODE");
}

TEST_F(WasmClient, ValuesFollowCockpitChangesWithoutAnUpdateTimer) {
    ASSERT_NO_FATAL_FAILURE(StartAndLoad(3));
    ASSERT_TRUE(sim->Ok("wasm lvar STANDIN_LVAR_0001 42.5"));
    EXPECT_TRUE(WaitFor([&] { return client->GetLvar(1) == 42.5; }));
}

TEST_F(WasmClient, QuitAndRestartBringListsAndValuesBack) {
    ASSERT_NO_FATAL_FAILURE(StartAndLoad(3));
    // A clean quit from the simulator.
    ASSERT_TRUE(sim->Ok("quitconn TAVRIX-WASM-IF"));
    ASSERT_TRUE(WaitFor([&] { return !client->Running(); })) << AllLines();
    EXPECT_TRUE(Logged("SimConnect_Close done"));
    ASSERT_NO_FATAL_FAILURE(StartAndLoad(3));
    EXPECT_EQ(client->GetLvar(2), 2.0);

    // The simulator killed and started again: no L:var changes, yet the
    // lists and current values come back.
    sim->Kill();
    ASSERT_TRUE(WaitFor([&] { return !client->Running(); })) << AllLines();
    EXPECT_TRUE(Logged("the connection is lost")) << AllLines();
    delete sim;
    sim = new Standin;
    ASSERT_TRUE(sim->Start(pipe));
    ASSERT_TRUE(client->WaitStopped(Patience));
    ASSERT_NO_FATAL_FAILURE(StartAndLoad(3));
    EXPECT_EQ(client->GetLvar(1), 1.0);
    EXPECT_EQ(client->GetLvar(2), 2.0);
}

// UpdateCDAs: once after the value areas are subscribed, then every
// 1000 / frequency ms while a frequency is set. The client runs until the
// module's own clock has passed a window from that first update, and the
// updates counted are those the module stamped inside the window, so neither
// a slow start nor a test thread that looks late changes the count.
TEST_F(WasmClient, UpdateEventSpacingFollowsTheFrequency) {
    struct Case {
        int frequency;
        DWORD window;      // ms from the first update, on the module's clock
        int least, most;   // updates inside the window, the first included
    } cases[] = {
        // Right: the first update alone. Wrong: any timer; the slowest
        // frequency, 1, would add 3 in the window.
        {0, 3000, 1, 1},
        // Right: 10 (a 333 ms period). Wrong: once a second, 4; twice the
        // frequency (a halved period or two timers), 19.
        {3, 3000, 6, 14},
        // Right: 201 (a 10 ms period); a busy machine only delays the timer.
        // Wrong: once a second, 3; ten a second (the period taken as 100 ms),
        // 21; twice the frequency, 401.
        {100, 2000, 50, 300},
    };
    for (const Case& c : cases) {
        client->SetUpdateFrequency(c.frequency);
        ASSERT_NE(UpdateTicks(true).size(), 0u);
        ASSERT_NO_FATAL_FAILURE(StartAndLoad(3));
        // Until the module's clock is past the window: the module stamps and
        // answers under one lock, so every update stamped inside it is listed.
        std::vector<DWORD> ticks;
        EXPECT_TRUE(WaitFor([&] {
            ticks = UpdateTicks();
            return ticks.size() > 1 && ticks[0] - ticks[1] > c.window;
        })) << c.frequency << ": " << int(ticks.size()) - 1 << " updates";
        Stop();
        ticks = UpdateTicks();
        ASSERT_GT(ticks.size(), 1u) << c.frequency;
        int n = 0;
        for (size_t i = 1; i < ticks.size(); i++) n += ticks[i] - ticks[1] <= c.window;
        EXPECT_GE(n, c.least) << c.frequency << " Hz, updates in " << c.window << " ms";
        EXPECT_LE(n, c.most) << c.frequency << " Hz, updates in " << c.window << " ms";
    }
}

// ---- hostile module data ------------------------------------------------------------------

TEST_F(WasmClient, HostileConfigurationsAreLoggedAndTheRestServed) {
    ASSERT_NO_FATAL_FAILURE(StartAndLoad(3));
    struct Case {
        const char* fault;
        const char* logged;
    } cases[] = {
        {"negsize", "size out of range"},
        {"oversize", "size out of range"},
        {"oddvalues", "value size not a multiple of 8"},
        {"badtype", "unknown type"},
        {"longname", "name not terminated"},
        {"unterminated", "Name 0 of area 'TAVRIX.LVARSU.00' not terminated - skipped"},
        {"manylvar", "too many areas of its type"},
        {"manyhvar", "too many areas of its type"},
        {"manyvalue", "too many areas of its type"},
    };
    for (const Case& c : cases) {
        int loads = ListsLoaded;
        ASSERT_TRUE(sim->Ok(std::string("wasm fault ") + c.fault));
        EXPECT_TRUE(WaitFor([&] { return Logged(c.logged); })) << c.fault << "\n" << AllLines();
        EXPECT_TRUE(WaitFor([&] { return ListsLoaded > loads; })) << c.fault;
        DWORD start = GetTickCount();
        EXPECT_EQ(client->GetLvar(2), 2.0) << c.fault;
        EXPECT_EQ(client->GetLvarIdFromName("STANDIN_LVAR_0002"), 2) << c.fault;
        EXPECT_LT(GetTickCount() - start, 2000u) << c.fault;
        // Back to a sound module, and its lists loaded, before the next case.
        loads = ListsLoaded;
        EnterCriticalSection(&LinesLock);
        Lines.clear();
        LeaveCriticalSection(&LinesLock);
        ASSERT_TRUE(sim->Ok("wasm fault none"));
        ASSERT_TRUE(WaitFor([&] { return ListsLoaded > loads; })) << c.fault;
    }
}

TEST_F(WasmClient, ShortMessagesAreDropped) {
    ASSERT_NO_FATAL_FAILURE(StartAndLoad(3));
    // The value area's definition, from the client's request 10.
    std::vector<std::string> requests = Calls("RequestClientData");
    DWORD definition = 0;
    for (const std::string& r : requests) {
        unsigned area, request, def;
        if (sscanf(r.c_str(), "RequestClientData %u %u %u", &area, &request, &def) == 3 && request == 10)
            definition = def;
    }
    ASSERT_NE(definition, 0u);
    // A client data message for request 10 with 8 bytes of values instead of 24,
    // then one that is only a header, and one too short for a header.
    uint32_t header[10] = {40 + 8, 1, 16, 10, 0, definition, 1, 1, 1, 1};
    std::string msg = Hex(header, sizeof header) + Hex("\0\0\0\0\0\0\xF0\x3F", 8);
    ASSERT_TRUE(sim->Ok("raw TAVRIX-WASM-IF " + msg));
    EXPECT_TRUE(WaitFor([&] { return Logged("EVENT_VALUES_RECEIVED+0 dropped: 8 bytes of 24"); })) << AllLines();
    header[0] = 20;
    ASSERT_TRUE(sim->Ok("raw TAVRIX-WASM-IF " + Hex(header, 20)));
    EXPECT_TRUE(WaitFor([&] { return Logged("Client data message of 20 bytes dropped"); })) << AllLines();
    EXPECT_EQ(client->GetLvar(0), 0.0);
    EXPECT_EQ(client->GetLvar(2), 2.0);
    EXPECT_TRUE(client->Running());
}

// A failed area request ends the set-up, and the lists-loaded step waits only
// for what was set up: nothing was, so the client asks for the configuration
// again and loads the lists from the next answer.
TEST_F(WasmClient, AFailedAreaRequestDoesNotHoldTheListsBack) {
    ASSERT_NO_FATAL_FAILURE(StartAndLoad(3));
    int loads = ListsLoaded;
    ASSERT_TRUE(sim->Ok("failhr TAVRIX-WASM-IF RequestClientData 1"));
    ASSERT_TRUE(sim->Ok("wasm lvars 200 MANY"));   // two L:var name areas, one value area
    EXPECT_TRUE(WaitFor([&] { return Logged("Error requesting CDA 'TAVRIX.LVARS.00'"); })) << AllLines();
    EXPECT_TRUE(WaitFor([&] { return ListsLoaded > loads && client->LvarCount() == 200; })) << AllLines();
    EXPECT_EQ(client->GetLvar(199), 199.0);
}

}  // namespace
