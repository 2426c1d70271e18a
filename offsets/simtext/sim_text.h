// Texts and menus shown in the simulator's own message window: the message
// areas at 0x3380 and 0x8400, plug-in display texts, clears, and the record of
// the last text or menu the simulator reported as shown.
#pragma once
#include <cstdint>

// The message-display switch (on at start): while off, client texts are not shown.
extern bool SimTextsEnabled;
// Set when a client wrote the display word of the second message area (0x8480).
extern bool SimMessagePending;

// The last text or menu the simulator reported as shown, as the display
// broadcast copies it: u32 type, f32 seconds, u32 flags (0), u32 length, text.
struct SimTextRecordData {
    uint32_t type;
    float duration;
    uint32_t flags;
    uint32_t length;
    char text[4096];
};
extern SimTextRecordData SimTextRecord;

// Sends one SimConnect_Text on the main connection; false when it failed or
// there is no connection. Texts (not menus) set or clear the text-shown flag.
bool SendSimConnectText(uint32_t type, float duration, uint32_t event, uint32_t size, const void* data);
bool SimTextShown();
// A keyboard prompt on the multi-line event. A prompt is not a client text:
// the text-shown flag stays as it is, so that the prompt can be taken away and
// the next one shown.
bool SendPromptText(uint32_t type, uint32_t size, const void* data);

// source 0: the area at 0x3380 (null text: its text), 1: the area at 0x8400,
// 2: a plug-in display text. display: the client's display word.
void ShowMessageText(const char* text, uint32_t display, int source);
// Sends one text; ticks are 55 ms ticks (negative: scrolling, 0x7FFFFFFF: until
// replaced); a null text clears. show < 0 shows only while ready to fly.
void ShowSimText(const char* text, int32_t ticks, int white, int show, bool multiLine);
// Removes the texts this program showed; suppress also drops texts until the
// heartbeat releases the suppression.
void ClearSimDisplays(int suppress);
void ClearSimText();
void ReleaseSimTextSuppression();
// True while texts are dropped (the hold the offsets monitor also keeps to).
bool SimTextSuppressed();
// Whole seconds the simulator is given for a display time in ticks (rounded).
float SimTextSeconds(int32_t ticks);
// Display word -> ticks and the white choice, as ShowMessageText reads it.
int32_t DisplayWordTicks(int32_t display, int* white);

// Kind 28: the record from byte 20 of the message, `size` bytes of it readable.
void OnSimTextEvent(const uint8_t* record, uint32_t size);

// Special-offset rows: the display words 0x32FA and 0x8480, the menu at 0x5100.
void MessageWordWrite(uint32_t offset, uint32_t size);
void SecondMessageWordWrite(uint32_t offset, uint32_t size);
void SimMenuWrite(uint32_t offset, uint32_t size);
