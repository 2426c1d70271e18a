#include "devorin/devorin_log.h"

#include <cstdarg>
#include <cstdio>

namespace {

constexpr char Banner[] = "********* Devorin, Version %s by Kesvar *********\r\n";
constexpr char Version[] = "2.00";
constexpr char ClosingLine[] = "********* Devorin Log file closed *********\r\n";
constexpr COORD ConsoleSize = {132, 500};

DWORD StartTick;
HANDLE LogFile = INVALID_HANDLE_VALUE;
HANDLE ConsoleOut;
bool ConsoleAllocated;

std::string FormatV(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    int n = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n <= 0) return "";
    std::string out(static_cast<size_t>(n), '\0');
    vsnprintf(out.data(), out.size() + 1, format, args);
    return out;
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string out = FormatV(format, args);
    va_end(args);
    return out;
}

void WriteAll(HANDLE h, const std::string& text) {
    DWORD written = 0;
    WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

void Emit(const std::string& text) {
    if (LogFile == INVALID_HANDLE_VALUE) return;
    WriteAll(LogFile, text);
    if (ConsoleOut && ConsoleOut != INVALID_HANDLE_VALUE) WriteAll(ConsoleOut, text);
}

}  // namespace

std::string LogPathForProgram(const std::string& programPath) {
    // Only a dot after the last separator belongs to the file name.
    size_t nameStart = programPath.find_last_of("\\/:");
    nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
    size_t dot = programPath.rfind('.');
    if (dot == std::string::npos || dot < nameStart) return programPath + ".log";
    return programPath.substr(0, dot) + ".log";
}

bool OpenDevorinLog(const std::string& path) {
    StartTick = GetTickCount();
    LogFile = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    return LogFile != INVALID_HANDLE_VALUE;
}

bool DevorinLogOpen() { return LogFile != INVALID_HANDLE_VALUE; }

void OpenDevorinConsole() {
    // A program started from a console keeps that one; its error handle serves as well.
    ConsoleAllocated = AllocConsole() != 0;
    if (ConsoleAllocated) SetConsoleTitleA("Devorin Console Log");
    ConsoleOut = GetStdHandle(STD_ERROR_HANDLE);
    if (ConsoleAllocated) SetConsoleScreenBufferSize(ConsoleOut, ConsoleSize);
}

void WriteBanner() { Emit(Format(Banner, Version)); }

void CloseDevorinLog() {
    if (LogFile == INVALID_HANDLE_VALUE) return;
    Emit(ClosingLine);
    CloseHandle(LogFile);
    LogFile = INVALID_HANDLE_VALUE;
    ConsoleOut = nullptr;
    if (ConsoleAllocated) FreeConsole();
    ConsoleAllocated = false;
}

void WriteLogText(const char* text) { Emit(text); }

void TimedLine(const char* text) {
    Emit(Format("% 9d: %s\r\n", static_cast<int>(GetTickCount() - StartTick), text));
}

void PlainLine(const char* text) { Emit(Format("  %s\r\n", text)); }

void PlainLineF(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatV(format, args);
    va_end(args);
    PlainLine(text.c_str());
}

void ErrorLine(DWORD code, const char* label, const char* detail) {
    TimedLine(Format("Error %d [%08X] returned on %s (%s)", static_cast<int>(code),
                     static_cast<unsigned>(code), label, detail).c_str());
}
