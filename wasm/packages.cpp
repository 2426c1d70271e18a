#include "wasm/packages.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "core/settings/options.h"
#include "offsets/simlink/sim_connection.h"

namespace {

char FsPath[FsPathMax + 2];        // packages folder with its backslash
size_t FsPathLength;
char UserFolder[MAX_PATH];         // folder of UserCfg.opt with its backslash
SRWLOCK FsPathLock = SRWLOCK_INIT;

// The line reads: InstalledPackagesPath "folder"; the folder starts at the
// 24th character and ends before the last.
const char* const PathKey = "InstalledPackagesPath";
const size_t FolderStart = 23;

struct Place {
    int version;
    const char* variable;
    const char* format;
    const char* found;
    bool store;
};
const Place Places[] = {
    {2020, "APPDATA", "%s\\Microsoft Flight Simulator\\", "MSFS2020 Steam installation detected: ", false},
    {2020, "LOCALAPPDATA", "%s\\Packages\\Microsoft.FlightSimulator_8wekyb3d8bbwe\\", "MSFS2020 MS Store installation detected", true},
    {2024, "APPDATA", "%s\\Microsoft Flight Simulator 2024\\", "MSFS 2024 Steam installation detected", false},
    {2024, "LOCALAPPDATA", "%s\\Packages\\Microsoft.Limitless_8wekyb3d8bbwe\\", "MSFS2024 MS Store installation detected", true},
};

// Opens UserCfg.opt of the first place that has one; folder gets the
// user-data folder.
FILE* OpenUserCfg(char* cfgPath, size_t cfgSize, char* folder, size_t folderSize) {
    int version = SimVersion == 2024 ? 2024 : 2020;
    for (const Place& p : Places) {
        if (p.version != version) continue;
        char base[MAX_PATH] = "", root[MAX_PATH];
        GetEnvironmentVariableA(p.variable, base, sizeof base);
        snprintf(root, sizeof root, p.format, base);
        snprintf(cfgPath, cfgSize, "%s%s", root, p.store ? "LocalCache\\UserCfg.opt" : "UserCfg.opt");
        FILE* f = fopen(cfgPath, "r");
        if (!f) continue;
        WriteLogLine(p.found);
        snprintf(folder, folderSize, "%s%s", root, p.store ? "LocalState\\" : "");
        return f;
    }
    LogF("Cannot open UserCfg.opt at '%s'", cfgPath);
    return nullptr;
}

// The folder of the InstalledPackagesPath line, or false.
bool ReadPackagesLine(FILE* f, char* folder, size_t size) {
    char line[1024];
    while (fgets(line, sizeof line, f)) {
        if (!strstr(line, PathKey)) continue;
        line[strcspn(line, "\r\n")] = 0;
        size_t length = strlen(line);
        // A line too short to hold a folder, or a folder with no room for
        // its backslash, is no usable path.
        if (length <= FolderStart + 1) return false;
        size_t folderLength = length - FolderStart - 1;
        if (folderLength > FsPathMax || folderLength + 2 > size) return false;
        memcpy(folder, line + FolderStart, folderLength);
        folder[folderLength] = 0;
        if (folder[folderLength - 1] != '\\') strcat(folder, "\\");
        return strlen(folder) <= FsPathMax;
    }
    return false;
}

}  // namespace

size_t FindFsPath(char* path, size_t size) {
    if (RunningOnClientPC) return 0;
    AcquireSRWLockExclusive(&FsPathLock);
    if (!FsPathLength) {
        char cfgPath[MAX_PATH] = "", folder[MAX_PATH] = "";
        if (FILE* f = OpenUserCfg(cfgPath, sizeof cfgPath, folder, sizeof folder)) {
            LogF("Checking for FS path in '%s'", cfgPath);
            char found[FsPathMax + 2];
            if (ReadPackagesLine(f, found, sizeof found)) {
                snprintf(FsPath, sizeof FsPath, "%s", found);
                FsPathLength = strlen(FsPath);
                snprintf(UserFolder, sizeof UserFolder, "%s", folder);
                LogF("FS path found = %s", FsPath);
            } else {
                FsPath[0] = 0;
                FsPathLength = 0;
                LogF("No FS path found in %s", cfgPath);
            }
            fclose(f);
        }
    }
    size_t length = FsPathLength < size ? FsPathLength : 0;
    if (size) snprintf(path, size, "%s", length ? FsPath : "");
    ReleaseSRWLockExclusive(&FsPathLock);
    return length;
}

const char* FsUserFolder() { return UserFolder; }

void ForgetFsPath() {
    AcquireSRWLockExclusive(&FsPathLock);
    FsPath[0] = 0;
    FsPathLength = 0;
    UserFolder[0] = 0;
    ReleaseSRWLockExclusive(&FsPathLock);
}
