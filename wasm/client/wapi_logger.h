// The WASM client's own leveled log: a file of its own beside the program, or
// each line handed to a callback (which puts it into the program log), and
// optionally the console. One logger exists per process.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdio>

// Levels, named as the [WAPI] LogLevel values.
enum WapiLogLevel { WapiLevelDisable = 1, WapiLevelInfo = 2, WapiLevelBuffer = 3, WapiLevelDebug = 4,
                    WapiLevelTrace = 5, WapiLevelEnable = 6 };
// Sinks: console, file or callback, both.
enum WapiLogSink { WapiSinkConsole = 2, WapiSinkFile = 3, WapiSinkBoth = 4 };

typedef void (*WapiLogCallback)(const char* text);

class WapiLogger {
public:
    // With a base name: file mode (base + ".log", the older file kept as
    // base + "_prev.log"), level 2, sink 3. Without: console, level 2, sink 2.
    explicit WapiLogger(const char* baseName);
    // Lines go to the callback (level 2, sink 3).
    explicit WapiLogger(WapiLogCallback callback);
    ~WapiLogger();

    // The process's logger, made as a console logger when there is none.
    static WapiLogger* GetInstance();
    // The process's logger, or null before one exists.
    static WapiLogger* Existing();
    // Makes l the process's logger (the first one made stays otherwise).
    static void Install(WapiLogger* l);

    void Error(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Info(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Debug(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Trace(const char* format, ...) __attribute__((format(printf, 2, 3)));

    void SetLevel(int level) { level_ = level; }
    int Level() const { return level_; }
    void SetSink(int sink) { sink_ = sink; }
    const char* FileName() const { return fileName_; }
    // Closes the file (at stop); later lines to the file are dropped.
    void CloseFile();

    // Local time as "Mon Dec 14 2026 23:20:13.042".
    static void TimeStamp(char* out, size_t size);

private:
    void Write(int minimumLevel, const char* tag, const char* format, va_list args);

    FILE* file_ = nullptr;
    int level_ = WapiLevelInfo;
    int sink_ = WapiSinkConsole;
    char fileName_[MAX_PATH + 8] = "";
    WapiLogCallback callback_ = nullptr;
    CRITICAL_SECTION lock_;
};
