// SimStandin.exe: command line, the "AceApp" window that journals what is
// posted to it, the user folder fixture and the frame ticker.
//
//   SimStandin [-pipe NAME] [-nowindow | -window] [-fly] [-framerate N] [-simversion 2020|2024]
//              [-userfolder PATH] [-menu] [-nomodule]
#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "sim_standin/standin.h"

StandinOptions Options;
CRITICAL_SECTION StateLock;
void StartServer();

namespace {

DWORD MainThreadId = 0;

LRESULT CALLBACK AceAppProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    static const struct { UINT msg; const char* name; } journalled[] = {
        {WM_COMMAND, "WM_COMMAND"}, {0x4CE, "0x4CE"}, {WM_KEYDOWN, "WM_KEYDOWN"}, {WM_KEYUP, "WM_KEYUP"},
        {WM_SYSKEYDOWN, "WM_SYSKEYDOWN"}, {WM_SYSKEYUP, "WM_SYSKEYUP"}, {WM_CHAR, "WM_CHAR"},
    };
    if (AceAppMouseMessage(hwnd, msg, wParam, lParam)) return 0;
    for (const auto& j : journalled)
        if (msg == j.msg) {
            char line[128];
            snprintf(line, sizeof line, "window %s %llu %lld ms=%lu", j.name, (unsigned long long)wParam, (long long)lParam,
                     GetTickCount());
            Journal(line);
            return 0;
        }
    if (HandleHangMessage(msg, wParam)) return 0;
    if (MessageWindowsRequest(hwnd, msg, wParam, lParam)) return 0;
    if (msg == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

HWND CreateAceAppWindow(HINSTANCE inst) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = AceAppProc;
    wc.hInstance = inst;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    wc.lpszClassName = "AceApp";
    RegisterClassA(&wc);
    HWND h = CreateWindowA("AceApp", "Simulator Stand-in", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 480,
                           240, nullptr, nullptr, inst, nullptr);
    if (h) ShowWindow(h, SW_SHOWNOACTIVATE);
    return h;
}

DWORD WINAPI Ticker(void*) {
    DWORD last = GetTickCount();
    for (;;) {
        int rate = Options.frameRate > 0 && Options.frameRate <= 200 ? Options.frameRate : 30;
        Sleep(1000 / rate);
        DWORD now = GetTickCount();
        Lock lock;
        TickFrame((now - last) / 1000.0);
        last = now;
    }
    return 0;
}

void WriteIfMissing(const std::string& path, const std::string& text) {
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return;
    size_t slash = path.find_last_of('\\');
    if (slash != std::string::npos) SHCreateDirectoryExA(nullptr, path.substr(0, slash).c_str(), nullptr);
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    DWORD done;
    WriteFile(f, text.data(), (DWORD)text.size(), &done, nullptr);
    CloseHandle(f);
}

// Below the packages folder: the WASM module's marker (our own layout.json;
// left out with -nomodule) and a weather station file of two records.
void PrepareModuleFiles(const std::string& packages) {
    std::string marker = packages + "Community\\tavrix-lvar-module\\layout.json";
    if (Options.noModule)
        DeleteFileA(marker.c_str());
    else
        WriteIfMissing(marker, "{\"content\": [], \"note\": \"stand-in marker of the TAVRIX L:var module\"}\r\n");
    struct { const char* id; float lat, lon, elevation; const char* text; } stations[] = {
        {"KSEA", 47.449f, -122.309f, 132.0f, "SEA"}, {"EGLL", 51.4706f, -0.4619f, 25.0f, ""}};
    std::string bin;
    for (auto& s : stations) {
        bin.append(s.id, 4);
        for (float f : {s.lat, s.lon, s.elevation}) bin.append(reinterpret_cast<const char*>(&f), 4);
        bin += (char)strlen(s.text);
        bin += s.text;
    }
    WriteIfMissing(packages + "weather\\WXMAPPING.BIN", bin);
}

// The user folder fixture: UserCfg.opt with the packages path, the loaded
// flight, a flight plan and the loaded aircraft's aircraft.cfg, each made only
// when missing so that tests may put their own in place first.
void PrepareUserFolder() {
    if (Options.userFolder.empty()) {
        char appData[MAX_PATH] = "";
        DWORD n = GetEnvironmentVariableA("APPDATA", appData, sizeof appData);
        if (n == 0 || n >= sizeof appData) SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, 0, appData);
        Options.userFolder = std::string(appData) + (Options.simVersion == 2024 ? "\\Microsoft Flight Simulator 2024"
                                                                                : "\\Microsoft Flight Simulator");
    }
    if (Options.userFolder.back() != '\\') Options.userFolder += '\\';
    const std::string& u = Options.userFolder;
    SHCreateDirectoryExA(nullptr, (u + "Packages").c_str(), nullptr);
    WriteIfMissing(u + "UserCfg.opt", "Version 64\r\nInstalledPackagesPath \"" + u + "Packages\"\r\n");
    PrepareModuleFiles(u + "Packages\\");
    WriteIfMissing(u + "Standin Flight.FLT",
                   "[Main]\r\nTitle=Standin Flight\r\n\r\n[SimVars.0]\r\nLatitude=47.4490\r\nLongitude=-122.3093\r\n");
    WriteIfMissing(u + "Standin Plan.PLN",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<SimBase.Document Type=\"AceXML\" version=\"1,0\">\r\n"
                   "<FlightPlan.FlightPlan>\r\n<DepartureID>KSEA</DepartureID>\r\n<DestinationID>KPAE</DestinationID>\r\n"
                   "</FlightPlan.FlightPlan>\r\n</SimBase.Document>\r\n");
    WriteIfMissing(u + "SimObjects\\Airplanes\\Standin Trainer\\aircraft.cfg",
                   "[GENERAL]\r\natc_type = \"Cessna\"\r\natc_model = \"C172\"\r\nicao_type_designator = \"C172\"\r\n"
                   "icao_manufacturer = \"CESSNA\"\r\nicao_model = \"172 Skyhawk\"\r\n\r\n"
                   "[FLTSIM.0]\r\ntitle = \"Standin Trainer 172\"\r\nicao_airline = \"\"\r\n\r\n"
                   "[FLTSIM.1]\r\ntitle = \"Standin Trainer 172 Airline\"\r\nicao_airline = \"STD\"\r\n");
}

