#include "controls/buttons/button_scan.h"

#include <cstdio>
#include <initializer_list>
#include <cstring>

#include "controls/buttons/button_table.h"
#include "controls/buttons/device_buttons.h"
#include "controls/joysticks/joy_letters.h"
#include "controls/joysticks/joy_poll.h"
#include "controls/keys/key_send.h"
#include "core/log.h"
#include "core/memory.h"
#include "core/threads.h"
#include "core/timers/ticks.h"
#include "lua_host/events/event_nodes.h"
#include "offsets/ipc/ipc_services.h"
#include "offsets/ipc/ipc_windows.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/simlink/sim_connection.h"
#include "wasm/input_events.h"

JoystickStateRecord JoystickStateList;
uint8_t ButtonScanJoysticks[16];

namespace {

uint8_t RepeatCounter[ButtonTableSize];
uint32_t LastRepeatTick;
uint32_t RawPrevious[16];   // the previous poll, for EliminateTransients
uint8_t RawPreviousHat[16];
uint8_t SlotResultSet;

HANDLE ButtonThread;
volatile LONG ButtonThreadRun;
volatile LONG ButtonThreadInLoop;   // cleared by the thread once past its loop
uint32_t InitialButtonTick;
int InitialButtonState;     // 0 not yet, 1 pressed, 2 done

uint8_t HatButton(uint32_t pov) {
    if ((pov & 0xFFFF) == 0xFFFF) return 0;
    uint32_t b = 32 + ((pov & 0xFFFF) + 2250) / 4500;
    return static_cast<uint8_t>(b >= 40 ? 32 : b);
}

bool Ignored(int joystick, int button) {
    for (int i = 0; i < IgnoreTheseCount; i++)
        if (IgnoreThese[i].joystick == joystick && IgnoreThese[i].button == button) return true;
    return false;
}

uint32_t GroupBase(int button) { return button >= 196 ? 196 : button >= 164 ? 164 : button >= 132 ? 132 : 0; }

// The button word offsets of joysticks 0-15 for each extended group.
uint16_t GroupWordOffset(uint32_t group, int joystick) {
    uint16_t base = group == 132 ? 0x7F40 : group == 164 ? 0x7F80 : 0x7FC0;
    return static_cast<uint16_t>(base + 4 * joystick);
}

// Word of a button group as the plug-ins' button events number it: 0-3.
int ButtonWordIndex(uint32_t group) { return group == 0 ? 0 : group == 132 ? 1 : group == 164 ? 2 : 3; }

void CopyVirtualWords(JoystickStateRecord* r) {
    if (r->pc || r->group) return;
    uint32_t words[9];
    memcpy(words, OffsetReadImage + 0x3340, sizeof words);
    for (int k = 0; k < 9; k++)
        if (words[k] != r->current[64 + k]) SignalButtonEvents(64 + k, 0, words[k], 0);
    memcpy(&r->current[64], words, sizeof words);
    for (int j = FirstDeviceButtonJoystick; j < DeviceButtonJoysticks; j++) r->current[j] = DeviceButtonWords[j];
}

const char* JoystickLetterText(int joystick) {
    static char text[8];
    text[0] = 0;
    if (joystick < 16 && JoystickLetterOf[joystick]) snprintf(text, sizeof text, " (%c)", JoystickLetterOf[joystick]);
    return text;
}

// Result of one entry's button: 0 nothing, 1 released, 2 pressed or a due repeat, 4 held.
int ButtonResult(int index, const ButtonEntry& e, JoystickStateRecord* r, int pass, bool repeatDue) {
    int joystick = e.joystick & 0x7FFF;
    int button = e.button;
    int result = 0;
    bool changed = false;
    bool repeat = (e.flags & ButtonRepeats) != 0;
    uint8_t& counter = RepeatCounter[index];
    if (button >= 32 && button <= 39) {
        if (joystick >= 16 || r->group) return 0;
        uint8_t now = r->currentHat[joystick], before = r->previousHat[joystick];
        if (now == button && before != button) result = 2, changed = true;
        else if (before == button && now != button) result = 1, changed = true;
        else if (now == button && repeat) result = repeatDue ? 2 : 4;
    } else {
        uint32_t base = GroupBase(button);
        if (r->group != base || button - base > 31) return 0;
        uint32_t bit = 1u << (button - base);
        uint32_t now = r->current[joystick] & bit, before = r->previous[joystick] & bit;
        if (now != before) {
            result = now ? 2 : 1;
            changed = true;
        } else if (now && repeat) {
            if (counter < ButtonRepeatDelay) {
                if (repeatDue) {
                    if (counter) LastRepeatTick = TickNow;
                    counter++;
                }
                result = 0;
            } else {
                result = repeatDue ? 2 : 4;
            }
        }
    }
    int entryPass = (e.flags & ButtonOnRelease) ? 1 : 0;
    if (changed && entryPass == pass) {
        counter = 0;
        if (LogOn(62))
            LogF("Button changed: bRef=%d, Joy=%d%s, Btn=%d, %s", index, joystick, JoystickLetterText(joystick), button,
                 result == 2 ? "Pressed" : "Released");
    } else if (!changed && repeat && result && LogOn(62) && entryPass == pass) {
        LogF("Button held, flags=X%02X, repeat set: bRef=%d, Joy=%d%s, Btn=%d, (%s)", e.flags, index, joystick,
             JoystickLetterText(joystick), button, result == 2 ? "RepeatOk sets 2" : "Result 4");
    }
    return result;
}

bool ConditionsHold(const ButtonEntry& e) {
    for (int c = 0; c < MaxButtonConditions && e.conditions[c].joystick; c++) {
        const ButtonCondition& k = e.conditions[c];
        uint32_t base = GroupBase(k.button);
        JoystickStateRecord* r = FindStateRecord(k.pc, base, false);
        if (!r) return false;
        int joystick = k.joystick & 0x7FFF;
        uint32_t word = (e.conditionFlags[c] & ConditionFlag) ? r->flags[joystick] : r->current[joystick];
        bool set = (word >> ((k.button - base) & 31)) & 1;
        bool holds = (e.conditionFlags[c] & ConditionOff) ? !set : set;
        if (LogOn(62)) {
            char text[48];
            FormatButtonCondition(e, c, text, sizeof text);
            LogF(".... Condition %s = %s", text, holds ? "TRUE" : "FALSE");
        }
        if (!holds) return false;
    }
    return true;
}

void RunEntry(int index, int pass, JoystickStateRecord* r, bool repeatDue, int* extra) {
    ButtonEntry& e = ButtonTable.entries[index];
    int result = ButtonResult(index, e, r, pass, repeatDue);
    int entryPass = (e.flags & ButtonOnRelease) ? 1 : 0;
    if (!result || entryPass != pass) return;
    bool control = (e.flags & ButtonControl) != 0;
    if (control && (result == 1) != ((e.flags & ButtonOnRelease) != 0)) return;
    if (result != 1 && result != 2) return;
    if (LogOn(62)) {
        char line[300];
        FormatButtonLine(e, line, sizeof line);
        if (index >= ButtonTable.generalCount && ButtonsSpecificName[0])
            LogF("[Buttons.%s] %d=%s", ButtonsSectionLabel, e.keyNumber - 1, line);
        else
            LogF("[Buttons] %d=%s", e.keyNumber - 1, line);
    }
    if (!CheckOffsetCondition(e.condition)) return;
    if ((e.flags & ButtonCompound) && !ConditionsHold(e)) return;
    if ((e.flags & ButtonRepeats) && !fInOptions) {
        uint8_t& counter = RepeatCounter[index];
        if (counter < ButtonRepeatDelay && repeatDue) {
            bool cancel = counter != 0;
            counter++;
            if (cancel) {
                LastRepeatTick = TickNow;
                return;   // the initial delay
            }
            if (LogOn(62))
                LogF("Repeating flag set: bRef=%d, Joy=%d, Btn=%d (RepeatDelayCtr=%d)", index, e.joystick & 0x7FFF,
                     e.button, counter);
        }
        *extra = 1;
        LastRepeatTick = TickNow;
    }
    if (LogOn(5))
        LogF("[%s] J%d.%d, B%d, bRes=%d, Flags=X%02X, Value=%d[0x%X], Param=%d[0x%X], TimeNow=%d, TimeLast=%d",
             pass ? "UPSCAN:" : "DNSCAN", e.pc, e.joystick & 0x7FFF, e.button, result, e.flags, e.control, e.control,
             e.parameter, e.parameter, TickNow, LastRepeatTick);
    if (control) {
        if ((e.control & 0x200000) && !(e.control & 0x80000000u) && !(e.control & 0xFFFFF) && e.name[0]) {
            int32_t found = FindInputEvent(e.name);
            if (found >= 0) e.control = 0x200000 | static_cast<uint32_t>(found + 1);
        }
        DispatchControl(e.control, static_cast<int32_t>(e.parameter), e.value, e.targetOffset, 1, *extra);
    } else {
        bool pressed = result == 2;
        bool heldKind = (e.flags & (ButtonHeld | ButtonRepeats)) != 0;
        if ((pressed && pass == 0) || (!pressed && pass == 1) || heldKind) {
            int action = heldKind && !(e.flags & ButtonOnRelease) ? (pressed ? 0 : 1) : -1;
            SendKeyToFS(e.control, action);
        }
    }
    LastRepeatTick = TickNow;
}

bool ServeWatchSlots(JoystickStateRecord* r, bool heldOnly) {
    bool any = false;
    for (int i = 0; i < WatchSlotCount; i++) {
        uint16_t at = static_cast<uint16_t>(WatchSlotsOffset + 4 * i);
        uint8_t joystickByte = PeekOffset<uint8_t>(at);
        if (!joystickByte) continue;
        int joystick = joystickByte & 15;
        int button = PeekOffset<uint8_t>(at + 1);
        int type = PeekOffset<uint8_t>(at + 2) & 3;
        if (button > 39) continue;   // no such button: never a shift count
        if (heldOnly && type != 3) continue;
        bool now, before;
        if (button >= 32) {
            now = r->currentHat[joystick] == button;
            before = r->previousHat[joystick] == button;
        } else {
            uint32_t bit = 1u << button;
            now = (r->current[joystick] & bit) != 0;
            before = (r->previous[joystick] & bit) != 0;
        }
        int result = 0;
        if (heldOnly) {
            if (now && (button < 32 || !before)) result = 3;
        } else if (type == 1) {
            if (before && !now) result = 1;
        } else if (type == 2) {
            if (before != now) result = now ? 3 : 1;
        } else if (now && !before) {
            result = 3;
        }
        if (!result) continue;
        PokeOffset<uint8_t>(at + 3, static_cast<uint8_t>(result));
        PokeWriteImage<uint8_t>(at + 3, static_cast<uint8_t>(result));
        any = true;
    }
    return any;
}

bool WatchSlotsInUse(bool type3Only) {
    for (int i = 0; i < WatchSlotCount; i++) {
        uint16_t at = static_cast<uint16_t>(WatchSlotsOffset + 4 * i);
        if (PeekOffset<uint8_t>(at) && (!type3Only || (PeekOffset<uint8_t>(at + 2) & 3) == 3)) return true;
    }
    return false;
}

void BuildPollMask(const JoystickStateRecord* r, uint8_t* mask) {
    memset(mask, 0, 16);
    if (r->pc == 0) {
        for (int i = 0; i < WatchSlotCount; i++) {
            uint8_t j = PeekOffset<uint8_t>(static_cast<uint16_t>(WatchSlotsOffset + 4 * i));
            if (j) mask[j & 15] = 1;
        }
        for (int j = 0; j < 16; j++) mask[j] |= ConditionJoysticks[j] | (ButtonScanJoysticks[j] == 255);
    }
    for (int i = 0; i < ButtonTable.count; i++) {
        const ButtonEntry& e = ButtonTable.entries[i];
        if (e.flags == ButtonDeleted || !e.joystick || e.pc != r->pc) continue;
        if ((e.joystick & 0x7FFF) < 16) mask[e.joystick & 0x7FFF] = 1;
        for (int c = 0; c < MaxButtonConditions && e.conditions[c].joystick; c++)
            if (e.conditions[c].pc == r->pc && (e.conditions[c].joystick & 0x7FFF) < 16)
                mask[e.conditions[c].joystick & 0x7FFF] = 1;
    }
}

DWORD WINAPI ScanButtonsThread(void*) {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
    uint32_t sinceInterval = 0;
    InterlockedExchange(&ButtonThreadInLoop, 1);
    while (ButtonThreadRun) {
        Sleep(5);
        sinceInterval += 5;
        WPARAM mark = sinceInterval < static_cast<uint32_t>(ButtonPollInterval) ? 1 : 0;
        if (!mark) sinceInterval = 0;
        if (!fInOptions && !PeekOffset<uint8_t>(0x3365) && InternalWindowHandle)
            PostMessageA(InternalWindowHandle, WM_SCANBUTTONS, mark, 0);
        SendKeyBuffer();
    }
    ReleaseKeyFocus();
    InterlockedExchange(&ButtonThreadInLoop, 0);
    return 0;
}

}  // namespace

