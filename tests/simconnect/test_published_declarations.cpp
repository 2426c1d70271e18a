// Our declarations against the values and layouts the simulator's SDK
// documentation publishes (2020 and 2024 pages), the received kinds and input
// event types as the shipped client header gives them and simulators send
// them, and the one renumbering the program needs (its text kinds).
#include <gtest/gtest.h>

#include <cstddef>

#include "simconnect/published_kinds.h"
#include "simconnect/simconnect.h"

namespace {

struct Value {
    const char* name;
    DWORD ours;
    DWORD published;
};

TEST(PublishedDeclarations, EnumerationValuesMatchTheDocumentation) {
    const Value values[] = {
        {"DATATYPE_INVALID", SIMCONNECT_DATATYPE_INVALID, 0},
        {"DATATYPE_INT32", SIMCONNECT_DATATYPE_INT32, 1},
        {"DATATYPE_INT64", SIMCONNECT_DATATYPE_INT64, 2},
        {"DATATYPE_FLOAT32", SIMCONNECT_DATATYPE_FLOAT32, 3},
        {"DATATYPE_FLOAT64", SIMCONNECT_DATATYPE_FLOAT64, 4},
        {"DATATYPE_STRING8", SIMCONNECT_DATATYPE_STRING8, 5},
        {"DATATYPE_STRING260", SIMCONNECT_DATATYPE_STRING260, 10},
        {"DATATYPE_STRINGV", SIMCONNECT_DATATYPE_STRINGV, 11},
        {"DATATYPE_INITPOSITION", SIMCONNECT_DATATYPE_INITPOSITION, 12},
        {"DATATYPE_LATLONALT", SIMCONNECT_DATATYPE_LATLONALT, 15},
        {"DATATYPE_XYZ", SIMCONNECT_DATATYPE_XYZ, 16},
        {"PERIOD_NEVER", SIMCONNECT_PERIOD_NEVER, 0},
        {"PERIOD_ONCE", SIMCONNECT_PERIOD_ONCE, 1},
        {"PERIOD_VISUAL_FRAME", SIMCONNECT_PERIOD_VISUAL_FRAME, 2},
        {"PERIOD_SIM_FRAME", SIMCONNECT_PERIOD_SIM_FRAME, 3},
        {"PERIOD_SECOND", SIMCONNECT_PERIOD_SECOND, 4},
        {"CLIENT_DATA_PERIOD_ON_SET", SIMCONNECT_CLIENT_DATA_PERIOD_ON_SET, 3},
        {"CLIENT_DATA_PERIOD_SECOND", SIMCONNECT_CLIENT_DATA_PERIOD_SECOND, 4},
        {"DATA_REQUEST_FLAG_DEFAULT", SIMCONNECT_DATA_REQUEST_FLAG_DEFAULT, 0},
        {"DATA_REQUEST_FLAG_CHANGED", SIMCONNECT_DATA_REQUEST_FLAG_CHANGED, 1},
        {"DATA_REQUEST_FLAG_TAGGED", SIMCONNECT_DATA_REQUEST_FLAG_TAGGED, 2},
        {"CLIENT_DATA_REQUEST_FLAG_CHANGED", SIMCONNECT_CLIENT_DATA_REQUEST_FLAG_CHANGED, 1},
        {"CLIENT_DATA_REQUEST_FLAG_TAGGED", SIMCONNECT_CLIENT_DATA_REQUEST_FLAG_TAGGED, 2},
        {"GROUP_PRIORITY_HIGHEST", SIMCONNECT_GROUP_PRIORITY_HIGHEST, 1},
        {"GROUP_PRIORITY_STANDARD", SIMCONNECT_GROUP_PRIORITY_STANDARD, 1900000000},
        {"GROUP_PRIORITY_DEFAULT", SIMCONNECT_GROUP_PRIORITY_DEFAULT, 2000000000},
        {"GROUP_PRIORITY_LOWEST", SIMCONNECT_GROUP_PRIORITY_LOWEST, 4000000000u},
        {"FACILITY_LIST_TYPE_AIRPORT", SIMCONNECT_FACILITY_LIST_TYPE_AIRPORT, 0},
        {"FACILITY_LIST_TYPE_WAYPOINT", SIMCONNECT_FACILITY_LIST_TYPE_WAYPOINT, 1},
        {"FACILITY_LIST_TYPE_NDB", SIMCONNECT_FACILITY_LIST_TYPE_NDB, 2},
        {"FACILITY_LIST_TYPE_VOR", SIMCONNECT_FACILITY_LIST_TYPE_VOR, 3},
        {"SIMOBJECT_TYPE_AIRCRAFT", SIMCONNECT_SIMOBJECT_TYPE_AIRCRAFT, 2},
        {"SIMOBJECT_TYPE_GROUND", SIMCONNECT_SIMOBJECT_TYPE_GROUND, 5},
        {"TEXT_TYPE_PRINT_BLACK", SIMCONNECT_TEXT_TYPE_PRINT_BLACK, 0x100},
        {"TEXT_TYPE_MENU", SIMCONNECT_TEXT_TYPE_MENU, 0x200},
        {"TEXT_RESULT_DISPLAYED", SIMCONNECT_TEXT_RESULT_DISPLAYED, 0x10000},
        {"TEXT_RESULT_TIMEOUT", SIMCONNECT_TEXT_RESULT_TIMEOUT, 0x10004},
        {"EXCEPTION_ERROR", SIMCONNECT_EXCEPTION_ERROR, 1},
        {"EXCEPTION_VERSION_MISMATCH", SIMCONNECT_EXCEPTION_VERSION_MISMATCH, 5},
        {"EXCEPTION_NAME_UNRECOGNIZED", SIMCONNECT_EXCEPTION_NAME_UNRECOGNIZED, 7},
        {"EXCEPTION_WEATHER_UNABLE_TO_GET_OBSERVATION", SIMCONNECT_EXCEPTION_WEATHER_UNABLE_TO_GET_OBSERVATION, 15},
        {"EXCEPTION_DATA_ERROR", SIMCONNECT_EXCEPTION_DATA_ERROR, 20},
        {"EXCEPTION_LOAD_FLIGHTPLAN_FAILED", SIMCONNECT_EXCEPTION_LOAD_FLIGHTPLAN_FAILED, 23},
        {"EXCEPTION_DUPLICATE_ID", SIMCONNECT_EXCEPTION_DUPLICATE_ID, 29},
        {"EXCEPTION_OBJECT_SCHEDULE", SIMCONNECT_EXCEPTION_OBJECT_SCHEDULE, 37},
        {"INPUT_EVENT_TYPE_DOUBLE", SIMCONNECT_INPUT_EVENT_TYPE_DOUBLE, 0},
        {"INPUT_EVENT_TYPE_STRING", SIMCONNECT_INPUT_EVENT_TYPE_STRING, 1},
    };
    for (const Value& v : values) EXPECT_EQ(v.ours, v.published) << v.name;
}

// The received kinds as the shipped client header declares them (with its
// experimental switch off: no PICK) and simulators of both generations send
// them, each beside the program kind it shares a number with.
TEST(PublishedDeclarations, ReceivedKindsAreTheSimulatorsNumbers) {
    const Value kinds[] = {
        {"EXCEPTION", ScPubRecvException, 1},
        {"OPEN", ScPubRecvOpen, 2},
        {"EVENT", ScPubRecvEvent, 4},
        {"SIMOBJECT_DATA", ScPubRecvSimObjectData, 8},
        {"SIMOBJECT_DATA_BYTYPE", ScPubRecvSimObjectDataByType, 9},
        {"SYSTEM_STATE", ScPubRecvSystemState, 15},
        {"AIRPORT_LIST", ScPubRecvAirportList, 18},
        {"EVENT_RACE_LAP", ScPubRecvEventRaceLap, 26},
        {"EVENT_EX1", ScPubRecvEventEx1, 27},
        {"FACILITY_DATA", ScPubRecvFacilityData, 28},
        {"FACILITY_DATA_END", ScPubRecvFacilityDataEnd, 29},
        {"FACILITY_MINIMAL_LIST", ScPubRecvFacilityMinimalList, 30},
        {"JETWAY_DATA", ScPubRecvJetwayData, 31},
        {"CONTROLLERS_LIST", ScPubRecvControllersList, 32},
        {"ACTION_CALLBACK", ScPubRecvActionCallback, 33},
        {"ENUMERATE_INPUT_EVENTS", ScPubRecvEnumerateInputEvents, 34},
        {"GET_INPUT_EVENT", ScPubRecvGetInputEvent, 35},
        {"SUBSCRIBE_INPUT_EVENT", ScPubRecvSubscribeInputEvent, 36},
        {"ENUMERATE_INPUT_EVENT_PARAMS", ScPubRecvEnumerateInputEventParams, 37},
        {"INPUT_EVENT_TYPE_DOUBLE", ScPubInputEventDouble, 0},
        {"INPUT_EVENT_TYPE_STRING", ScPubInputEventString, 1},
    };
    for (const Value& v : kinds) EXPECT_EQ(v.ours, v.published) << v.name;
}

// What a kind on the wire becomes for the program's dispatcher, and back:
// the shared kinds pass as they are, the text kinds come home from outside the
// simulator's range, and the simulator's facility data never meets the text
// handlers.
TEST(PublishedDeclarations, ReceivedKindsReachTheRightHandler) {
    struct Case {
        DWORD wire;
        DWORD program;
    } cases[] = {
        {ScPubRecvException, SIMCONNECT_RECV_ID_EXCEPTION},
        {ScPubRecvOpen, SIMCONNECT_RECV_ID_OPEN},
        {ScPubRecvSimObjectDataByType, SIMCONNECT_RECV_ID_SIMOBJECT_DATA_BYTYPE},
        {ScPubRecvAirportList, SIMCONNECT_RECV_ID_AIRPORT_LIST},
        {ScPubRecvEventEx1, SIMCONNECT_RECV_ID_EVENT_EX1},
        {ScPubRecvEnumerateInputEvents, SIMCONNECT_RECV_ID_ENUMERATE_INPUT_EVENTS},
        {ScPubRecvGetInputEvent, SIMCONNECT_RECV_ID_GET_INPUT_EVENT},
        {ScPubRecvSubscribeInputEvent, SIMCONNECT_RECV_ID_SUBSCRIBE_INPUT_EVENT},
        {ScPubRecvEnumerateInputEventParams, SIMCONNECT_RECV_ID_ENUMERATE_INPUT_EVENT_PARAMS},
        {ScStandinRecvTextShown, SIMCONNECT_RECV_ID_TEXT_SHOWN},
        {ScStandinRecvTextRemoved, SIMCONNECT_RECV_ID_TEXT_REMOVED},
        {ScPubRecvFacilityData, ScUnmappedKindFlag | 28},
        {ScPubRecvFacilityDataEnd, ScUnmappedKindFlag | 29},
        {ScPubRecvJetwayData, ScPubRecvJetwayData},   // no handler: passes as it is, and is ignored
        {38, 38},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScProgramKind(c.wire), c.program) << c.wire;
        if (!(c.program & ScUnmappedKindFlag)) {
            EXPECT_EQ(ScPublishedKind(c.program), c.wire) << c.program;
        }
    }
}

