// The floor of the IPC benchmark: a window that answers the registered IPC
// message by opening and mapping the client's file mapping, and nothing else.
#include <windows.h>

namespace {

UINT IpcMessage;

LRESULT CALLBACK FloorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == IpcMessage) {
        char name[261];
        if (!GlobalGetAtomNameA(static_cast<ATOM>(wParam), name, sizeof name)) return 0;
        HANDLE mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, name);
        if (!mapping) return 0;
        void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0);
        if (view) UnmapViewOfFile(view);
        CloseHandle(mapping);
        return view ? 1 : 0;
    }
    if (message == WM_CLOSE) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    IpcMessage = RegisterWindowMessageA("ZoruzEzi:IPC");
    WNDCLASSA wc{};
    wc.lpfnWndProc = FloorProc;
    wc.hInstance = instance;
    wc.lpszClassName = "TavrixBenchFloor";
    RegisterClassA(&wc);
    CreateWindowA("TavrixBenchFloor", "floor", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr, instance, nullptr);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    return 0;
}
