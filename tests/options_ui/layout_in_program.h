// The layout check of a dialog of the running program, made inside it by the
// test add-on, where the captions can be measured at the dialog's own font:
// the same rules as LayoutProblems, with the captions added.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/controls/connected_program.h"

inline std::vector<std::string> LayoutInProgram(const ConnectedProgram& program, HWND dialog) {
    static uint32_t next = 0;
    uint32_t number = ++next;
    uint32_t request[3] = {0x5459414C, number, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(dialog))};
    if (!program.WriteBytes(0x67F0, request, sizeof request)) return {"the request could not be written"};
    const std::string record = program.folder->folder + "test_addon.dll.txt";
    const std::string prefix = "layout " + std::to_string(number) + " ";
    std::string text;
    // Answered on the program's next tick (55 ms).
    if (!WaitFor([&] { return (text = ReadTextFile(record)).find(prefix + "done ") != std::string::npos; }))
        return {"no answer from the add-on in the program"};
    std::vector<std::string> problems;
    for (size_t at = 0; (at = text.find(prefix, at)) != std::string::npos;) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at + prefix.size(), end - at - prefix.size());
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("done ", 0) != 0) problems.push_back(line);
        at = end;
    }
    return problems;
}
