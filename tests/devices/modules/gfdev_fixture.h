// A program folder holding one build of our module driver double with its
// fixture, the trace of the calls it received, and its scripted input.
#pragma once
#include <windows.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

struct GfdevFolder {
    std::string folder;   // with its backslash
    std::string event;    // the double's input event

    // variant: "whole", "noterm" or "core"; cfg: the fixture's lines.
    GfdevFolder(const std::string& name, const std::string& variant, const std::string& cfg) {
        folder = FreshFolder(name);
        event = "Local\\gfdev_" + name;
        CopyFileA(BuiltProgram(("tests\\gfdev\\" + variant + "\\GFDEV64.DLL").c_str()).c_str(),
                  (folder + "GFDEV64.DLL").c_str(), FALSE);
        WriteTextFile(folder + "gfdev.cfg", "event " + event + "\n" + cfg);
    }

    // The calls traced since the last take, one per line.
    std::vector<std::string> Take() const {
        std::string path = folder + "gfdev_trace.txt";
        std::istringstream in(ReadTextFile(path));
        DeleteFileA(path.c_str());
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) lines.push_back(line);
        return lines;
    }

    // Hands lines of scripted input to the double's thread and waits until it
    // has acted on the last one (traced as "input T U -> result" or
    // "connect -> result"); returns that trace line, "" on time-out.
    std::string Input(const std::string& lines, const std::string& lastTrace, DWORD ms = Patience) const {
        size_t before = Count(ReadTextFile(folder + "gfdev_trace.txt"), lastTrace);
        if (FILE* f = fopen((folder + "gfdev_input.txt").c_str(), "ab")) {
            fwrite(lines.data(), 1, lines.size(), f);
            fclose(f);
        }
        HANDLE e = OpenEventA(EVENT_MODIFY_STATE, FALSE, event.c_str());
        if (!e) return "";
        SetEvent(e);
        CloseHandle(e);
        std::string found;
        WaitFor([&] {
            std::string trace = ReadTextFile(folder + "gfdev_trace.txt");
            if (Count(trace, lastTrace) <= before) return false;
            size_t at = trace.rfind(lastTrace);
            found = trace.substr(at, trace.find('\n', at) - at);
            return true;
        }, ms);
        return found;
    }

    static size_t Count(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
        return n;
    }
};
