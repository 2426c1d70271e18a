// AI traffic: the object table of every AI aircraft the simulator reports, and
// the two TCAS tables that publish the nearest ones (airborne at 0xF000, on the
// ground at 0xE000), the client injection area 0x1F80 and the information
// requests at 0xD000. Everything here runs on the GUI thread.
#pragma once
#include <windows.h>

#include <cstdint>

constexpr uint32_t AiDataRequestBase = 0xE0000000;    // + slot, first part
constexpr uint32_t AiDataRequestBase2 = 0xF0000000;   // + slot, second part
constexpr int AiTableLimit = 4096;                    // records at most
constexpr int TcasEntries = 96;

// Adds the AI variables (definitions 0xFADEFADE and 0xDEADBEEF) to a connection.
void AddAiTrafficDefinitions(HANDLE h);
// The exception lookup: the AI object whose data request had this send id (0
// when none), and the AI variable whose definition had it (null when none).
uint32_t AiObjectOfSendId(uint32_t sendId);
const char* AiVariableOfSendId(uint32_t sendId);
// Slot of the object, added when new; -1 when the table cannot grow.
int FindOrAddAiSlot(uint32_t objectId, int32_t requestKind);
void RequestAiObjectData(uint32_t objectId, int32_t requestKind);
// 0, or 4 when the object is not in the table.
int RemoveAiObject(uint32_t objectId, bool zap, bool onGround);
// Empties the table and subscribes the object events again on that connection.
void RestartAiTraffic(HANDLE connection);
// Frees the table (at disconnection).
void FreeAiTraffic();
// A kind 8 message of definition 0xFADEFADE or 0xDEADBEEF, `size` bytes usable.
void ReceiveAiObjectData(const uint8_t* message, uint32_t size);
// Called from the regular actions; `expireInjected` every 1900 ms or more.
void AiTrafficTick(bool expireInjected);
// The regular actions' AI list step: every fourth call, while the simulator runs.
void AiListStep();
// The number of counted AI aircraft (0x025C).
uint32_t AiTrafficCount();
// One more aircraft deleted: counted for the run and for the simulator's period.
void CountAiDeletion();
// At a simulator stop: with `log`, "   Max AI traffic was %d aircraft" (with
// the period's deletions when there were any); then the period starts again
// from the aircraft counted now.
void EndAiTrafficPeriod(bool log);

// Client writes.
void InjectTcasEntry(uint32_t offset, uint32_t size);
void AiInfoRequestWrite(uint32_t offset, uint32_t size);
void TcasOptionsWrite(uint32_t offset, uint32_t size);
// True while a client's write of the TCAS headers is less than 20 s old.
bool TcasHeadersRecentlyWritten();
// Heartbeat: the 0xD000 countdown and the TCAS option restore.
void AiRequestHeartbeat();

// The 24-byte record for the nearest-AI offsets: negated id, lat, lon, alt,
// heading, ground speed, vertical speed, COM1.
void FillCompactTcasEntry(uint8_t* dest, int slot);
// Slots of the nearest airborne and ground aircraft (-1 when none) and their ranges.
void NearestAiSlots(int* air, double* airRange, int* ground, double* groundRange);

// An AI object's position and names as last received; false when not in the table.
struct AiPosition {
    double lat, lon, alt, pitch, bank, heading, airspeed;
    int onGround, kind;
    char tail[32], airline[64], flight[8], type[32];
};
bool FindAiObject(uint32_t objectId, AiPosition* out);
// The AI aircraft the traffic freeze acts on, in slot order, at most `room`:
// freezing, those in traffic state 8 (taxiing to take off) not yet slewed;
// freeing, those slewed on the ground. Returns how many.
int AiFreezeTargets(bool freeze, uint32_t* ids, int room);
// Clears the TCAS entry of that id in either table (the zapper's slot clearing).
void ClearTcasEntryOf(int32_t tcasId);
// The reserved parking point (0, 0 = none).
void SetReservedParking(float lat, float lon);

// The user aircraft's latitude and longitude from the offsets, degrees.
void UserAircraftLatLon(double* lat, double* lon);
// Nautical miles along the surface between two points (about 10800 at the antipode).
double SurfaceRangeNm(double lat1, double lon1, double lat2, double lon2);

// TCAS entry lookup: for a non-zero id the first in-use entry with that id whose
// injected flag matches or whose expiry count is 0; for 0 the first free entry.
int FindTcasEntry(int32_t tcasId, bool injected, int table);
