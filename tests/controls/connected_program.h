// What the end-to-end control tests share: TAVRIX7.exe in a fresh folder with
// the test add-on beside it, connected to a stand-in that shows its "AceApp"
// window, started and stopped as a user would.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dialog_driver.h"
#include "tests/simconnect/standin_control.h"
#include "test_support.h"

struct ConnectedProgram {
    Standin sim;
    Process tavrix;
    std::unique_ptr<TavrixFolder> folder;
    HWND main = nullptr;

    // Starts both and waits until the program has registered its controls with
    // the stand-in, which then flies. Reports failures as gtest assertions.
    void Start(const std::string& name, const std::string& ini);
    // Exits the program through its menu; its exit code must be 0.
    void Stop();
    bool Has(const std::string& text) const { return folder->Log().find(text) != std::string::npos; }
    // One IPC request of our client to the running program: true when served.
    bool WriteBytes(uint16_t offset, const void* data, uint32_t size) const;
    bool ReadBytes(uint16_t offset, void* data, uint32_t size) const;
};

// One IPC request of our client to the program whose main window this is: true when served.
bool WriteProgramBytes(HWND main, uint16_t offset, const void* data, uint32_t size);
bool ReadProgramBytes(HWND main, uint16_t offset, void* data, uint32_t size);

// Every transmission of these controls by the program in the stand-in's
// journal from line `from` on, in order: control and value.
std::vector<std::pair<uint32_t, int32_t>> SentControls(Standin& sim, size_t from, std::initializer_list<uint32_t> controls);

// TAVRIX7.exe for a suite of dialog tests, started once: `driver` is pointed
// at it, and the settings file is brought to the form it keeps (the LAN
// server's ports written, then the dialog `command` opens, its caption
// beginning with `caption`, and is closed with OK). `prepare` runs before
// that dialog, for files it lists. Null when the start failed.
ConnectedProgram* StartDialogProgram(DialogDriver& driver, const std::string& name, const std::string& ini,
                                     UINT command, const char* caption,
                                     const std::function<void(ConnectedProgram&)>& prepare = nullptr);
// Exits it through its menu and forgets it.
void StopDialogProgram(ConnectedProgram*& program);
// The main settings file as it stands.
std::string ProgramSettings(const ConnectedProgram& program);