JoystickStateRecord* FindStateRecord(uint32_t pc, uint32_t group, bool create) {
    JoystickStateRecord* r = &JoystickStateList;
    for (;; r = r->next) {
        if (r->pc == pc && r->group == group) return r;
        if (!r->next) break;
    }
    if (!create) return nullptr;
    auto* added = static_cast<JoystickStateRecord*>(MyAllocMem(sizeof(JoystickStateRecord)));
    if (!added) return nullptr;
    memset(added, 0, sizeof *added);
    added->pc = pc;
    added->group = group;
    r->next = added;
    return added;
}

void EnsureExtendedGroupRecords() {
    for (uint32_t g : {132u, 164u, 196u}) FindStateRecord(0, g, true);
}

void FreeJoystickStateList() {
    JoystickStateRecord* r = JoystickStateList.next;
    JoystickStateList.next = nullptr;
    while (r) {
        JoystickStateRecord* next = r->next;
        MyFree(static_cast<void*>(r));
        r = next;
    }
}

int ButtonCheck(uint32_t* words, uint8_t* hats, const uint8_t* pollMask, int* firstChange, JoystickStateRecord* r) {
    int changed = 0;
    if (r->pc == 0) {
        for (int j = 0; j < 16; j++) {
            if (!pollMask[j]) continue;
            uint32_t word = 0;
            uint8_t hat = 0;
            if (r->group == 0) {
                uint8_t state[272];
                if (PollJoystick(j, state, 0) == 0) {
                    word = JoystickButtonWords[j];
                    hat = HatButton(JoystickPovValues[j]);
                }
                if (EliminateTransients) {
                    uint32_t raw = word;
                    uint8_t rawHat = hat;
                    word &= RawPrevious[j];
                    if (hats && hat != RawPreviousHat[j]) hat = hats[j];
                    RawPrevious[j] = raw;
                    RawPreviousHat[j] = rawHat;
                }
            } else {
                word = PeekOffset<uint32_t>(GroupWordOffset(r->group, j));
            }
            bool wordChanged = word != words[j];
            bool hatChanged = hats && r->group == 0 && hat != hats[j];
            if (wordChanged || hatChanged) {
                changed = 1;
                if (!firstChange) SignalButtonEvents(j, ButtonWordIndex(r->group), word, hat);
                if (firstChange && *firstChange < 0) {
                    uint32_t pressed = word & ~words[j];
                    for (int b = 0; b < 32 && *firstChange < 0; b++)
                        if ((pressed >> b) & 1 && !Ignored(j, b)) *firstChange = (j << 8) | static_cast<int>(r->group + b);
                    if (*firstChange < 0 && hatChanged && hat && !Ignored(j, hat)) *firstChange = (j << 8) | hat;
                }
            }
            words[j] = word;
            if (hats && r->group == 0) hats[j] = hat;
        }
    }
    if (r->pc == 0 && r->group == 0) CopyVirtualWords(r);
    if (r->pc != 0 || r->group != 0) {
        for (int j = r->pc ? 0 : 16; j < 300; j++) {
            if (r->current[j] == r->previous[j]) continue;
            if (LogOn(5))
                LogF("ButtonCheck dwNow[%d]=%08X, dwLast[%d]=%08X (pFirst %s)", j, r->current[j], j, r->previous[j],
                     firstChange ? "YES" : "NO");
            changed = 1;
            if (firstChange && *firstChange < 0) {
                uint32_t pressed = r->current[j] & ~r->previous[j];
                for (int b = 0; b < 32 && *firstChange < 0; b++)
                    if ((pressed >> b) & 1) *firstChange = static_cast<int>(r->pc << 24) | (j << 8) | static_cast<int>(r->group + b);
            }
        }
        if (LogOn(5) && firstChange)
            LogF("ButtonCheck res=%d, *pFirst=%d (%d.%d, %d)", changed, *firstChange, *firstChange >> 24,
                 (*firstChange >> 8) & 0xFFFF, *firstChange & 0xFF);
    }
    return changed;
}

