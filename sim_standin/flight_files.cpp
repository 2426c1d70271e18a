// What the simulator writes beside a saved flight.
#include "sim_standin/standin.h"

void WriteWeatherBeside(const std::string& flightPath) {
    std::string path = flightPath;
    size_t slash = path.find_last_of("\\/"), dot = path.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.resize(dot);
    path += ".WX";
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    const char body[] = "[Weather]\r\nTheme=Standin\r\n";
    DWORD done;
    WriteFile(f, body, sizeof body - 1, &done, nullptr);
    CloseHandle(f);
}
