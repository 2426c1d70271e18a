#include "core/threads.h"

#include "core/log.h"
#include "core/settings/options.h"

namespace {

bool FirstMaskedThread = true;

// Bit 14 paces thread starts so that each one can be told apart in the log.
constexpr int LogThreadStarts = 14;
constexpr int LogThreads = 4;

void ApplyAffinity(HANDLE thread) {
    DWORD_PTR previous = SetThreadAffinityMask(thread, ThreadAffinityMask);
    if (FirstMaskedThread) {
        if (previous)
            LogF("### Changed TAVRIX thread affinity mask from %d [x%02X] to %d [x%02X]", static_cast<int>(previous),
                 static_cast<unsigned>(previous), static_cast<int>(ThreadAffinityMask), ThreadAffinityMask);
        else
            LogF("### Failed to set TAVRIX general thread affinity mask to %d [x%02X], Error = %d",
                 static_cast<int>(ThreadAffinityMask), ThreadAffinityMask, static_cast<int>(GetLastError()));
    }
    FirstMaskedThread = false;
}

}  // namespace

HANDLE CreateNamedThread(LPTHREAD_START_ROUTINE routine, void* context, DWORD* threadId, const char* name) {
    if (LogOn(LogThreadStarts)) LogF("About to create thread for %s", name);
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, routine, context, 0, &id);
    if (threadId) *threadId = id;
    if (!thread) {
        LogF("**** Thread creation failed for %s", name);
        return nullptr;
    }
    if (LogOn(LogThreads)) LogF("**** Thread %d created for %s", static_cast<int>(id), name);
    if (ThreadAffinityMask) ApplyAffinity(thread);
    if (LogOn(LogThreadStarts)) {
        Sleep(3000);
        WriteLogLine("... Thread started okay");
    }
    return thread;
}
