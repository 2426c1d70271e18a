#include "controls/joysticks/joy_letters.h"

#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "controls/joysticks/joy_scan.h"
#include "core/log.h"

uint8_t JoystickLetterOf[16];
uint8_t LetterJoystick[26];
uint8_t LetterUsed[26];

namespace {

const char JoyNames[] = "JoyNames";

void ReadJoyKey(const char* key, char* value, int size) {
    GetPrivateProfileStringA(JoyNames, key, "", value, static_cast<DWORD>(size), IniFilePath);
}
void WriteJoyKey(const char* key, const char* value) { WritePrivateProfileStringA(JoyNames, key, value, IniFilePath); }

void KeyName(char* key, int n, const char* suffix) { snprintf(key, 16, "%d%s", n, suffix); }

void RemoveJoyEntry(int n) {
    char key[16];
    KeyName(key, n, ".GUID");
    WriteJoyKey(key, nullptr);
    KeyName(key, n, "");
    WriteJoyKey(key, nullptr);
}

const char* SkipBlanks(const char* s) {
    while (*s == ' ' || *s == '\t') s++;
    return s;
}

void TrimUnprintable(char* s) {
    size_t n = strlen(s);
    while (n && static_cast<unsigned char>(s[n - 1]) <= 32) s[--n] = 0;
}

// The note a letter entry carries while it stands for no controller; the
// settings reader trims leading blanks, so the note may also start the value.
char* FindMissingNote(char* value) {
    char* at = strstr(value, "<< MISS");
    char* old = strstr(value, "<!!! MISS");
    if (old && (!at || old < at)) at = old;
    if (at && at > value && at[-1] == ' ') at--;
    return at;
}

void TieLetter(int joystick, int letter) {
    JoystickLetterOf[joystick] = static_cast<uint8_t>('A' + letter);
    LetterJoystick[letter] = static_cast<uint8_t>(joystick + 1);
}

bool Log25() { return LogOn(25); }

}  // namespace

int ParseJoystickId(const char* text, int allowLarge, int* letterFound) {
    if (!text) return -1;
    while (*text && static_cast<unsigned char>(*text) <= 32) text++;
    int c = toupper(static_cast<unsigned char>(*text));
    if (c < 'A' || c > 'Z') {
        long n = 0;
        if (isdigit(static_cast<unsigned char>(*text)) || *text == '-') n = strtol(text, nullptr, 10);
        if (n < 0) return -1;
        if (n > 254 && !allowLarge) return -1;
        if (n > 999999) return -1;
        if (letterFound && n < 16 && JoystickLetterOf[n]) *letterFound = 1;
        return static_cast<int>(n);
    }
    int letter = c - 'A';
    if (LetterJoystick[letter]) return LetterJoystick[letter] - 1;
    char key[2] = {static_cast<char>(c), 0};
    char value[240];
    ReadJoyKey(key, value, 200);
    if (char* old = strstr(value, "<!!! MISS")) *old = 0;
    if (!FindMissingNote(value)) {
        strcat(value, " << MISSING JOYSTICK >>");
        WriteJoyKey(key, value);
    }
    return -1;
}

void JoystickIdText(int joystick, char* text, int size) {
    if (joystick >= 0 && joystick < 16 && JoystickLetterOf[joystick])
        snprintf(text, static_cast<size_t>(size), "%c", JoystickLetterOf[joystick]);
    else
        snprintf(text, static_cast<size_t>(size), "%d", joystick);
}

void ImportUserDevices() {
    for (int n = 0; n < 16; n++) {
        char key[16], value[256];
        KeyName(key, n, ".GUID");
        ReadJoyKey(key, value, 128);
        GUID id{};
        bool haveId = false, unmatched = false;
        int taken = -1;
        if (value[0]) {
            if (Log25()) LogF("UserDevices: %d.GUID=%s", n, value);
            if (JoystickIdsInUse & (1u << n)) {
                RemoveJoyEntry(n);
                if (Log25()) LogF("... Joystick ID %d duplicated: entry removed", n);
                continue;
            }
            haveId = ParseGuidText(value, &id);
            if (haveId) {
                bool duplicate = false;
                for (int c = 0; c < JoystickCandidateCount; c++) {
                    const JoystickCandidate& k = JoystickCandidates[c];
                    if (k.iniId != n + 1 && !GuidIsNull(k.iniGuid) && IsEqualGUID(k.iniGuid, id)) duplicate = true;
                }
                if (duplicate) {
                    WriteJoyKey(key, "");
                    KeyName(key, n, "");
                    WriteJoyKey(key, "");
                    if (Log25()) LogF("... %d.GUID %s", n, "is duplicated: ignoring later oneboth!");
                    continue;
                }
                for (int c = 0; c < JoystickCandidateCount && taken < 0; c++)
                    if (IsEqualGUID(JoystickCandidates[c].registryGuid, id)) taken = c;
                for (int c = 0; c < JoystickCandidateCount && taken < 0; c++)
                    if (IsEqualGUID(JoystickCandidates[c].hidGuid, id)) taken = c;
                unmatched = taken < 0;
            }
        }
        if (taken < 0) {
            KeyName(key, n, "");
            ReadJoyKey(key, value, 256);
            if (!value[0] && !unmatched) continue;
            int product = -1;
            for (int p = 0; p < JoystickProductCount && product < 0 && value[0]; p++)
                if (strcmp(SkipBlanks(JoystickProducts[p].name), SkipBlanks(value)) == 0) product = p;
            if (product >= 0) {
                const JoystickProductRecord& p = JoystickProducts[product];
                for (int c = p.firstCandidate; c <= p.lastCandidate && taken < 0; c++)
                    if (JoystickCandidates[c].registryId == n + 1) taken = c;
                for (int c = p.firstCandidate; c <= p.lastCandidate && taken < 0; c++)
                    if (JoystickCandidates[c].registryId == 0) taken = c;
                if (taken < 0 && p.firstCandidate <= p.lastCandidate) taken = p.firstCandidate;
            }
            if (taken < 0) {
                RemoveJoyEntry(n);
                if (Log25()) LogF("... %d.GUID and %d name have no match to a connected device: entry removed", n, n);
                continue;
            }
        }
        JoystickCandidates[taken].iniId = n + 1;
        JoystickCandidates[taken].iniGuid = haveId ? id : GUID{};
        JoystickIdsInUse |= static_cast<uint16_t>(1u << n);
    }
}