void HandleButtonChange(int pass, int virtualOnly, JoystickStateRecord* r) {
    if (mainftmStart) return;
    bool repeatDue = TickNow - LastRepeatTick >= ButtonRepeatInterval;
    int extra = 0;
    auto visit = [&](int from, int to) {
        for (int i = from; i < to; i++) {
            const ButtonEntry& e = ButtonTable.entries[i];
            if (e.flags == ButtonDeleted || !e.joystick || e.pc != r->pc) continue;
            if (virtualOnly && (e.joystick & 0x7FFF) < 16) continue;
            RunEntry(i, pass, r, repeatDue, &extra);
        }
    };
    visit(ButtonTable.generalCount, ButtonTable.count);
    visit(0, ButtonTable.generalCount);
    KeyAltFlag = false;
}

static int ScanDepth;   // scans running: an action may write the virtual buttons again

void ScanAllButtons(int virtualOnly, JoystickStateRecord* r, int poll) {
    if (!r) r = &JoystickStateList;
    ScanDepth++;
    bool found = false;
    SlotResultSet = 0;
    if (poll) {
        CopyVirtualWords(r);
        if (!virtualOnly) {
            uint8_t mask[16];
            BuildPollMask(r, mask);
            bool anything = false;
            for (uint8_t m : mask) anything = anything || m;
            if (anything) {
                for (int j = 0; j < 16; j++)
                    if (mask[j]) r->previous[j] = r->current[j], r->previousHat[j] = r->currentHat[j];
                found = ButtonCheck(r->current, r->currentHat, mask, nullptr, r) != 0;
                if (found && r->pc == 0 && r->group == 0 && WatchSlotsInUse(false)) SlotResultSet |= ServeWatchSlots(r, false);
            }
        }
    }
    for (int j = 0; j < 300; j++) r->flags[j] ^= (r->current[j] ^ r->previous[j]) & r->current[j];
    HandleButtonChange(0, virtualOnly, r);
    HandleButtonChange(1, virtualOnly, r);
    if (r->pc == 0 && r->group == 0 && poll && found && WatchSlotsInUse(true)) SlotResultSet |= ServeWatchSlots(r, true);
    if (SlotResultSet) PokeOffset<uint8_t>(0x32FF, static_cast<uint8_t>(PeekOffset<uint8_t>(0x32FF) + 1));
    ReleasePendingKey();
    memcpy(r->previous, r->current, sizeof r->previous);
    memcpy(r->previousHat, r->currentHat, sizeof r->previousHat);
    ScanDepth--;
}

