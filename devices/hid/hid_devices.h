// USB HID devices that plug-ins open by ids or by maker and product text:
// device records with two handles on the interface path, report sizes and a
// value layout from the HID class driver, report decoding, and the removal
// and arrival of devices.
#pragma once
#include <windows.h>
#include <cstdint>

#include "devices/records/device_records.h"

struct lua_State;

DeviceRecord* OpenHidComms(uint16_t vendorId, uint16_t productId, uint32_t index, lua_State* owner,
                           const char* manufacturer, const char* product, uint32_t reportId);
// With a null record every HID device is tried (and logged with HID logging).
int EnumerateHidDevices(DeviceRecord* record, uint32_t index = 0);
int OpenHidDevicePath(const char* path, DeviceRecord* record, uint32_t* remaining);
int ReadHidCaps(DeviceRecord* record);
void ReadHidDeviceStrings(DeviceRecord* record, bool log);
// mode 0: one value of `usage` into result[0] (or an array into result[0..15]),
// else the pressed buttons as bits. The caller's report (reportLength bytes)
// is padded to the device's input report length. Returns 16, 8, or 0 for an
// unknown record or one without a HID layout.
int DecodeHidReport(DeviceRecord* record, int mode, uint8_t usage, const uint8_t* report, uint32_t reportLength,
                    int reportType, uint32_t result[16]);
// Unpacks a value array of `slot`'s layout, least significant bit first.
void UnpackHidValues(const uint8_t* bytes, uint32_t byteCount, const HidValueSlot& slot, uint32_t result[16]);
// The bytes of a value array taken from the report itself (after the report
// id), at the slot's byte and bit position; false when they lie outside it.
bool HidArrayFromReport(const uint8_t* report, uint32_t reportLength, const HidValueSlot& slot, uint8_t* out,
                        uint32_t bytes);
// WM_DEVICECHANGE of the internal window.
void OnDeviceChange(WPARAM event, LPARAM header);
// The slot of a usage (-1 none): 0x30-0x39 give 0-9, 0xBA-0xBF 10-15.
int HidSlotOfUsage(uint16_t usage);
