// Open serial ports and HID devices: one record each in DeviceList, with a
// write ring drained by a writer thread, a read ring filled by a reader thread
// and a ring through which a plug-in shares a VRInsight port. A record pointer
// is the device's identity; every operation first finds it in the list, so a
// stale pointer is harmless.
#pragma once
#include <windows.h>
#include <cstdint>

constexpr int DeviceRingSize = 1024;

struct HidValueSlot {
    uint16_t bitSize, reportCount;
    int32_t logicalMinimum, logicalMaximum;
    int32_t dataIndex, bytePosition, bitPosition;
};

struct DeviceRecord {
    DeviceRecord* next;
    char name[260];
    volatile uint32_t shared;
    void* owner;                      // the opening plug-in's Lua state; null for a VRInsight port
    CRITICAL_SECTION lock;
    HANDLE readThread, writeThread;
    HANDLE handle;
    volatile LONG stop;               // -1 allocated, 0 running, 1 stop requested
    volatile uint32_t readRunning, writeRunning;
    uint8_t* volatile writeSend;
    uint8_t* volatile writeFill;
    uint32_t writeChunk;
    uint8_t writeRing[DeviceRingSize];
    uint8_t* writeEnd;
    volatile int32_t readCount;
    int32_t readFill, readTake;
    uint8_t readRing[DeviceRingSize];
    volatile int32_t sharedCount;
    int32_t sharedFill, sharedTake;
    uint8_t sharedRing[DeviceRingSize];
    COMSTAT commStatus;
    HANDLE readHandle;
    char manufacturer[128], product[128], serialNumber[128];
    uint16_t inputReportLength, featureReportLength, outputReportLength;
    uint32_t reportId;
    uint16_t vendorId, productId, version;
    uint32_t lastReadError, lastWriteError;
    void* preparsedData;
    HidValueSlot slots[16];
    uint32_t buttonCount;
    volatile uint8_t hidState;        // 0 serial, 1 open, 2 removed, 3 arrived again
    volatile LONG users;              // callers inside an operation; the close waits for them
};

// Sources of queued bytes (for the log only).
enum DeviceWriteSource { WriteFromPlugin = 0, WriteFromStartup = 1, WriteFromDevice = 2, WriteFromVriDriver = 3 };

extern DeviceRecord* DeviceList;
extern CRITICAL_SECTION DeviceListLock;

void InitDeviceListLock();
// Holds DeviceListLock when it exists (false: nothing to hold), so that a
// thread is never ended inside a device close.
bool LockDeviceList();
void UnlockDeviceList();
DeviceRecord* OpenComPort(const char* port, int32_t baud, uint32_t handshake, void* owner);
DeviceRecord* FindDevice(DeviceRecord* record);
// FindDevice that also keeps the record alive until ReleaseDevice.
DeviceRecord* AcquireDevice(DeviceRecord* record);
void ReleaseDevice(DeviceRecord* record);
int CloseDevice(DeviceRecord* record, bool closeUnowned, bool listLockHeld);
struct lua_State;
void CloseThreadDevices(lua_State* owner);
// Closes every record (the program's stop); true when there was one.
bool CloseAllDevices();
uint32_t QueueDeviceWrite(DeviceRecord* record, const void* data, uint32_t length, int source);
int ReadDeviceRing(DeviceRecord* record, void* buffer, int32_t minimum, int32_t maximum, uint16_t terminator,
                   bool mainRing);
// The plug-in handle number of a record (0 none): the first handle-table
// entry holding it as a device.
uint32_t DeviceHandleNumber(DeviceRecord* record);
void QueueSharedPortMessage(DeviceRecord* record, const uint8_t message[8]);
// Puts a new record at the head of the list and starts its two threads
// (shared by the serial and HID opens).
void StartDeviceThreads(DeviceRecord* record, bool hid);

DWORD WINAPI DeviceReadThread(void* record);
DWORD WINAPI DeviceWriteThread(void* record);
int ComRead(DeviceRecord* record, void* buffer, uint32_t length);
void ComWrite(DeviceRecord* record);
