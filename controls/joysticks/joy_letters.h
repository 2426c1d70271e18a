// [JoyNames]: the numbers, names and identifiers the joystick scan settled, and
// the letters A-Z the user ties to controllers so that assignment lines follow
// a controller to whatever number it gets.
#pragma once
#include <cstdint>

extern uint8_t JoystickLetterOf[16];    // letter of joystick N, 0 none
extern uint8_t LetterJoystick[26];      // joystick + 1 of a letter, 0 none
extern uint8_t LetterUsed[26];

// The joystick part of an assignment line: a number or a letter; -1 when it
// names none. letterFound, when given, is set to 1 for a number that has a letter.
int ParseJoystickId(const char* text, int allowLarge, int* letterFound);
// The text of a joystick in assignment lines: its letter when it has one.
void JoystickIdText(int joystick, char* text, int size);

void ImportUserDevices();
void MakeJoyNamesSection();
