#include "connected_program.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "ipc_client.h"

void ConnectedProgram::Start(const std::string& name, const std::string& ini) {
    folder = std::make_unique<TavrixFolder>(name, ini);
    std::string probe = BuildDir() + "\\tests\\probes\\test_addon.dll";
    ASSERT_TRUE(CopyFileA(probe.c_str(), (folder->folder + "test_addon.dll").c_str(), FALSE));
    ASSERT_TRUE(sim.Start(name + "_" + std::to_string(GetCurrentProcessId()), "-window"));
    ASSERT_NE(nullptr, FindProcessWindow("AceApp", sim.Proc().Id(), Patience));
    ASSERT_TRUE(StartTavrix(tavrix, *folder));
    main = FindProcessWindow("FS98MAIN", tavrix.Id(), Patience);
    ASSERT_TRUE(WaitFor([this] { return Has("Number of FS control/events registered"); })) << folder->Log();
    ASSERT_TRUE(sim.Ok("scenario flying"));
    // Flying starts the user aircraft's data; until its position arrives the
    // program may still drop writes, so tests begin once it is in the offsets.
    ASSERT_TRUE(WaitFor(
        [this] {
            int64_t latitude = 0;
            return ReadBytes(0x0560, &latitude, 8) && latitude != 0;
        }))
        << folder->Log();
}

void ConnectedProgram::Stop() {
    if (tavrix.Running()) {
        EXPECT_EQ(StopTavrix(tavrix), 0);
    }
}

bool WriteProgramBytes(HWND main, uint16_t offset, const void* data, uint32_t size) {
    IpcClient c;
    if (!IpcOpen(c, main)) return false;
    IpcBegin(c);
    bool served = IpcAddWrite(c, offset, size, data) && IpcSend(c) == 1;
    IpcClose(c);
    return served;
}

bool ReadProgramBytes(HWND main, uint16_t offset, void* data, uint32_t size) {
    IpcClient c;
    if (!IpcOpen(c, main)) return false;
    IpcBegin(c);
    uint8_t* at = IpcAddRead(c, offset, size);
    bool served = at && IpcSend(c) == 1;
    if (served) memcpy(data, at, size);
    IpcClose(c);
    return served;
}

bool ConnectedProgram::WriteBytes(uint16_t offset, const void* data, uint32_t size) const {
    return WriteProgramBytes(main, offset, data, size);
}

bool ConnectedProgram::ReadBytes(uint16_t offset, void* data, uint32_t size) const {
    return ReadProgramBytes(main, offset, data, size);
}

std::vector<std::pair<uint32_t, int32_t>> SentControls(Standin& sim, size_t from, std::initializer_list<uint32_t> controls) {
    std::vector<std::pair<uint32_t, int32_t>> out;
    std::vector<std::string> journal = sim.Journal();
    for (size_t i = from; i < journal.size(); i++)
        for (uint32_t c : controls) {
            std::string key = " TransmitClientEvent 0 " + std::to_string(c) + " ";
            size_t at = journal[i].find(key);
            if (at != std::string::npos)
                out.push_back({c, static_cast<int32_t>(strtoull(journal[i].c_str() + at + key.size(), nullptr, 10))});
        }
    return out;
}

ConnectedProgram* StartDialogProgram(DialogDriver& driver, const std::string& name, const std::string& ini,
                                     UINT command, const char* caption,
                                     const std::function<void(ConnectedProgram&)>& prepare) {
    auto* program = new ConnectedProgram;
    program->Start(name, ini);
    driver.main = program->main;
    driver.process = program->tavrix.Id();
    if (!program->main || ::testing::Test::HasFatalFailure()) return program;
    if (prepare) prepare(*program);
    // The file reaches its steady form once the LAN server has written its
    // ports and a save has followed the connection.
    WaitFor([&] { return ProgramSettings(*program).find("Port2=") != std::string::npos; });
    // The title settles once the LAN server waits for clients; tests compare it.
    WaitFor([&] {
        char title[256] = "";
        GetWindowTextA(program->main, title, sizeof title);
        return strstr(title, "getting ready") == nullptr;
    });
    PostMessageA(driver.main, WM_COMMAND, command, 0);
    HWND d = nullptr;
    WaitFor([&] { return (d = driver.Find(caption, true)) != nullptr && GetDlgItem(d, IDOK); });
    EXPECT_NE(d, nullptr) << caption;
    if (d) driver.Close(d, IDOK);
    return program;
}

void StopDialogProgram(ConnectedProgram*& program) {
    if (program) program->Stop();
    delete program;
    program = nullptr;
}

std::string ProgramSettings(const ConnectedProgram& program) {
    return ReadTextFile(program.folder->folder + "TAVRIX7.ini");
}
