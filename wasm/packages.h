// The simulator's folders, read from its UserCfg.opt: the installed-packages
// folder and the user-data folder that holds UserCfg.opt.
#pragma once
#include <cstddef>

constexpr size_t FsPathMax = 255;   // characters of either folder

// Copies the packages folder (ending with a backslash) into path and returns
// its length; 0 (path empty) when not found, and always 0 on a client PC,
// which leaves path untouched. Found once and kept; searched again while not
// found. size should be at least FsPathMax + 1.
size_t FindFsPath(char* path, size_t size);
// The user-data folder found with it (ending with a backslash), "" until then.
const char* FsUserFolder();
// Forgets what was found (tests; a new run searches afresh).
void ForgetFsPath();