void MakeJoyNamesSection() {
    bool log = Log25();
    if (log) {
        WriteLogLine("---------- Making INI JoyNames Section ----------");
        LogF("    JoyID Used= INI %04X, REG %04X", JoystickIdsInUse, RegistryJoystickIds);
    }
    for (int n = 0; n < 16; n++) {
        char key[16], guid[48];
        if (!(JoystickIdsInUse & (1u << n))) {
            RemoveJoyEntry(n);
            continue;
        }
        const JoystickProductRecord& p = JoystickProducts[JoystickProductOf[n]];
        GuidText(JoystickCandidates[JoystickCandidateOf[n]].registryGuid, guid, sizeof guid);
        KeyName(key, n, "");
        WriteJoyKey(key, p.name);
        KeyName(key, n, ".GUID");
        WriteJoyKey(key, guid);
        KeyName(key, n, ".WARNING");
        if ((ConflictReported & (1u << n)) && JoystickConflict[n]) {
            char warning[128];
            snprintf(warning, sizeof warning,
                     "This joystick was ID %d, but was duplicated: review and fix assignments, reload settings",
                     JoystickConflict[n] - 1);
            WriteJoyKey(key, warning);
        } else {
            WriteJoyKey(key, nullptr);
        }
        if (log) {
            LogF("   Joy#%d: Name = %s", n, p.name);
            LogF("   Joy#%d: GUID = %s", n, guid);
        }
    }
    if (log) {
        WriteLogLine("-------------------------------------------------");
        WriteLogLine("  Checking and assigning Joy Letters as needed");
    }
    memset(JoystickLetterOf, 0, sizeof JoystickLetterOf);
    for (int l = 0; l < 26; l++) {
        LetterJoystick[l] = 0;
        LetterUsed[l] = 0;
        char key[2] = {static_cast<char>('A' + l), 0};
        char value[256];
        ReadJoyKey(key, value, 128);
        if (!value[0]) continue;
        if (char* note = FindMissingNote(value)) {
            *note = 0;
            TrimUnprintable(value);
            WriteJoyKey(key, value);
            if (log) {
                WriteLogLine("   Rewriting this entry without the \"MISSING\" annotation");
                WriteLogLine(value);
            }
        }
        LetterUsed[l] = 1;
        TrimUnprintable(value);
        const char* name = SkipBlanks(value);
        bool tied = false;
        for (int n = 0; n < 16 && !tied; n++) {
            if (!(JoystickIdsInUse & (1u << n))) continue;
            if (strcmp(SkipBlanks(JoystickProducts[JoystickProductOf[n]].name), name) != 0) continue;
            char guidKey[16], wanted[128], guid[48];
            snprintf(guidKey, sizeof guidKey, "%c.GUID", 'A' + l);
            ReadJoyKey(guidKey, wanted, 128);
            TrimUnprintable(wanted);
            GuidText(JoystickCandidates[JoystickCandidateOf[n]].registryGuid, guid, sizeof guid);
            if (wanted[0] && strcmp(wanted, guid) != 0) continue;
            if (JoystickLetterOf[n]) continue;   // the controller already has a letter
            TieLetter(n, l);
            tied = true;
            if (log) {
                WriteLogLine("   Found match okay for this GUID:");
                WriteLogLine(guid);
            }
        }
        if (tied || !*name) continue;
        bool digits = true;
        for (const char* s = name; *s; s++) digits = digits && isdigit(static_cast<unsigned char>(*s));
        if (!digits) continue;
        int number = atoi(name);
        if (log) {
            LogF("   Found numeric assignment for %c to %d", 'A' + l, number);
            WriteLogLine(name);
        }
        if (number <= 15) TieLetter(number, l);
    }
    int next = 0;
    for (int n = 0; n < 16; n++) {
        if (!(JoystickIdsInUse & (1u << n)) || JoystickLetterOf[n]) continue;
        char guid[48];
        GuidText(JoystickCandidates[JoystickCandidateOf[n]].registryGuid, guid, sizeof guid);
        if (log) {
            WriteLogLine("   No letter found assigned to this GUID");
            WriteLogLine(guid);
        }
        while (next < 26 && (LetterJoystick[next] || LetterUsed[next] || next == 'I' - 'A' || next == 'O' - 'A')) next++;
        if (next >= 26) continue;
        LetterUsed[next] = 1;
        TieLetter(n, next);
        char key[2] = {static_cast<char>('A' + next), 0}, guidKey[16];
        snprintf(guidKey, sizeof guidKey, "%c.GUID", 'A' + next);
        WriteJoyKey(key, JoystickProducts[JoystickProductOf[n]].name);
        WriteJoyKey(guidKey, guid);
        if (log) {
            LogF("   Assigning letter '%c' to Joy#%d", 'A' + next, n);
            WriteLogLine(guid);
        }
    }
}