template <typename S, typename F>
size_t At(const S& s, const F& field) {
    return size_t(reinterpret_cast<const char*>(&field) - reinterpret_cast<const char*>(&s));
}

// Field positions of the received structures the dispatcher reads, packed
// as published (members in the documented order, DWORDs back to back).
TEST(PublishedDeclarations, ReceivedStructuresHaveThePublishedLayout) {
    SIMCONNECT_RECV_OPEN open{};
    SIMCONNECT_RECV_SIMOBJECT_DATA data{};
    SIMCONNECT_RECV_EVENT_FILENAME file{};
    SIMCONNECT_RECV_SYSTEM_STATE state{};
    SIMCONNECT_RECV_EVENT_EX1 ex1{};
    SIMCONNECT_RECV_FACILITIES_LIST list{};
    SIMCONNECT_RECV_SUBSCRIBE_INPUT_EVENT sub{};
    SIMCONNECT_RECV_GET_INPUT_EVENT get{};
    SIMCONNECT_RECV_EXCEPTION ex{};
    const struct {
        const char* field;
        size_t at, published;
    } fields[] = {
        {"RECV.dwID", At(open, open.dwID), 8},
        {"EXCEPTION.dwSendID", At(ex, ex.dwSendID), 16},
        {"EXCEPTION.dwIndex", At(ex, ex.dwIndex), 20},
        {"OPEN.szApplicationName", At(open, open.szApplicationName), 12},
        {"OPEN.dwApplicationVersionMajor", At(open, open.dwApplicationVersionMajor), 268},
        {"OPEN.dwSimConnectVersionMajor", At(open, open.dwSimConnectVersionMajor), 284},
        {"OPEN.dwReserved2", At(open, open.dwReserved2), 304},
        {"SIMOBJECT_DATA.dwDefineID", At(data, data.dwDefineID), 20},
        {"SIMOBJECT_DATA.dwDefineCount", At(data, data.dwDefineCount), 36},
        {"SIMOBJECT_DATA.dwData", At(data, data.dwData), 40},
        {"EVENT_FILENAME.szFileName", At(file, file.szFileName), 24},
        {"EVENT_FILENAME.dwFlags", At(file, file.dwFlags), 24 + MAX_PATH},
        {"SYSTEM_STATE.szString", At(state, state.szString), 24},
        {"EVENT_EX1.dwData4", At(ex1, ex1.dwData4), 36},
        {"FACILITIES_LIST.dwOutOf", At(list, list.dwOutOf), 24},
        {"GET_INPUT_EVENT.Type", At(get, get.eType), 16},
        {"GET_INPUT_EVENT.Value", At(get, get.Value), 20},
        {"SUBSCRIBE_INPUT_EVENT.Type", At(sub, sub.eType), 20},
        {"SUBSCRIBE_INPUT_EVENT.Value", At(sub, sub.Value), 24},
    };
    for (const auto& f : fields) EXPECT_EQ(f.at, f.published) << f.field;
}

}  // namespace
