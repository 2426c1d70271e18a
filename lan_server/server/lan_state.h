// The server's shared state between its receive path, send cycle and window:
// the client table, the buffer pool, the server sockets and the service state.
// Only the LAN server's own files include this.
#pragma once
#include <winsock2.h>
#include <windows.h>
#include <cstdint>

#include "lan_server/block/lan_block.h"

constexpr int LanMaxClients = 256;
constexpr int LanPoolBuffers = 16;
constexpr uint32_t LanPoolBufferSize = 32552;
constexpr uint32_t LanMaxAreasPerClient = 4096;
constexpr uint32_t LanPartialMs = 500;

struct LanReadArea {
    LanReadArea* next;
    uint32_t start, request, size, force, pending;
    bool weather;           // a weather request word's area (its word may equal start)
    uint8_t* lastSent;      // size bytes each, behind the record
    uint8_t* pendingCopy;
};

struct LanClient {
    SOCKET socket;          // INVALID_SOCKET: free
    int kind;               // 0 TCP, 1 SPX, 2 UDP
    sockaddr_in peer;       // all zero for TCP
    uint8_t caps;
    bool noBroadcast;
    int number;             // 1..32, 33, 0 before the identity
    char name[32];
    uint32_t programId;
    uint32_t sendsSinceIdentity;
    uint32_t blockCounter;
    LanReadArea* areas;
    uint32_t areaCount;
    uint32_t nextArea;
    uint16_t refreshWord;
    uint8_t* rxBuffer;
    uint32_t rxFill;
    uint32_t partialTime;   // 0: no partial block kept
    bool lastWasPartial;
    bool readWaiting;       // bytes wait for a buffer (TCP)
    uint8_t alive;
    bool sendFailed;
    // A TCP block that went out in part: its rest goes first next time.
    uint8_t* txRest;
    uint32_t txRestSize;
    uint32_t lastSend, lastCompleteSend;
    bool slow, maxed;
    uint32_t blockedCount, blockedReportTime;
    uint32_t busyCount, noBufferCount;
    uint32_t frames, bytes;
    uint8_t noticeCount;
    uint32_t noticeTime;
};

extern LanClient LanClients[LanMaxClients];
extern int LanClientCount;          // high-water mark of entries in use
extern SOCKET LanTcpSocket, LanUdpSocket;
extern int LanServiceState;         // 0 not serving, 1 serving, -1 failed
extern int LanStopState;            // 2 start delay, 1 stopped by hot key, 0 normal
extern int LanStopping;             // 0, 1 sending closing notices, -1 done
extern uint16_t LanClosingWord;
extern uint32_t LanZeroReceptionTime;
extern bool LanZeroReceptionRestart;
extern uint32_t LanLastBlockTime;
extern uint32_t LanStartTick;
extern uint32_t LanBytesReceived, LanBytesSent;
extern uint32_t LanSumFails, LanCountsCorrected;
extern int LanLastServed;
extern uint32_t LanRecordsInUse;    // read areas and extra-data records
extern uint32_t LanLastCycleTime;
extern bool LanNetworkThread;       // the window runs on "LanvexLAN"
extern HWND LanGuiWindow;           // GUI-thread helper for client writes

struct LanClientStats {
    uint32_t connectTime, frames, bytes;
};
extern LanClientStats LanNumberStats[33];
extern uint32_t LanMaxFps, LanMaxBps;
extern uint64_t LanTotalFrames, LanTotalBytes;

// The buffer pool; state 254 receiving, 255 sending.
uint8_t* LanTakeBuffer(uint8_t state);
void LanReturnBuffer(uint8_t* buffer);
void LanPoolUsage(bool read, int* taken, int* returned, int* most);
void LanResetPool();

// Table and sockets.
bool LanEntryUsed(int index);
int AddClient(SOCKET socket, const sockaddr_in* address, int kind);
void RemoveClient(int index);
int CloseAllClients();
void FreeClientReadAreas(int index);
int OpenServerSocket(HWND window, int startWinsock, int kind);
void CloseServerSockets();
void ReestablishService();
void OnLanAccept(HWND window, WPARAM wParam, LPARAM lParam);
void OnLanRead(HWND window, WPARAM wParam, LPARAM lParam);
void ProcessLanBlock(HWND window, uint8_t* buffer, uint32_t length, int index);
// Partial blocks older than 500 ms are dropped and their buffers freed.
void DropStalePartials();

// Read areas and the send cycle.
void AddClientReadArea(int client, uint32_t offset, uint32_t size);
uint32_t BuildLanBlock(int client, uint8_t* block);
int SendToClient(int client, int loops, const uint8_t* record1, const uint8_t* record2);
void RunSendCycle();
// A client passed over for its interval is served when the interval is up
// (this timer of the LAN window) rather than at the next frame's kick.
constexpr UINT_PTR LanCatchUpTimer = 3;
uint32_t LanBlockLimit();
uint32_t LanAreaLimit();
uint32_t LanClientInterval(int client);

// The weather requests of clients, run on the GUI thread whatever thread the
// server runs on.
int LanWeatherRead(uint32_t code, uint32_t size, void* data, int lengthFlag);
int LanWeatherWrite(uint32_t code, uint32_t size, const void* data);

// Window side.
void LanRefreshTitle();
void LanRemoveClientLogged(int index, const char* text);
