#include "offsets/simtext/sim_menu.h"

#include "controls/assignments.h"
#include "core/log.h"
#include "offsets/ipc/ipc_services.h"
#include "offsets/ipc/offset_images.h"
#include "options_ui/axes/axes_sheet.h"

int dwMenuEvent;

int MenuAnswerCode(uint32_t result) {
    if (result <= 8) return int(result) + 1;   // items 1 to 9
    if (result == 9) return 0;                 // item 10
    if (result == 0x10000 || result == 0x10001) return -1;   // displayed, queued
    if (result == 0x10002) return 0xFF;        // removed
    if (result == 0x10003) return 0xFE;        // replaced
    return 0xFC;                               // timed out, or anything else
}

void OnSimMenuAnswer(uint32_t result) {
    int code = MenuAnswerCode(result);
    if (code < 0) return;
    PokeOffset<uint8_t>(0x5101, uint8_t(code));
    PokeOffset<uint8_t>(0x5100, 0);
    SignalMenuAnswer(uint8_t(code));
}

void OnSimMenuEvent(uint32_t event) {
    bool scanning = CalibrationPageBusy();
    if (LogOn(19))
        LogF("### MENU: EV_MENU [%u] received: dwMenuEvent=%d, fInScanJoy=%d, fInOptions=%d", unsigned(event),
             dwMenuEvent, scanning ? 1 : 0, fInOptions);
    if (scanning || fInOptions || dwMenuEvent) return;
    fInOptions = 1;
    dwMenuEvent = int(event);
    InitAxisScanning(1, "ShowOurOptions");
    ShowAxesOptionsSheet();   // copies, shows and saves the axes sheet; lowers fInOptions
    fInOptions = 0;
    dwMenuEvent = 0;
}
