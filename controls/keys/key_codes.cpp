#include "controls/keys/key_codes.h"

#include <cstdio>
#include <cstring>

// In the order the sender presses them.
const ModifierRow ModifierRows[9] = {
    {KeyLeftShift, 1, 4, 160, 4, " (LShift)"},   {KeyRightShift, 32, 128, 161, 4, " (RShift)"},
    {KeyLeftCtrl, 2, 2, 162, 2, " (LControl)"},  {KeyRightCtrl, 128, 64, 163, 2, " (RControl)"},
    {KeyLeftAlt, 16, 1, 164, 1, " (LAlt)"},      {KeyRightAlt, 256, 16, 165, 1, " (RAlt)"},
    {KeyTab, 4, 8, 9, 8, " (Tab)"},              {KeyApps, 64, 32, 93, 8, " (Menu)"},
    {KeyLeftWin, 0, 0, 91, 16, " (LWin)"},
};

uint32_t ShiftNumberToKeyBits(uint32_t shift) {
    uint32_t bits = 0;
    for (const auto& m : ModifierRows)
        if (m.shiftNumber && (shift & m.shiftNumber)) bits |= m.keyCode;
    if (shift & 512) bits |= KeyRightCtrl;
    if (shift & 1024) bits |= KeyRightShift;
    return bits;
}

uint32_t KeyBitsToShiftNumber(uint32_t keyCode) {
    uint32_t shift = 8;
    for (const auto& m : ModifierRows)
        if (keyCode & m.keyCode) shift |= m.shiftNumber;
    return shift;
}

uint8_t KeyBitsToCompact(uint32_t keyCode) {
    uint8_t compact = 0;
    for (const auto& m : ModifierRows)
        if (keyCode & m.keyCode) compact |= m.compact;
    return compact;
}

uint32_t CompactToKeyBits(uint8_t compact) {
    uint32_t bits = 0;
    for (const auto& m : ModifierRows)
        if (m.compact & compact) bits |= m.keyCode;
    return bits;
}

uint32_t CompactToShiftNumber(uint8_t compact) { return KeyBitsToShiftNumber(CompactToKeyBits(compact)); }

const ModifierRow* ModifierForKey(uint32_t vk) {
    for (const auto& m : ModifierRows)
        if (m.vk == vk) return &m;
    return nullptr;
}

bool KeyIsExtended(uint32_t vk) {
    // PgUp to Del, the right-hand Ctrl and Alt, the Windows and Apps keys,
    // Num/, NumLock and the numeric-pad Enter (135) carry the E0 prefix.
    static const uint8_t Extended[] = {91, 92, 93, 111, 135, 144, 163, 165};
    if (vk >= 33 && vk <= 46) return true;
    for (uint8_t e : Extended)
        if (e == vk) return true;
    return false;
}

namespace {

struct KeyNameRow {
    uint8_t vk;
    const char* name;
};

const KeyNameRow KeyNames[] = {
    {8, "Bspc"},     {12, "Clr"},      {13, "Rtn"},      {19, "Paus"},     {20, "Capl"},     {27, "Esc"},
    {32, "Space"},   {33, "PgUp"},     {34, "PgDn"},     {35, "End"},      {36, "Home"},     {37, "Left"},
    {38, "Up"},      {39, "Right"},    {40, "Down"},     {44, "Prnt"},     {45, "Ins"},      {46, "Del"},
    {96, "Num0"},    {97, "Num1"},     {98, "Num2"},     {99, "Num3"},     {100, "Num4"},    {101, "Num5"},
    {102, "Num6"},   {103, "Num7"},    {104, "Num8"},    {105, "Num9"},    {106, "Num*"},    {107, "Num+"},
    {109, "Num-"},   {110, "Num."},    {111, "Num/"},    {135, "Enter"},   {144, "NumL"},    {145, "ScrL"},
    {186, ";:key"},  {187, "=+key"},   {188, ",<key"},   {189, "-_key"},   {190, ".>key"},   {191, "/?key"},
    {192, "@key"},   {219, "[{key"},   {220, "\\|key"},  {221, "]}key"},   {222, "#~key"},   {223, "`\xACkey"},
    {225, "AX key"}, {226, "<>key"},   {227, "Help"},    {228, "00 key"},
};

}  // namespace

const char* KeyName(uint32_t vk) {
    static char single[2];
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) {
        single[0] = static_cast<char>(vk);
        return single;
    }
    static char function[4];
    if (vk >= 112 && vk <= 134) {
        snprintf(function, sizeof function, "F%u", vk - 111);
        return function;
    }
    for (const auto& k : KeyNames)
        if (k.vk == vk) return k.name;
    return "";
}

const char* KeyCodeName(uint32_t keyCode) {
    static const struct {
        uint32_t bit;
        const char* text;
    } Prefixes[] = {{KeyLeftAlt, "lalt+"}, {KeyLeftCtrl, "lctl+"}, {KeyRightCtrl, "rctl+"},
                    {KeyLeftShift, "lshift+"}, {KeyRightShift, "rshift+"}, {KeyTab, "tab+"},
                    {KeyRightAlt, "ralt+"}, {KeyLeftWin, "win+"}, {KeyApps, "mnu+"}};
    static char text[96];
    text[0] = 0;
    for (const auto& p : Prefixes)
        if (keyCode & p.bit) strcat(text, p.text);
    strcat(text, KeyName(keyCode & 0xFFFF));
    return text;
}
