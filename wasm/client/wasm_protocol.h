// The wire protocol of the in-simulator WASM module: client events, fixed
// client data areas, the configuration area and its limits. Shared by the
// client and the simulator stand-in that plays the module.
#pragma once
#include <cstdint>

constexpr const char* WapiClientName = "TAVRIX-WASM-IF";
constexpr const char* WapiClientVersion = "1.0.4";
constexpr const char* WapiModuleVersion = "1.0.7";

// Client events, numbered as mapped.
enum WapiEvent : uint32_t { WapiEventSetLvar = 1, WapiEventSetHvar = 2, WapiEventUpdateCdas = 3,
                            WapiEventListLvars = 4, WapiEventReload = 5, WapiEventSetLvarSigned = 6 };
struct WapiEventName { uint32_t id; const char* name; };
constexpr WapiEventName WapiEvents[] = {
    {WapiEventSetLvar, "TAVRIX.SetLvar"},         {WapiEventSetHvar, "TAVRIX.SetHvar"},
    {WapiEventUpdateCdas, "TAVRIX.UpdateCDAs"},   {WapiEventListLvars, "TAVRIX.ListLvars"},
    {WapiEventReload, "TAVRIX.Reload"},           {WapiEventSetLvarSigned, "TAVRIX.SetLvarS"},
};

// Fixed areas: number, name, definition number, size.
constexpr uint32_t WapiConfigArea = 1, WapiSetLvarArea = 2, WapiCalcCodeArea = 3, WapiFirstFreeArea = 4;
constexpr const char* WapiConfigName = "TAVRIX_config";
constexpr const char* WapiSetLvarName = "TAVRIX_SetLvar";
constexpr const char* WapiCalcCodeName = "TAVRIX_CalcCode";
constexpr uint32_t WapiConfigSize = 6056, WapiSetLvarSize = 12, WapiCalcCodeSize = 1024;

// Configuration area layout.
constexpr uint32_t WapiConfigEntries = 84;
constexpr uint32_t WapiVersionOffset = 0, WapiNamesOffset = 8, WapiNameSize = 64;
constexpr uint32_t WapiSizesOffset = 5384, WapiTypesOffset = 5720;
enum WapiAreaType { WapiLvarNames = 0, WapiHvarNames = 1, WapiLvarValues = 2 };

// Name and value areas.
constexpr uint32_t WapiNameRecordSize = 56;
constexpr uint32_t WapiMaxAreaSize = 8192;
constexpr uint32_t WapiValuesPerArea = 1024;
constexpr int WapiMaxLvarAreas = 70, WapiMaxHvarAreas = 4, WapiMaxValueAreas = 10;

// Request numbers.
constexpr uint32_t WapiConfigRequest = 9, WapiFirstValueRequest = 10, WapiFirstLvarRequest = 30,
                   WapiFirstHvarRequest = 100;

// A client data message: the request, object and definition numbers, then
// flags, entry number, out of, definition count; the data from byte 40.
constexpr uint32_t WapiClientDataHeader = 40;
