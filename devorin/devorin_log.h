// Devorin's log: one file beside the program, mirrored to a console, in three
// line forms (timed, plain, error). Nothing is written while no file is open.
#pragma once
#include <windows.h>

#include <string>

// The program path cut at the last '.' of its file name (never of a folder)
// with ".log" appended; a name without a '.' just gets ".log".
std::string LogPathForProgram(const std::string& programPath);

// Notes the start tick (the time base of timed lines) and creates the file
// anew; false leaves the program silent.
bool OpenDevorinLog(const std::string& path);
bool DevorinLogOpen();
// The console that mirrors the log, and the banner that heads both.
void OpenDevorinConsole();
void WriteBanner();
// Closing line, then the file is closed and the console released.
void CloseDevorinLog();

void WriteLogText(const char* text);   // as given, to file and console
void TimedLine(const char* text);      // "% 9d: %s"
void PlainLine(const char* text);      // "  %s"
void PlainLineF(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "Error %d [%08X] returned on %s (%s)" as a timed line, code from the caller.
void ErrorLine(DWORD code, const char* label, const char* detail);
