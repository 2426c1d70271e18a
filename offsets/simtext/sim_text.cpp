#include "offsets/simtext/sim_text.h"

#include <windows.h>

#include <cstdio>
#include <initializer_list>
#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "lan_server/broadcast/lan_display.h"
#include "offsets/ipc/ipc_services.h"
#include "offsets/ipc/ipc_windows.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/simlink/sim_connection.h"

bool SimTextsEnabled = true;
bool SimMessagePending;
SimTextRecordData SimTextRecord;

namespace {

constexpr uint32_t SingleLineEvent = 0xFADE7878, MultiLineEvent = 0xFADE9898, MenuEvent = 0xFADE1818;
constexpr int32_t UntilReplaced = 0x7FFFFFFF;
constexpr uint32_t PrintWhite = 0x101, PrintRed = 0x102;

char TextBuffer[1024];   // the last text sent, folded
bool TextShown;
bool Suppressed;

bool HasPrintable(const char* text) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++)
        if (*p > ' ') return true;
    return false;
}

// CR LF and a lone CR become LF; at most `limit` characters.
size_t FoldLines(const char* text, char* out, size_t limit) {
    size_t n = 0;
    for (size_t i = 0; text[i] && n < limit; i++) {
        char c = text[i];
        if (c == '\r') {
            if (text[i + 1] == '\n') continue;
            c = '\n';
        }
        out[n++] = c;
    }
    out[n] = 0;
    return n;
}

char* MessageArea(int source, uint8_t* image) {
    return reinterpret_cast<char*>(image + (source == 1 ? 0x8400 : 0x3380));
}

// The area holds 128 bytes; a client's text may fill it without a terminator.
void CutMessageArea(int source) {
    MessageArea(source, OffsetReadImage)[127] = 0;
    MessageArea(source, OffsetWriteImage)[127] = 0;
}

void WriteBackArea(int source, const char* folded) {
    for (uint8_t* image : {OffsetReadImage, OffsetWriteImage}) {
        char* area = MessageArea(source, image);
        snprintf(area, 128, "%.127s", folded);
    }
}

uint32_t TextType(int32_t ticks, int white) {
    if (ticks >= 0) return white ? PrintWhite : PrintRed;
    uint8_t colour = OffsetWriteImage[0x3303];
    if (colour >= 1 && colour <= 8) return colour - 1u;
    return white ? SIMCONNECT_TEXT_TYPE_SCROLL_WHITE : SIMCONNECT_TEXT_TYPE_SCROLL_RED;
}

bool ReadyToFly() { return PeekOffset<uint8_t>(0x3364) == 0; }

void SendEmpty(uint32_t type, uint32_t event) {
    char empty = 0;
    SendSimConnectText(type, 0.0f, event, 1, &empty);
}

void BroadcastGeneralClear(uint32_t type) {
    SimTextRecordData clear{};
    clear.type = type;
    if (LogOn(9) || LogOn(47)) WriteLogLine("***DISP*** Text/menu general clear broadcast");
    BroadcastDisplayText(&clear, 0, 0);
}

const char* TypeName(uint32_t type) {
    return type < 256 ? "Scroll" : type < 512 ? "Static" : type == 512 ? "Menu" : "";
}

void PostShowMessage(int32_t display, int source) {
    if (InternalWindowHandle)
        PostMessageA(InternalWindowHandle, WM_SHOWMESSAGE, static_cast<WPARAM>(static_cast<uint32_t>(display)), source);
}

}  // namespace

bool SendSimConnectText(uint32_t type, float duration, uint32_t event, uint32_t size, const void* data) {
    if (event == SingleLineEvent || event == MultiLineEvent)
        TextShown = size > 1 && data && static_cast<const char*>(data)[0] != 0;
    SimSendLock lock;
    if (!SimConnectHandle) return false;
    return SUCCEEDED(SimConnect_Text(SimConnectHandle, type, duration, event, size, const_cast<void*>(data)));
}

bool SimTextShown() { return TextShown; }

bool SendPromptText(uint32_t type, uint32_t size, const void* data) {
    SimSendLock lock;
    if (!SimConnectHandle) return false;
    return SUCCEEDED(SimConnect_Text(SimConnectHandle, type, 0.0f, MultiLineEvent, size, const_cast<void*>(data)));
}

float SimTextSeconds(int32_t ticks) {
    if (ticks == UntilReplaced) return 0.0f;
    int64_t t = ticks < 0 ? -int64_t(ticks) - 1 : ticks;
    // Rounded to the nearest second: 5 s is 90 ticks, which is 4.95 s.
    return float((t * 55 + 500) / 1000);
}

int32_t DisplayWordTicks(int32_t display, int* white) {
    int64_t magnitude = display < 0 ? -int64_t(display) : display;
    if (magnitude & 0x4000) {
        *white = 1;
        magnitude &= ~int64_t(0x4000);
    } else {
        *white = PeekOffset<uint16_t>(0x3302) & 1;
    }
    int64_t seconds = display < 0 ? -magnitude : magnitude;
    if (seconds == 0) return UntilReplaced;
    if (seconds == -1) return -10909;
    int64_t ticks = seconds * 1000 / 55;
    if (ticks > UntilReplaced - 1) ticks = UntilReplaced - 1;
    if (ticks < -UntilReplaced) ticks = -UntilReplaced;
    return int32_t(ticks);
}

