// For tests that run the program's code in their own process: the program's
// log file in a fresh folder named after the running test.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "core/log.h"
#include "test_support.h"

// Closes any log, points the program's paths at a new folder and starts a log
// there with LogOptions 1. Returns the folder (with its trailing backslash).
inline std::string StartTestLog(const std::string& prefix) {
    CloseLogFile();
    std::string dir = FreshFolder(prefix + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    SetupFilePaths((dir + "TAVRIX7.exe").c_str());
    LogPathFolder[0] = 0;
    LogFolderState = 0;
    LogOptions = 1;
    StartNewLogFile(2);
    return dir;
}
