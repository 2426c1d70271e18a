// The simulator's numbering of received message kinds and input event value
// types, as the shipped client header declares them and simulators of both
// generations (2020 and 2024) send them. The program's dispatcher uses the
// same numbers for every kind it shares with the simulator (1 to 27, 34 to 37)
// and for both input event types, so those pass the seam unchanged.
//
// The one difference: the program's text kinds 28 and 29 (a text or menu shown
// or removed) are the simulator's facility data kinds. No simulator sends the
// program's texts, so they travel between our layer and the stand-in outside
// the simulator's range; a simulator's own 28 or 29 (never requested) reaches
// the dispatcher marked, and is ignored there like 30 to 33 and 38 and up.
#pragma once
#include <windows.h>

// SIMCONNECT_RECV_ID values as the simulator sends them.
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
    ScPubRecvEventEx1 = 27,
    ScPubRecvFacilityData = 28,
    ScPubRecvFacilityDataEnd = 29,
    ScPubRecvFacilityMinimalList = 30,
    ScPubRecvJetwayData = 31,
    ScPubRecvControllersList = 32,
    ScPubRecvActionCallback = 33,
    ScPubRecvEnumerateInputEvents = 34,
    ScPubRecvGetInputEvent = 35,
    ScPubRecvSubscribeInputEvent = 36,
    ScPubRecvEnumerateInputEventParams = 37,
};

// SIMCONNECT_INPUT_EVENT_TYPE values as the simulator sends them (also in
// the descriptors of an input event list).
enum ScPublishedInputEventType : DWORD {
    ScPubInputEventDouble = 0,
    ScPubInputEventString = 1,
};

// The program's text kinds on the wire between our layer and the stand-in,
// out of the range any simulator uses.
static const DWORD ScStandinRecvTextShown = 0x7A000028;
static const DWORD ScStandinRecvTextRemoved = 0x7A000029;

// A simulator kind the program numbers differently reaches the dispatcher
// with this bit set, which puts it outside every kind the dispatcher handles.
static const DWORD ScUnmappedKindFlag = 0x80000000;

struct ScKindRow {
    DWORD program;
    DWORD wire;
};

// Program kind -> kind on the wire. Kinds not listed are the same number on
// both sides.
inline const ScKindRow ScKindTable[] = {
    {28, ScStandinRecvTextShown},     // text or menu shown
    {29, ScStandinRecvTextRemoved},   // text or menu removed
};

// The kind a sender puts on the wire for a program kind.
inline DWORD ScPublishedKind(DWORD programKind) {
    for (const ScKindRow& r : ScKindTable)
        if (r.program == programKind) return r.wire;
    return programKind;
}

// The kind the program's dispatcher sees for a kind received from the wire.
inline DWORD ScProgramKind(DWORD wireKind) {
    for (const ScKindRow& r : ScKindTable)
        if (r.wire == wireKind) return r.program;
    for (const ScKindRow& r : ScKindTable)   // the simulator's own meaning of a program number
        if (r.program == wireKind) return ScUnmappedKindFlag | wireKind;
    return wireKind;
}
