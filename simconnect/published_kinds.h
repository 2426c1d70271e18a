// The simulator's published numbering of received message kinds and input
// event value types, and the one table that maps them to the numbers the
// program's dispatcher uses. The published lists of both generations (2020 and
// 2024) place PICK before EVENT_EX1, so every kind from EVENT_EX1 on is one
// higher than the program's; the program's text kinds have no published
// counterpart and travel only between our layer and the stand-in.
#pragma once
#include <windows.h>

enum ScGeneration : DWORD { ScGeneration2020 = 0, ScGeneration2024 = 1, ScGenerationCount = 2 };

// Published SIMCONNECT_RECV_ID values (identical in both generations' lists
// as far as the program reads them).
enum ScPublishedRecvId : DWORD {
    ScPubRecvNull = 0,
    ScPubRecvException = 1,
    ScPubRecvOpen = 2,
    ScPubRecvQuit = 3,
    ScPubRecvEvent = 4,
    ScPubRecvEventObjectAddRemove = 5,
    ScPubRecvEventFilename = 6,
    ScPubRecvEventFrame = 7,
    ScPubRecvSimObjectData = 8,
    ScPubRecvSimObjectDataByType = 9,
    ScPubRecvWeatherObservation = 10,
    ScPubRecvCloudState = 11,
    ScPubRecvAssignedObjectId = 12,
    ScPubRecvReservedKey = 13,
    ScPubRecvCustomAction = 14,
    ScPubRecvSystemState = 15,
    ScPubRecvClientData = 16,
    ScPubRecvEventWeatherMode = 17,
    ScPubRecvAirportList = 18,
    ScPubRecvVorList = 19,
    ScPubRecvNdbList = 20,
    ScPubRecvWaypointList = 21,
    ScPubRecvEventMultiplayerServerStarted = 22,
    ScPubRecvEventMultiplayerClientStarted = 23,
    ScPubRecvEventMultiplayerSessionEnded = 24,
    ScPubRecvEventRaceEnd = 25,
    ScPubRecvEventRaceLap = 26,
    ScPubRecvPick = 27,
    ScPubRecvEventEx1 = 28,
    ScPubRecvFacilityData = 29,
    ScPubRecvFacilityDataEnd = 30,
    ScPubRecvFacilityMinimalList = 31,
    ScPubRecvJetwayData = 32,
    ScPubRecvControllersList = 33,
    ScPubRecvActionCallback = 34,
    ScPubRecvEnumerateInputEvents = 35,
    ScPubRecvGetInputEvent = 36,
    ScPubRecvSubscribeInputEvent = 37,
    ScPubRecvEnumerateInputEventParams = 38,
};

// Not published: the text kinds only our stand-in sends, out of the range any
// simulator uses.
static const DWORD ScStandinRecvTextShown = 0x7A000028;
static const DWORD ScStandinRecvTextRemoved = 0x7A000029;

// Published SIMCONNECT_INPUT_EVENT_TYPE values.
enum ScPublishedInputEventType : DWORD {
    ScPubInputEventNone = 0,
    ScPubInputEventDouble = 1,
    ScPubInputEventString = 2,
};

// A published kind with no program meaning reaches the dispatcher marked so,
// and is ignored there like any unknown kind.
static const DWORD ScUnmappedKindFlag = 0x80000000;
static const DWORD ScNoValue = 0xFFFFFFFF;

struct ScNumberRow {
    DWORD program;
    DWORD published[ScGenerationCount];
};

// Program kind -> published kind per generation. Kinds not listed are the
// same number on both sides.
inline const ScNumberRow ScKindTable[] = {
    {27, {ScPubRecvEventEx1, ScPubRecvEventEx1}},                                   // EVENT_EX1
    {28, {ScStandinRecvTextShown, ScStandinRecvTextShown}},                         // text shown
    {29, {ScStandinRecvTextRemoved, ScStandinRecvTextRemoved}},                     // text removed
    {34, {ScPubRecvEnumerateInputEvents, ScPubRecvEnumerateInputEvents}},
    {35, {ScPubRecvGetInputEvent, ScPubRecvGetInputEvent}},
    {36, {ScPubRecvSubscribeInputEvent, ScPubRecvSubscribeInputEvent}},
    {37, {ScPubRecvEnumerateInputEventParams, ScPubRecvEnumerateInputEventParams}},
};

// Program input event type -> published, per generation.
inline const ScNumberRow ScInputTypeTable[] = {
    {0, {ScPubInputEventDouble, ScPubInputEventDouble}},
    {1, {ScPubInputEventString, ScPubInputEventString}},
};

template <size_t N>
DWORD ScToPublished(const ScNumberRow (&table)[N], DWORD program, ScGeneration g, bool identityElse) {
    for (const ScNumberRow& r : table)
        if (r.program == program) return r.published[g];
    return identityElse ? program : ScNoValue;
}

template <size_t N>
DWORD ScToProgram(const ScNumberRow (&table)[N], DWORD published, ScGeneration g, bool identityElse) {
    for (const ScNumberRow& r : table)
        if (r.published[g] == published) return r.program;
    if (!identityElse) return ScNoValue;
    for (const ScNumberRow& r : table)   // a program number moved away: its old number means something else
        if (r.program == published) return ScUnmappedKindFlag | published;
    return published;
}

inline DWORD ScPublishedKind(DWORD programKind, ScGeneration g) {
    return ScToPublished(ScKindTable, programKind, g, true);
}
inline DWORD ScProgramKind(DWORD publishedKind, ScGeneration g) {
    return ScToProgram(ScKindTable, publishedKind, g, true);
}
inline DWORD ScPublishedInputType(DWORD programType, ScGeneration g) {
    return ScToPublished(ScInputTypeTable, programType, g, false);
}
inline DWORD ScProgramInputType(DWORD publishedType, ScGeneration g) {
    return ScToProgram(ScInputTypeTable, publishedType, g, false);
}

// The generation an OPEN reply names: application major 12 and later is 2024.
inline ScGeneration ScGenerationOf(DWORD applicationVersionMajor) {
    return applicationVersionMajor >= 12 ? ScGeneration2024 : ScGeneration2020;
}