void JoystickValues(int pc, int count, const int32_t* data) {
    if (!data || count < 1) return;
    int k = data[0];
    // Peers and device threads size these records: nothing outside the 300 words is touched.
    if (k < 0 || k >= 300 || pc < 0 || pc > 127 || (k == 0 && count > 304)) {
        LogF("*** JoystickValues refused: PC %d, joystick %d, count %d", pc, k, count);
        return;
    }
    static int32_t lastFirst[2];
    if (LogOn(62) && (lastFirst[0] != data[0] || lastFirst[1] != data[1])) {
        LogF("JoystickValues PCnum=%d, dwCount=%d, data[2]={%08x %08x}", pc, count, data[0], data[1]);
        lastFirst[0] = data[0];
        lastFirst[1] = data[1];
    }
    if (pc && !fInOptions)
        SignalButtonEvents(pc * 1000 + k, 0, static_cast<uint32_t>(k ? data[1] : count > 5 ? data[5] : 0), 0);
    JoystickStateRecord* r = FindStateRecord(static_cast<uint32_t>(pc), 0, true);
    if (!r) return;
    if (k == 0) {
        if (!fInOptions && pc) memcpy(r->previous, r->current, sizeof r->previous);
        int hatBytes = count * 4 < 16 ? count * 4 : 16;
        memcpy(r->currentHat, &data[1], static_cast<size_t>(hatBytes));
        for (int i = 5; i <= count; i++) r->current[i - 5] = static_cast<uint32_t>(data[i]);
    } else {
        if (!fInOptions && pc) r->previous[k] = r->current[k];
        r->current[k] = static_cast<uint32_t>(data[1]);
    }
    if (fInOptions) return;
    // A device word (PC 0) acts here, once: it is taken as seen, so that the
    // scan the message runs next does not act on the same change again.
    if (!pc && k) r->flags[k] ^= (r->current[k] ^ r->previous[k]) & r->current[k];
    HandleButtonChange(0, 0, r);
    HandleButtonChange(1, 0, r);
    if (!pc) {
        if (k) r->previous[k] = r->current[k];
        return;
    }
    if (k == 0)
        memcpy(r->previous, r->current, sizeof r->previous);
    else
        r->previous[k] = r->current[k];
}

