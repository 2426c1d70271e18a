// The VRInsight panel types: identity codes, names, the virtual joystick
// buttons their commands become, and each type's ordered command list.
#pragma once
#include <cstdint>

constexpr int VriTypeCount = 15;   // types 1-14; 0 unknown
constexpr int VriMaxCommands = 106;

struct VriTypeInfo {
    const char* name;
    int firstJoystick;
    int firstBit;
    int commandCount;
    const char* const* commands;   // commandCount entries, each up to 8 characters
};

// Type 1-14 (0 and anything else: null).
const VriTypeInfo* VriType(int type);
// The type of an identity code ("FMER", "MCP2B", ...): 0 for none, also for
// an empty code and a code that is not the start of one in the identity text.
int VriTypeOfCode(const char* code);
