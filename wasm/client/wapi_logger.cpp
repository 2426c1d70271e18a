#include "wasm/client/wapi_logger.h"

#include <cstdarg>
#include <cstring>

namespace {

WapiLogger* Instance;
SRWLOCK InstanceLock = SRWLOCK_INIT;

const char* const Days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Each tag is ten characters wide, so the texts line up after the stamp.
const char* const TagError = " [ERROR]: ";
const char* const TagInfo = "  [INFO]: ";
const char* const TagDebug = " [DEBUG]: ";
const char* const TagTrace = " [TRACE]: ";

}  // namespace

WapiLogger::WapiLogger(const char* baseName) {
    InitializeCriticalSection(&lock_);
    if (!baseName) return;
    sink_ = WapiSinkFile;
    snprintf(fileName_, sizeof fileName_, "%s.log", baseName);
    char previous[MAX_PATH + 16];
    snprintf(previous, sizeof previous, "%s_prev.log", baseName);
    if (GetFileAttributesA(fileName_) != INVALID_FILE_ATTRIBUTES) {
        DeleteFileA(previous);
        MoveFileA(fileName_, previous);
    }
    file_ = fopen(fileName_, "w");
}

WapiLogger::WapiLogger(WapiLogCallback callback) : sink_(WapiSinkFile), callback_(callback) {
    InitializeCriticalSection(&lock_);
}

WapiLogger::~WapiLogger() {
    CloseFile();
    DeleteCriticalSection(&lock_);
}

WapiLogger* WapiLogger::GetInstance() {
    AcquireSRWLockExclusive(&InstanceLock);
    if (!Instance) Instance = new WapiLogger(static_cast<const char*>(nullptr));
    WapiLogger* l = Instance;
    ReleaseSRWLockExclusive(&InstanceLock);
    return l;
}

WapiLogger* WapiLogger::Existing() {
    AcquireSRWLockShared(&InstanceLock);
    WapiLogger* l = Instance;
    ReleaseSRWLockShared(&InstanceLock);
    return l;
}

void WapiLogger::Install(WapiLogger* l) {
    AcquireSRWLockExclusive(&InstanceLock);
    Instance = l;
    ReleaseSRWLockExclusive(&InstanceLock);
}

void WapiLogger::CloseFile() {
    EnterCriticalSection(&lock_);
    if (file_) fclose(file_);
    file_ = nullptr;
    LeaveCriticalSection(&lock_);
}

void WapiLogger::TimeStamp(char* out, size_t size) {
    SYSTEMTIME t;
    GetLocalTime(&t);
    snprintf(out, size, "%s %s %02u %04u %02u:%02u:%02u.%03u", Days[t.wDayOfWeek % 7], Months[(t.wMonth + 11) % 12],
             t.wDay, t.wYear, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
}

void WapiLogger::Write(int minimumLevel, const char* tag, const char* format, va_list args) {
    if (level_ < minimumLevel) return;
    char text[2048];
    vsnprintf(text, sizeof text, format, args);
    char stamp[64] = "";
    if (sink_ != WapiSinkFile || !callback_) TimeStamp(stamp, sizeof stamp);
    if (sink_ == WapiSinkFile || sink_ == WapiSinkBoth) {
        EnterCriticalSection(&lock_);
        if (callback_) {
            char line[2100];
            snprintf(line, sizeof line, "%s%s", tag, text);
            callback_(line);
        } else if (file_) {
            fprintf(file_, "%s  %s%s\n", stamp, tag, text);
            fflush(file_);
        }
        LeaveCriticalSection(&lock_);
    }
    if (sink_ == WapiSinkConsole || sink_ == WapiSinkBoth) {
        printf("%s  %s%s\n", stamp, tag, text);
        fflush(stdout);
    }
}

#define WAPI_WRITE(level, tag)             \
    va_list args;                          \
    va_start(args, format);                \
    Write(level, tag, format, args);       \
    va_end(args)

void WapiLogger::Error(const char* format, ...) { WAPI_WRITE(0, TagError); }
void WapiLogger::Info(const char* format, ...) { WAPI_WRITE(WapiLevelInfo, TagInfo); }
void WapiLogger::Debug(const char* format, ...) { WAPI_WRITE(WapiLevelDebug, TagDebug); }
void WapiLogger::Trace(const char* format, ...) { WAPI_WRITE(WapiLevelTrace, TagTrace); }
