// A device record linked into DeviceList without its threads, so that rings
// and notifications can be stepped by hand.
#pragma once
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "core/memory.h"
#include "devices/records/device_records.h"

inline DeviceRecord* IdleDeviceRecord(HANDLE port, const char* name, uint8_t hidState = 0,
                                      uint16_t inputReport = 0, uint16_t outputReport = 0) {
    auto* r = static_cast<DeviceRecord*>(MyAllocMem(sizeof(DeviceRecord)));
    memset(r, 0, sizeof *r);
    r->owner = reinterpret_cast<lua_State*>(1);
    r->handle = port;
    r->readHandle = port;
    r->writeSend = r->writeRing;
    r->writeFill = r->writeRing;
    r->writeEnd = r->writeRing + DeviceRingSize;
    r->writeChunk = 512;
    r->hidState = hidState;
    r->inputReportLength = inputReport;
    r->outputReportLength = outputReport;
    snprintf(r->name, sizeof r->name, "%s", name);
    InitializeCriticalSection(&r->lock);
    InitDeviceListLock();
    EnterCriticalSection(&DeviceListLock);
    r->next = DeviceList;
    DeviceList = r;
    LeaveCriticalSection(&DeviceListLock);
    return r;
}
