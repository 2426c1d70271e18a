#include "controls/profiles/profiles.h"

#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "controls/buttons/button_table.h"
#include "controls/keys/key_table.h"
#include "controls/assignments.h"
#include "core/log.h"
#include "core/settings/ini_cache.h"
#include "core/settings/options.h"
#include "core/settings/settings.h"
#include "core/window/main_window.h"
#include "core/window/tray.h"
#include "offsets/ipc/offset_images.h"
#include "resources/resource_ids.h"

char CurrentProfileName[ProfileNameSize];
char BaseProfileName[ProfileNameSize];
char ProfileAircraftName[260];

namespace {

constexpr DWORD SectionNamesSize = 31999;
const char* const ProfileSectionKinds[] = {"Auto", "Axes", "Buttons", "JoystickCalibration", "Keys",
                                           "LvarOffsets", "InputEventOffsets"};

std::vector<std::string> SectionNames(const char* file) {
    std::vector<char> buffer(SectionNamesSize + 1);
    DWORD got = GetPrivateProfileSectionNamesA(buffer.data(), SectionNamesSize, file);
    std::vector<std::string> names;
    for (DWORD i = 0; i < got && buffer[i];) {
        names.emplace_back(&buffer[i]);
        i += static_cast<DWORD>(names.back().size()) + 1;
    }
    return names;
}

bool HasSection(const std::vector<std::string>& names, const std::string& wanted) {
    for (const auto& n : names)
        if (_stricmp(n.c_str(), wanted.c_str()) == 0) return true;
    return false;
}

bool IsFile(const char* path) {
    DWORD a = GetFileAttributesA(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

void ProfilesFolder(char* path, size_t size) { ProgramFolderFile(path, size, "Profiles"); }

void ProfileFile(const char* name, char* path, size_t size) {
    char folder[MAX_PATH];
    ProfilesFolder(folder, sizeof folder);
    snprintf(path, size, "%s\\%s.ini", folder, name);
}

// The profile file of a name that may be one; false for names that must never reach the file system.
bool UsableProfileFile(const char* name, char* path, size_t size) {
    if (!name[0] || !ProfileNameAllowed(name)) return false;
    ProfileFile(name, path, size);
    return true;
}

bool StartsWithNoCase(const char* text, const char* start) { return _strnicmp(text, start, strlen(start)) == 0; }

// A whole section of a file, however long.
std::string ReadWholeSection(const char* section, const char* file) {
    std::vector<char> buffer(33000);
    for (;;) {
        DWORD got = GetPrivateProfileSectionA(section, buffer.data(), static_cast<DWORD>(buffer.size()), file);
        if (got < buffer.size() - 2) return std::string(buffer.data(), got);
        if (buffer.size() > (64u << 20)) return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

void SectionSafeName(char* name) {
    for (char* p = name; *p; p++) {
        if (*p == '[') *p = '(';
        if (*p == ']') *p = ')';
    }
}

bool ProfileNameAllowed(const char* name) {
    if (!name || !name[0]) return false;
    if (strpbrk(name, "\\/:*?\"<>|") || strstr(name, "..")) return false;
    for (const char* p = name; *p; p++)
        if (static_cast<unsigned char>(*p) < 32) return false;
    static const char* const Devices[] = {"CON", "PRN", "AUX", "NUL", "COM", "LPT", "CONIN$", "CONOUT$"};
    for (const char* d : Devices) {
        size_t n = strlen(d);
        if (_strnicmp(name, d, n) != 0) continue;
        const char* rest = name + n;
        if (n == 3 && (_stricmp(d, "COM") == 0 || _stricmp(d, "LPT") == 0)) {
            if (!isdigit(static_cast<unsigned char>(*rest))) continue;
            rest++;
        }
        if (*rest == 0 || *rest == '.' || *rest == ' ') return false;
    }
    return true;
}

void LoadedAircraftName(char* name, size_t size) {
    char text[257];
    if (UseAirLocForProfiles) {
        memcpy(text, OffsetReadImage + 0x3C00, 256);
        text[256] = 0;
        char* slash = strrchr(text, '\\');
        if (slash) *slash = 0;
        slash = strrchr(text, '\\');
        snprintf(name, size, "%s", slash ? slash + 1 : text);
    } else {
        memcpy(text, OffsetReadImage + 0x3D00, 256);
        text[256] = 0;
        snprintf(name, size, "%s", text);
    }
    SectionSafeName(name);
}

void PublishProfileName() {
    char published[64] = {};
    memcpy(published, CurrentProfileName, strnlen(CurrentProfileName, 63));
    memcpy(OffsetReadImage + 0x9540, published, 64);
    ReadGeneralLists();
    RefreshWelcomeText();
}

int FindSpecificSection(char* section, const char* aircraft, int* length, int* position, char* path) {
    *length = *position = 0;
    if (!aircraft || !aircraft[0]) return 0;
    char pathCopy[MAX_PATH], name[260], work[256];
    snprintf(pathCopy, sizeof pathCopy, "%s", path);
    snprintf(name, sizeof name, "%s", aircraft);
    SectionSafeName(name);
    snprintf(work, sizeof work, "%s", section);
    bool found = false;
    if (ProfileMode == 0) {
        std::string s = section, candidate = s + "." + name;
        std::vector<std::string> names = SectionNames(pathCopy);
        size_t b = s.size(), l = candidate.size();
        while (!names.empty() && l > b + 1 && !found) {
            for (const auto& n : names) {
                if (ShortAircraftNameOk == -1) {
                    if (n.size() <= b + 1 || _strnicmp(n.c_str(), (s + ".").c_str(), b + 1) != 0) continue;
                    const char* part = n.c_str() + b + 1;
                    const char* at = strstr(name, part);
                    if (!at) continue;
                    snprintf(work, sizeof work, "%s.%s", section, part);
                    *length = static_cast<int>(strlen(part));
                    *position = static_cast<int>(at - name);
                    found = true;
                } else if (n.size() == l && _strnicmp(n.c_str(), candidate.c_str(), l) == 0) {
                    snprintf(work, sizeof work, "%.*s", static_cast<int>(l), candidate.c_str());
                    *length = static_cast<int>(l - b - 1);
                    found = true;
                }
                if (found) break;
            }
            if (found || ShortAircraftNameOk != 1) break;
            l--;
        }
    } else {
        FindProfileForAircraft(work, name, length, position, pathCopy);
        found = *length > 0;
    }
    if (!found) {
        *length = *position = 0;
        return 0;
    }
    snprintf(section, 256, "%s", work);
    snprintf(path, MAX_PATH, "%s", pathCopy);
    return 1;
}

void FindProfileForAircraft(char* section, const char* aircraft, int* length, int* position, char* path) {
    CurrentProfileName[0] = 0;
    size_t longest = 0;
    for (const auto& s : SectionNames(path)) {
        if (s.size() <= 8 || !StartsWithNoCase(s.c_str(), "PROFILE.")) continue;
        for (int k = 1;; k++) {
            char key[16], v[260];
            snprintf(key, sizeof key, "%d", k);
            if (!ReadIniKey(s.c_str(), key, "", v, sizeof v, path)) break;
            size_t n = strlen(v);
            bool take = false, stop = false;
            if (ShortAircraftNameOk != -1) {
                if (_stricmp(v, aircraft) == 0) {
                    take = stop = true;
                    *position = 0;
                } else if (ShortAircraftNameOk == 1 && n > longest && _strnicmp(aircraft, v, n) == 0) {
                    take = true;
                    longest = n;
                    *position = 0;
                }
            } else if (const char* at = strstr(aircraft, v)) {
                take = stop = true;
                *position = static_cast<int>(at - aircraft);
            }
            if (take) {
                *length = static_cast<int>(n);
                snprintf(CurrentProfileName, sizeof CurrentProfileName, "%s", s.c_str() + 8);
            }
            if (stop) break;
        }
    }
    if (CurrentProfileName[0]) {
        char file[MAX_PATH];
        if (UsableProfileFile(CurrentProfileName, file, sizeof file) && IsFile(file)) {
            snprintf(path, MAX_PATH, "%s", file);
            std::vector<std::string> names = SectionNames(path);
            if (names.empty()) {
                *length = *position = 0;
                return;
            }
            if (!HasSection(names, section)) *length = *position = 0;
        } else {
            if (!ProfileNameAllowed(CurrentProfileName))
                LogF("*** Profile name \"%s\" cannot be a file name: its sections stay in the settings file",
                     CurrentProfileName);
            char wanted[256];
            snprintf(wanted, sizeof wanted, "%s.%s", section, CurrentProfileName);
            snprintf(section, 256, "%s", wanted);
            if (!HasSection(SectionNames(path), wanted)) *length = *position = 0;
        }
    }
    PublishProfileName();
}

void ProfilePath(char* section, size_t size, const char* name, int length, int position, char* path) {
    if (ProfileMode != 0) {
        name = CurrentProfileName;
        length = position = 0;
        char file[MAX_PATH];
        if (name[0] && UsableProfileFile(name, file, sizeof file) && IsFile(file)) {
            snprintf(path, MAX_PATH, "%s", file);
            return;
        }
    }
    if (!name || !name[0]) return;
    char part[260];
    snprintf(part, sizeof part, "%s", name + (position < static_cast<int>(strlen(name)) ? position : 0));
    if (length > 0 && length < static_cast<int>(sizeof part)) part[length] = 0;
    SectionSafeName(part);
    size_t used = strlen(section);
    snprintf(section + used, size - used, ".%s", part);
}

int ListProfiles(int keepProfile, int mode) {
    ProfileAircraftName[0] = 0;
    if (!keepProfile) {
        CurrentProfileName[0] = 0;
        memset(OffsetReadImage + 0x9540, 0, 64);
        RefreshWelcomeText();
    }
    char file[MAX_PATH];
    if (mode < 0) {
        char folder[MAX_PATH];
        ProfilesFolder(folder, sizeof folder);
        DWORD a = GetFileAttributesA(folder);
        if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY)) return ProfileAircraftName[0] ? 1 : 0;
        if (!UsableProfileFile(BaseProfileName, file, sizeof file) || !IsFile(file)) return ProfileAircraftName[0] ? 1 : 0;
    } else {
        snprintf(file, sizeof file, "%s", IniFilePath);
    }
    static const char* const Kinds[] = {"KEYS", "AXES", "AUTO", "BUTTONS", "JOYSTICKCALIBRATION"};
    for (const auto& s : SectionNames(file)) {
        size_t dot = s.find('.');
        if (dot == std::string::npos && mode >= 0) continue;
        std::string kind = s.substr(0, dot);
        bool listed = false;
        for (const char* k : Kinds) listed = listed || _stricmp(kind.c_str(), k) == 0;
        if (!listed) continue;
        std::string x = mode < 0 ? BaseProfileName : s.substr(dot + 1);
        if (mode > 0) return -1;
        std::string profile = "Profile." + x;
        char first[260];
        if (!ReadIniKey(profile.c_str(), "1", "", first, sizeof first, IniFilePath)) {
            WriteIniKey(profile.c_str(), "1", x.c_str(), IniFilePath);
            WriteIniKey(profile.c_str(), nullptr, nullptr, IniFilePath);
        } else if (!ProfileAircraftName[0] && _stricmp(x.c_str(), BaseProfileName) == 0) {
            snprintf(ProfileAircraftName, sizeof ProfileAircraftName, "%s", first);
        }
    }
    if (ProfileAircraftName[0] || ProfileMode == 0 || mode < 0) return ProfileAircraftName[0] ? 1 : 0;
    return ListProfiles(0, -1);
}

const char* ListProfilesAircraft() { return ProfileAircraftName; }

int CreateProfileFile(const char* name, char* path, int checkOnly) {
    ProfilesFolder(path, MAX_PATH);
    DWORD a = GetFileAttributesA(path);
    if (a == INVALID_FILE_ATTRIBUTES) {
        if (checkOnly) return 0;
        CreateDirectoryA(path, nullptr);
        if (!name) return 0;
    } else if (!(a & FILE_ATTRIBUTE_DIRECTORY)) {
        snprintf(path, MAX_PATH, "%s", IniFilePath);
        return 1;
    }
    if (!name) return 1;
    if (!ProfileNameAllowed(name)) {
        LogF("*** Profile name \"%s\" refused: it cannot be a file name", name);
        return 0;
    }
    ProfileFile(name, path, MAX_PATH);
    if (IsFile(path)) return 1;
    if (checkOnly) return 0;
    SYSTEMTIME t;
    GetLocalTime(&t);
    char created[40];
    snprintf(created, sizeof created, "%02d/%02d/%02d %02d:%02d:%02d", t.wDay, t.wMonth, t.wYear, t.wHour, t.wMinute,
             t.wSecond);
    WritePrivateProfileStringA("Profile", "Created", created, path);
    return IsFile(path) ? 1 : 0;
}

void ConvertProfileSections() {
    char folder[MAX_PATH];
    bool first = !CreateProfileFile(nullptr, folder, 0);
    if (first) {
        InvalidateIniCache();
        char backup[MAX_PATH];
        snprintf(backup, sizeof backup, "%s", IniFilePath);
        char* dot = strrchr(backup, '.');
        char* slash = strrchr(backup, '\\');
        if (dot && (!slash || dot > slash)) *dot = 0;
        strncat(backup, " before Profiles files.ini", sizeof backup - strlen(backup) - 1);
        CopyFileA(IniFilePath, backup, FALSE);
        WriteLogLine("Converting profile sections into separate files in Profiles folder ...");
    }
    int created = 0;
    std::vector<std::string> names = SectionNames(IniFilePath);
    for (const auto& s : names) {
        if (s.size() <= 8 || !StartsWithNoCase(s.c_str(), "PROFILE.")) continue;
        std::string x = s.substr(8);
        char file[MAX_PATH];
        bool usable = UsableProfileFile(x.c_str(), file, sizeof file);
        if (!usable) {
            LogF("*** Profile \"%s\": the name cannot be a file name, left in the settings file", x.c_str());
            continue;
        }
        if (first) {
            char path[MAX_PATH];
            if (!IsFile(file) && CreateProfileFile(x.c_str(), path, 0)) created++;
            int included = 0;
            for (const char* kind : ProfileSectionKinds) {
                std::string from = std::string(kind) + "." + x;
                if (!HasSection(names, from)) continue;
                std::string body = ReadWholeSection(from.c_str(), IniFilePath);
                std::string text = body + std::string(2, '\0');
                WritePrivateProfileSectionA(kind, text.data(), file);
                // Only a copy that reads back the same allows the original to go.
                if (ReadWholeSection(kind, file) != body) {
                    LogF("*** Profile \"%s\": [%s] could not be copied, kept in the settings file", x.c_str(),
                         from.c_str());
                    continue;
                }
                WritePrivateProfileSectionA(from.c_str(), nullptr, IniFilePath);
                included++;
            }
            LogF("Profile \"%s\": %d section%s included", x.c_str(), included, included == 1 ? "" : "s");
        } else if (!IsFile(file)) {
            bool any = false;
            for (const char* kind : ProfileSectionKinds) any = any || HasSection(names, std::string(kind) + "." + x);
            if (!any) {
                WritePrivateProfileSectionA(s.c_str(), nullptr, IniFilePath);
                LogF("Profile \"%s\": removed as orphan", x.c_str());
            }
        }
    }
    InvalidateIniCache();
    LogF("Finished: %d Profile file%s created", created, created == 1 ? "" : "s");
}

int AcceptProfileName(const char* typed, char* name, size_t size) {
    char text[260];
    snprintf(text, sizeof text, "%s", typed ? typed : "");
    if (!text[0]) return 0;
    SectionSafeName(text);
    if (!ProfileNameAllowed(text)) return -1;
    snprintf(name, size, "%s", text);
    return 1;
}

INT_PTR CALLBACK ProfileNameDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) return TRUE;
    if (message != WM_COMMAND) return FALSE;
    if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
    }
    if (LOWORD(wParam) != IDOK) return FALSE;
    char typed[260] = {};
    GetDlgItemTextA(dialog, IDC_PROFILE_NAME, typed, sizeof typed);
    int accepted = AcceptProfileName(typed, CurrentProfileName, sizeof CurrentProfileName);
    if (accepted < 0)
        MessageBoxA(dialog, "A profile name cannot hold \\ / : * ? \" < > |, \"..\" or a device name.",
                    "Name a new Controls Profile", MB_OK | MB_ICONWARNING);
    if (accepted > 0) EndDialog(dialog, 1);
    return TRUE;
}