void ForgetHatStates() {
    memset(JoystickStateList.previousHat, 0, sizeof JoystickStateList.previousHat);
    memset(JoystickStateList.currentHat, 0, sizeof JoystickStateList.currentHat);
}

int FirstButtonChange() {
    uint8_t all[16];
    memset(all, 1, sizeof all);
    int first = -1;
    for (JoystickStateRecord* r = &JoystickStateList; r && first < 0; r = r->next) {
        memcpy(r->previous, r->current, sizeof r->previous);
        ButtonCheck(r->current, r->pc == 0 && r->group == 0 ? r->currentHat : nullptr, all, &first, r);
        // The virtual buttons that clients write (joysticks 64-72) count as pressed buttons too.
        for (int j = 64; j < 73 && first < 0 && r->pc == 0 && r->group == 0; j++) {
            uint32_t pressed = r->current[j] & ~r->previous[j];
            for (int b = 0; b < 32 && first < 0; b++)
                if ((pressed >> b) & 1) first = (j << 8) | b;
        }
        memcpy(r->previous, r->current, sizeof r->previous);
    }
    if (LogOn(62))
        LogF("FirstButtonChange res=%08X (%d.%d, %d)", static_cast<uint32_t>(first), first >> 24, (first >> 8) & 0xFFFF,
             first & 0xFF);
    return first;
}

