// The WASM client's log: levels, the file with one previous copy kept, and
// the lines handed to a callback without a time stamp.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "test_support.h"
#include "wasm/client/wapi_logger.h"

namespace {

std::vector<std::string> Got;
void Capture(const char* line) { Got.push_back(line); }

TEST(WapiLogger, LevelTable) {
    struct Case {
        int level;
        const char* written;   // E I D T: which of Error, Info, Debug, Trace write
    } cases[] = {{WapiLevelDisable, "E"}, {WapiLevelInfo, "EI"}, {WapiLevelBuffer, "EI"},
                 {WapiLevelDebug, "EID"}, {WapiLevelTrace, "EIDT"}, {WapiLevelEnable, "EIDT"}};
    WapiLogger log(Capture);
    for (const Case& c : cases) {
        Got.clear();
        log.SetLevel(c.level);
        log.Error("e");
        log.Info("i");
        log.Debug("d");
        log.Trace("t");
        std::string written;
        for (const std::string& g : Got) written += (char)toupper(g.back());
        EXPECT_EQ(written, c.written) << c.level;
    }
}

TEST(WapiLogger, CallbackLinesCarryTheTagButNoStamp) {
    WapiLogger log(Capture);
    Got.clear();
    log.Info("Lvars %d", 3);
    log.Error("bad");
    ASSERT_EQ(Got.size(), 2u);
    EXPECT_EQ(Got[0], "  [INFO]: Lvars 3");
    EXPECT_EQ(Got[1], " [ERROR]: bad");
}

TEST(WapiLogger, FileLinesAndOnePreviousCopy) {
    std::string dir = FreshFolder("wapi_logger_file");
    std::string base = dir + "TAVRIX_WASMIF";
    for (const char* run : {"first", "second", "third"}) {
        WapiLogger log(base.c_str());
        log.Info("%s run", run);
        log.Error("%s error", run);
        log.Debug("not at level 2");
    }
    std::string current = ReadTextFile(base + ".log"), previous = ReadTextFile(base + "_prev.log");
    EXPECT_NE(current.find("third run"), std::string::npos);
    EXPECT_NE(previous.find("second run"), std::string::npos);
    EXPECT_EQ(previous.find("first run"), std::string::npos);
    EXPECT_EQ(current.find("not at level 2"), std::string::npos);
    std::regex info(R"(^\w{3} \w{3} \d{2} \d{4} \d{2}:\d{2}:\d{2}\.\d{3}    \[INFO\]: third run\r?$)");
    std::regex error(R"(^\w{3} \w{3} \d{2} \d{4} \d{2}:\d{2}:\d{2}\.\d{3}   \[ERROR\]: third error\r?$)");
    size_t nl = current.find('\n');
    ASSERT_NE(nl, std::string::npos);
    EXPECT_TRUE(std::regex_match(current.substr(0, nl), info)) << current;
    EXPECT_TRUE(std::regex_match(current.substr(nl + 1, current.find('\n', nl + 1) - nl - 1), error)) << current;
}

}  // namespace