namespace {

void ReadEverythingFor(const char* aircraft) {
    ReadButtonsSection(aircraft, 1);
    ReadKeysSection(aircraft, 1);
    ReadAxesSection(aircraft);
    if (!ReadJoystickCalibration(aircraft)) ReadJoystickCalibration(nullptr);
}

}  // namespace

int ChooseProfileMenu(HWND dialog, int buttonId, int pickOnly, int page) {
    char aircraft[260];
    LoadedAircraftName(aircraft, sizeof aircraft);
    if (!pickOnly) CurrentProfileName[0] = 0;
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 1, "<< Cancel");
    if (!pickOnly) {
        AppendMenuA(menu, MF_STRING, 2, ">> New ...");
        AppendMenuA(menu, MF_STRING, 3, ">> New, based on ...");
    }
    std::vector<std::string> profiles;
    for (const auto& s : SectionNames(IniFilePath))
        if (s.size() > 8 && StartsWithNoCase(s.c_str(), "PROFILE.")) profiles.push_back(s.substr(8));
    UINT firstItem = pickOnly ? 2 : 4;
    for (size_t i = 0; i < profiles.size(); i++)
        AppendMenuA(menu, MF_STRING, firstItem + static_cast<UINT>(i), profiles[i].c_str());
    RECT r{};
    GetWindowRect(GetDlgItem(dialog, buttonId), &r);
    UINT choice = static_cast<UINT>(TrackPopupMenu(menu, TPM_CENTERALIGN | TPM_TOPALIGN | TPM_RETURNCMD,
                                                   (r.left + r.right) / 2, r.bottom, 0, dialog, nullptr));
    DestroyMenu(menu);
    bool fresh = false, based = false;
    if (!pickOnly && choice == 2) {
        fresh = true;
        char title[300], text[200], part[128] = {};
        snprintf(part, sizeof part, "%s", aircraft);
        LoadStringA(GetModuleHandleA(nullptr), 151, text, sizeof text);
        snprintf(title, sizeof title, text[0] ? text : "Aircraft Specific for \"%s\"", part);
        LoadStringA(GetModuleHandleA(nullptr), 152, text, sizeof text);
        // No: the new profile starts without axis assignments, once the axes exist to clear.
        CenteredMessageBox(dialog, text, title, MB_YESNO);
    } else if (!pickOnly && choice == 3) {
        if (ChooseProfileMenu(dialog, buttonId, 1, page) && CurrentProfileName[0]) {
            snprintf(BaseProfileName, sizeof BaseProfileName, "%s", CurrentProfileName);
            based = true;
        } else {
            fresh = true;
        }
        CurrentProfileName[0] = 0;
    } else if (choice >= firstItem && choice - firstItem < profiles.size()) {
        snprintf(CurrentProfileName, sizeof CurrentProfileName, "%s", profiles[choice - firstItem].c_str());
        PublishProfileName();
        if (pickOnly) return 1;
    } else {
        return 0;
    }
    if (fresh || based) {
        if (DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_PROFILE_NAME), dialog, ProfileNameDlgProc,
                            0) != 1)
            return 0;
        char path[MAX_PATH];
        if (ProfileMode == -1 && !CreateProfileFile(CurrentProfileName, path, 0)) return 0;
    }
    if (!CurrentProfileName[0]) return choice == 1 ? 0 : 1;
    // The aircraft joins the profile's list under its first free key.
    std::string section = std::string("Profile.") + CurrentProfileName;
    for (int n = 1; n < 10000; n++) {
        char key[16], v[16];
        snprintf(key, sizeof key, "%d", n);
        if (ReadIniKey(section.c_str(), key, "", v, 15, IniFilePath)) continue;
        WriteIniKey(section.c_str(), key, aircraft, IniFilePath);
        WriteIniKey(section.c_str(), nullptr, nullptr, IniFilePath);
        break;
    }
    char profile[ProfileNameSize];
    snprintf(profile, sizeof profile, "%s", CurrentProfileName);
    if (based) {
        ListProfiles(0, 0);
        if (ProfileAircraftName[0]) {
            char baseAircraft[260];
            snprintf(baseAircraft, sizeof baseAircraft, "%s", ProfileAircraftName);
            ReadEverythingFor(baseAircraft);
            snprintf(CurrentProfileName, sizeof CurrentProfileName, "%s", profile);
            PublishProfileName();
            WriteButtonsSection();
            WriteKeysSection();
            ReadEverythingFor(aircraft);
            return 1;
        }
        fresh = true;
    }
    if (fresh) {
        snprintf(CurrentProfileName, sizeof CurrentProfileName, "%s", profile);
        PublishProfileName();
        ReadEverythingFor(aircraft);
        return 1;
    }
    ListProfiles(page, 0);
    ReadEverythingFor(aircraft);
    return 1;
}

const char* CurrentProfileNameText() { return CurrentProfileName; }