extern "C" __declspec(dllexport) int ExButtonCheck(uint32_t* words, uint8_t* pollFlags) {
    if (fInOptions || ButtonPollInterval == 0 || !words || !pollFlags) return 0;
    int result = ButtonCheck(words, nullptr, pollFlags, nullptr, &JoystickStateList);
    ScanAllButtons(1, &JoystickStateList, 1);
    return result;
}

void StartButtonScanning() {
    if (ButtonThread || ButtonPollInterval == 0) return;
    ButtonThreadRun = 1;
    ButtonThread = CreateNamedThread(ScanButtonsThread, nullptr, nullptr, "ScanButtons");
    if (!ButtonThread) ButtonThreadRun = 0;
}

void StopButtonScanning() {
    if (!ButtonThread) return;
    ButtonThreadRun = 0;
    // A thread past its loop is only ending: a kill there could leave the
    // loader's lock held and hang the rest of the stop.
    if (WaitForSingleObject(ButtonThread, 100) == WAIT_TIMEOUT && ButtonThreadInLoop) TerminateThread(ButtonThread, 0);
    CloseHandle(ButtonThread);
    ButtonThread = nullptr;
}

bool ButtonScanEnabled() { return !fInOptions && ButtonPollInterval != 0; }

void ScanAllButtonRecords() {
    for (JoystickStateRecord* r = &JoystickStateList; r; r = r->next) ScanAllButtons(0, r, 1);
}

void ScanVirtualButtons() {
    if (VirtualButtonsAssigned && !fInOptions && ButtonPollInterval) ScanAllButtons(1, &JoystickStateList, 1);
}

void RequestVirtualButtonScan() {
    // A scan already running (an action that wrote the buttons) must finish
    // first: the new state is scanned once the GUI thread is free again.
    if (ScanDepth && VirtualButtonsAssigned && !fInOptions && ButtonPollInterval) {
        if (InternalWindowHandle) PostMessageA(InternalWindowHandle, WM_SCANBUTTONS, 1, 0);
        return;
    }
    if (!ScanDepth) ScanVirtualButtons();
}

void RunInitialButton() {
    if (InitialButtonJoystick < 0 || InitialButtonState == 2 || fInOptions || !ButtonPollInterval) return;
    if (PeekOffset<uint16_t>(0x3364) != 0) return;
    uint32_t base = GroupBase(InitialButtonNumber);
    JoystickStateRecord* r = FindStateRecord(0, base, base != 0);
    if (!r) return;
    uint32_t bit = 1u << ((InitialButtonNumber - static_cast<int>(base)) & 31);
    if (InitialButtonState == 0) {
        r->current[InitialButtonJoystick] |= bit;
        if (LogOn(62)) LogF("InitialButton Press: Button %d,%d", InitialButtonJoystick, InitialButtonNumber);
        ScanAllButtons(0, r, 0);
        InitialButtonState = 1;
        InitialButtonTick = 0;
    } else if (++InitialButtonTick >= 12) {
        r->current[InitialButtonJoystick] &= ~bit;
        if (LogOn(62)) LogF("InitialButton Release: Button %d,%d", InitialButtonJoystick, InitialButtonNumber);
        ScanAllButtons(0, r, 0);
        InitialButtonState = 2;
    }
}
