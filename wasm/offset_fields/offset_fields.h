// Offset fields bound to L:vars and input events: the "[type]offset" text of a
// binding line, and doubles moved in and out of a field by its size code
// (SB 1, UB -1, SW 2, UW -2, SD 4, UD -4, F 16, none 8).
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

// One binding line "name = [type]offset ; comment", split. The name keeps its
// prefix ("L:", "I:"): the caller drops what its kind allows.
struct OffsetBinding {
    char name[200];
    char offsetText[200];   // as written, for the log lines
    int32_t sizeCode;
    uint32_t offset;
};

// value: the setting's value (cut at ';' here). 0: empty or comment only;
// -1: malformed (no '=' or shorter than 2 characters); 1: filled.
int SplitOffsetBinding(const char* value, OffsetBinding* out);

// Reads keys "0".."keys-1" of the section (values up to 199 characters) and
// hands each binding line to take; a malformed one is logged as "**** Illegal
// <kind> offset found in section ..." and skipped.
void ReadOffsetBindings(const char* section, const char* path, int keys, const char* kind,
                        const std::function<void(const OffsetBinding&)>& take);

// Bytes of the field and where it lies: 2-, 4- and 8-byte fields are aligned
// down to a multiple of their size, so a field never passes 0xFFFF.
uint32_t FieldSize(int32_t sizeCode);
uint32_t FieldStart(uint32_t offset, int32_t sizeCode);

// Doubles made whole numbers: NaN gives 0, values beyond the range give its
// nearest end; otherwise truncation toward zero.
int32_t WholeNumber32(double v);
int64_t WholeNumber64(double v);

// The double stored into the field by the size code (whole-number fields keep
// their low bits), and the field read back as a double (signed by the code).
void StoreFieldFromDouble(uint8_t* image, uint32_t offset, int32_t sizeCode, double v);
double ReadFieldAsDouble(const uint8_t* image, uint32_t offset, int32_t sizeCode);
// The same at exactly the given place (the caller keeps it inside the area).
void StoreFieldAt(uint8_t* image, uint32_t at, int32_t sizeCode, double v);
double ReadFieldAt(const uint8_t* image, uint32_t at, int32_t sizeCode);
// True when the field differs between the two images (a NaN double always does).
bool FieldChanged(const uint8_t* written, const uint8_t* current, uint32_t offset, int32_t sizeCode);
