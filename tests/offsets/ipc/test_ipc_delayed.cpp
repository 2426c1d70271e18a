// Delayed writes seen from a client in another process. The server runs in this
// test program so that the test can stand in for the frame handler: it calls
// ServiceQueuedWrites, as each simulator frame will, with a window that
// applies WM_FLUSHWRITES as the simulator link's window will.
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <cstdint>
#include <set>
#include <string>

#include "core/app.h"
#include "offsets/ipc/ipc_server.h"
#include "offsets/ipc/ipc_windows.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/simlink/sim_link.h"
#include "test_support.h"

namespace {

void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Runs the command-line client and serves its requests while it runs.
std::string RunClient(const std::string& args) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE readEnd, writeEnd;
    if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) return "";
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = writeEnd;
    si.hStdError = writeEnd;
    PROCESS_INFORMATION pi{};
    std::string line = "\"" + BuiltProgram("bin\\ipc_client.exe") + "\" --pid " +
                       std::to_string(GetCurrentProcessId()) + " --window AVRXMAIN " + args;
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) return "";
    CloseHandle(writeEnd);
    DWORD start = GetTickCount();
    while (MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, 100, QS_ALLINPUT) != WAIT_OBJECT_0) {
        Pump();
        if (GetTickCount() - start > Patience) {
            TerminateProcess(pi.hProcess, 9);
            break;
        }
    }
    std::string out;
    char buffer[512];
    DWORD n;
    while (ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr) && n) out.append(buffer, n);
    CloseHandle(readEnd);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return out;
}

std::set<DWORD> ThreadsOfThisProcess() {
    std::set<DWORD> ids;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return ids;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) ids.insert(entry.th32ThreadID);
    CloseHandle(snapshot);
    return ids;
}

LRESULT CALLBACK FlushWindowProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_FLUSHWRITES) {
        FlushQueuedWrites();
        return 0;
    }
    return DefWindowProcA(w, m, wp, lp);
}

TEST(DelayedWrites, TheWritesAfterTheDelayByteLandAfterTheDelayInOrder) {
    IpcMessageId = RegisterWindowMessageA("ZoruzEzi:IPC");
    IpcMessageId2 = RegisterWindowMessageA("DAVERUZOV:IPC");
    ASSERT_TRUE(CreateIpcWindows(GetModuleHandleA(nullptr)));
    WNDCLASSA wc{};
    wc.lpfnWndProc = FlushWindowProc;
    wc.lpszClassName = "TestSimConnectWindow";
    RegisterClassA(&wc);
    HWND flushWindow = CreateWindowA("TestSimConnectWindow", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(flushWindow, nullptr);
    fStartedSim = true;   // written bytes then reach the read image

    // 250 (0xFA) ms into 0x3BD0, then two writes that overlap: applied in
    // order they leave 11 11 22 22 at 0x0D70. The longest delay the byte
    // holds keeps a delay taken in the wrong unit far from the right one.
    std::string out = RunClient("w:3BD0:FA w:0D70:11111111 w:0D72:2222 w:4300:AABB");
    EXPECT_NE(out.find("result=1"), std::string::npos) << out;
    EXPECT_EQ(QueuedWriteCount(), 2u + 1u);
    EXPECT_EQ(QueuedWriteDelay(), 250);
    EXPECT_EQ(OffsetWriteImage[DelayOffset], 250) << "the delay write itself is applied at once";

    out = RunClient("r1:0D70:4 r1:4300:2");
    EXPECT_NE(out.find("0D70:00000000"), std::string::npos) << "queued writes were applied early: " << out;
    EXPECT_NE(out.find("4300:0000"), std::string::npos) << out;

    std::set<DWORD> before = ThreadsOfThisProcess();
    ServiceQueuedWrites(flushWindow);   // a simulator frame
    ServiceQueuedWrites(flushWindow);   // the next frame: one flush is already pending
    // The timer thread cannot end before this test pumps its message.
    std::set<DWORD> started = ThreadsOfThisProcess();
    for (DWORD id : before) started.erase(id);
    ASSERT_EQ(started.size(), 1u) << "one timer thread for the pending flush";
    HANDLE timer = OpenThread(THREAD_QUERY_INFORMATION | SYNCHRONIZE, FALSE, *started.begin());
    ASSERT_NE(timer, nullptr);
    ASSERT_TRUE(WaitFor([] { Pump(); return QueuedWriteCount() == 0; }));
    ASSERT_EQ(WaitForSingleObject(timer, Patience), WAIT_OBJECT_0);
    // The timer thread's life as the system noted it: its delay, then the
    // flush it sends to this thread's window.
    FILETIME created, exited, kernel, user;
    ASSERT_TRUE(GetThreadTimes(timer, &created, &exited, &kernel, &user));
    CloseHandle(timer);
    int64_t took = int64_t(FileTimeMs(exited)) - int64_t(FileTimeMs(created));
    // 250 ms. Wrong below: the flush at the frame itself, without the delay.
    // Wrong above: the byte taken as 55 ms ticks (13.75 s) or as seconds
    // (the wait for the flush fails).
    EXPECT_GE(took, 245);
    EXPECT_LT(took, 5000);

    out = RunClient("r1:0D70:4 r4:4300:2");
    EXPECT_NE(out.find("0D70:11112222"), std::string::npos) << out;
    EXPECT_NE(out.find("4300:AABB"), std::string::npos) << out;

    // The next request without the delay byte writes at once.
    out = RunClient("w:0D74:33");
    EXPECT_EQ(QueuedWriteCount(), 0u);
    EXPECT_EQ(OffsetSideBuffer[4], 0x33);
    fStartedSim = false;
}

}  // namespace
