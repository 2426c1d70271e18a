// The user aircraft's data requests against SimStandin.exe, and the data it
// then sends walked into the offsets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/log.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/simlink/sim_connection.h"
#include "offsets/simvars/simvar_receive.h"
#include "offsets/simvars/simvar_table.h"
#include "offsets/simlink/user_aircraft.h"
#include "simconnect/simconnect.h"
#include "tests/simconnect/standin_control.h"

namespace {

std::vector<std::vector<uint8_t>> dataMessages;

void CALLBACK Collect(SIMCONNECT_RECV* message, DWORD size, void*) {
    if (message->dwID == SIMCONNECT_RECV_ID_SIMOBJECT_DATA) {
        const uint8_t* b = reinterpret_cast<const uint8_t*>(message);
        dataMessages.emplace_back(b, b + size);
    }
}

class Requests : public ::testing::Test {
protected:
    Standin sim;
    void SetUp() override {
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_TRUE(sim.Start("uatest_" + test + "_" + std::to_string(GetCurrentProcessId())));
        ASSERT_EQ(S_OK, SimConnect_Open(&SimConnectHandle, "TAVRIX7", nullptr, 0, nullptr, DWORD(-1)));
        ASSERT_TRUE(EnsureSimVarTable());
        memset(OffsetReadImage, 0, OffsetAreaSize);
        ResetSimVarReceiveState();
        memset(DefinitionRowCount, 0, sizeof DefinitionRowCount);
        UserObjectId = SIMCONNECT_OBJECT_ID_USER;
        dataMessages.clear();
        LogOptions = 0;
    }
    void TearDown() override {
        if (SimConnectHandle) SimConnect_Close(SimConnectHandle);
        SimConnectHandle = nullptr;
        LogOptions = 1;
    }
    // Adds a built-in row to its definition as the connection would.
    void Define(uint32_t offset) {
        int32_t row = FindSimVarRow(offset);
        ASSERT_GT(row, 0);
        const SimVarEntry& r = SimVarTable[row];
        ASSERT_EQ(S_OK, SimConnect_AddToDataDefinition(SimConnectHandle, r.definitionId, r.name, r.units,
                                                       SimVarDefinitions[r.definitionId].dataType, 0, DWORD(row)));
        DefinitionRowCount[r.definitionId]++;
    }
    std::string RequestLine(uint32_t definition, uint32_t period) {
        return "RequestDataOnSimObject " + std::to_string(definition) + " " + std::to_string(definition) + " 0 " +
               std::to_string(period) + " 3";
    }
};

TEST_F(Requests, EveryDefinitionWithRowsIsRequestedOnChangeAndTagged) {
    Define(0x023E);   // definition 3, every second
    Define(0x0560);   // definition 14, every simulation frame
    ASSERT_TRUE(sim.Ok("set user \"ZULU DAY OF YEAR\" 200"));
    StartUserAircraftRequests();
    ASSERT_TRUE(sim.JournalHas(RequestLine(3, SIMCONNECT_PERIOD_SECOND), Patience));
    ASSERT_TRUE(sim.JournalHas(RequestLine(14, SIMCONNECT_PERIOD_SIM_FRAME), Patience));
    // The stored send ids name the requests in the journal.
    EXPECT_TRUE(sim.JournalHas(" " + std::to_string(DefinitionRequestSendId[3]) + " " + RequestLine(3, 4), Patience));
    EXPECT_TRUE(sim.JournalHas(" " + std::to_string(DefinitionRequestSendId[14]) + " " + RequestLine(14, 3), Patience));
    for (const std::string& line : sim.Journal())
        EXPECT_EQ(line.find("RequestDataOnSimObject 1 "), std::string::npos) << line;   // no rows, no request

    // What the simulator sends back is walked into the offsets.
    ASSERT_TRUE(WaitFor([] {
        SimConnect_CallDispatch(SimConnectHandle, Collect, nullptr);
        for (const auto& m : dataMessages) {
            ReceiveUserAircraftData(m.data(), uint32_t(m.size()), true);
        }
        dataMessages.clear();
        return PeekOffset<uint16_t>(0x023E) == 200 && (PositionSeen & 1);
    }));
    EXPECT_EQ(PeekOffset<uint16_t>(0x0248), 2);            // season from the day
    EXPECT_EQ(PeekOffset<uint32_t>(0x0584) & 1, 1u);       // latitude's bit
    EXPECT_NE(PeekOffset<int64_t>(0x0560), 0);
}

TEST_F(Requests, LoggingEveryValueAsksOnceOnlyDefinitionsEverySecond) {
    LogOptions = LogBit(14);
    Define(0x0318);                    // definition 9: stays per visual frame
    DefinitionRowCount[1] = 1;         // once-only definitions
    DefinitionRowCount[2] = 1;
    StartUserAircraftRequests();
    EXPECT_TRUE(sim.JournalHas(RequestLine(1, SIMCONNECT_PERIOD_SECOND), Patience));
    EXPECT_TRUE(sim.JournalHas(RequestLine(2, SIMCONNECT_PERIOD_SECOND), Patience));
    EXPECT_TRUE(sim.JournalHas(RequestLine(9, SIMCONNECT_PERIOD_VISUAL_FRAME), Patience));
    LogOptions = 0;
    DefinitionRowCount[9] = 0;
    StartUserAircraftRequests();
    EXPECT_TRUE(sim.JournalHas(" " + std::to_string(DefinitionRequestSendId[1]) + " " +
                               RequestLine(1, SIMCONNECT_PERIOD_ONCE), Patience));
}

}  // namespace