void ShowMessageText(const char* text, uint32_t display, int source) {
    int white = 0;
    int32_t ticks = DisplayWordTicks(static_cast<int32_t>(display), &white);
    if (source == 0 || source == 1) {
        CutMessageArea(source);
        if (!text) text = MessageArea(source, OffsetReadImage);
    }
    if (!text) return;
    if (!HasPrintable(text)) ticks = 19;
    bool prompt = KeyInputOwnerNow() != 0;
    if (source == 0 && !strchr(text, '\r') && !strchr(text, '\n')) {
        if (!prompt) ShowSimText(text, ticks, white, 1, false);
        return;
    }
    static char folded[8192];
    FoldLines(text, folded, sizeof folded - 1);
    if (source == 0 || source == 1) WriteBackArea(source, folded);
    if (ReadyToFly() && !prompt) ShowSimText(folded, ticks, white, 1, true);
}

void ShowSimText(const char* text, int32_t ticks, int white, int show, bool multiLine) {
    bool clear = false;
    if (text && !Suppressed && show && (show > 0 || ReadyToFly())) {
        FoldPromptText(text, TextBuffer);
    } else {
        if (text) return;   // suppressed or not wanted: dropped
        TextBuffer[0] = 0;
        multiLine = true;
        clear = true;
    }
    uint32_t length = static_cast<uint32_t>(strlen(TextBuffer));
    SendSimConnectText(TextType(ticks, white), SimTextSeconds(ticks), multiLine ? MultiLineEvent : SingleLineEvent,
                       length + 1, TextBuffer);
    if (clear) ClearDisplayBroadcast(4);
}

void ClearSimDisplays(int suppress) {
    if (TextShown && KeyInputOwnerNow() == 0) {
        if (!suppress) {
            SendEmpty(PrintRed, SingleLineEvent);
            SendEmpty(PrintRed, MultiLineEvent);
        }
        SendEmpty(PrintRed, MultiLineEvent);
        ClearDisplayBroadcast(4);
        if (DisplayKindShown(4)) BroadcastGeneralClear(768);
        if (DisplayKindShown(1)) BroadcastGeneralClear(1);
    }
    if (suppress) Suppressed = true;
}

void ClearSimText() {
    TextBuffer[0] = 0;
    SendEmpty(PrintRed, MultiLineEvent);
    ClearDisplayBroadcast(4);
}

void ReleaseSimTextSuppression() { Suppressed = false; }
bool SimTextSuppressed() { return Suppressed; }

void OnSimTextEvent(const uint8_t* r, uint32_t size) {
    if (size < 20) return;
    uint32_t type, source, flags, length;
    float duration;
    memcpy(&type, r, 4);
    memcpy(&source, r + 4, 4);
    memcpy(&duration, r + 8, 4);
    memcpy(&flags, r + 12, 4);
    memcpy(&length, r + 16, 4);
    // The text is what the message holds, whatever its length field claims.
    uint32_t present = size - 20;
    uint32_t n = present < sizeof SimTextRecord.text - 1 ? present : sizeof SimTextRecord.text - 1;
    const char* text = reinterpret_cast<const char*>(r + 20);
    if (LogOn(47)) {
        LogF("### TEXT: %u (%s) From %s, Duration %.2f, Flags %08X, Len=%u", unsigned(type), TypeName(type),
             source == 1 ? "SimC" : "App", double(duration), unsigned(flags), unsigned(length));
        char line[4100];
        if (type != 512) {
            snprintf(line, sizeof line, "\r%.*s", int(strnlen(text, n)), text);
            WriteLogLine(line);
        } else {
            for (uint32_t at = 0; at < n && text[at];) {
                size_t len = strnlen(text + at, n - at);
                snprintf(line, sizeof line, "     %.*s", int(len), text + at);
                WriteLogLine(line);
                at += uint32_t(len) + 1;
            }
        }
    }
    SimTextRecord.type = type;
    SimTextRecord.duration = duration;
    SimTextRecord.flags = 0;
    SimTextRecord.length = length;
    memset(SimTextRecord.text, 0, sizeof SimTextRecord.text);
    memcpy(SimTextRecord.text, text, n);
    BroadcastDisplayText(&SimTextRecord, 0, 0);
}

void MessageWordWrite(uint32_t, uint32_t) {
    if (SimTextsEnabled) PostShowMessage(PeekWriteImage<int16_t>(0x32FA), 0);
}

void SecondMessageWordWrite(uint32_t, uint32_t) {
    if (!SimTextsEnabled) return;
    SimMessagePending = true;
    PostShowMessage(PeekWriteImage<int16_t>(0x8480), 1);
}

void SimMenuWrite(uint32_t, uint32_t) {
    SendSimConnectText(SIMCONNECT_TEXT_TYPE_MENU, 0.0f, MenuEvent, 256, OffsetWriteImage + 0x5100);
}