void ParseCommandLine() {
    int argc = __argc;
    char** argv = __argv;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        bool more = i + 1 < argc;
        if (a == "-pipe" && more) Options.pipeName = argv[++i];
        else if (a == "-nowindow") Options.window = false;
        else if (a == "-window") Options.window = true;
        else if (a == "-fly") Options.fly = true;
        else if (a == "-menu") Options.startInMenu = true;
        else if (a == "-nomodule") Options.noModule = true;
        else if (a == "-framerate" && more) Options.frameRate = atoi(argv[++i]);
        else if (a == "-simversion" && more) Options.simVersion = atoi(argv[++i]);
        else if (a == "-userfolder" && more) Options.userFolder = argv[++i];
    }
}

}  // namespace

void RequestQuit() { PostThreadMessageA(MainThreadId, WM_QUIT, 0, 0); }

int WINAPI WinMain(HINSTANCE inst, HINSTANCE, LPSTR, int) {
    MainThreadId = GetCurrentThreadId();
    InitializeCriticalSection(&StateLock);
    ParseCommandLine();
    PrepareUserFolder();
    {
        Lock lock;
        InitialiseSim();
    }
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);   // the thread's queue exists before anyone posts
    HWND window = Options.window ? CreateAceAppWindow(inst) : nullptr;
    StartServer();
    HANDLE t = CreateThread(nullptr, 0, Ticker, nullptr, 0, nullptr);
    if (t) CloseHandle(t);
    Journal("started pipe " + Options.pipeName + " userfolder " + Options.userFolder);
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    if (window && IsWindow(window)) DestroyWindow(window);
    Sleep(100);   // let the quit messages drain through the pipes
    ExitProcess(0);
}
