// The main window's tray icon and menu, its show/hide hot key, the menu hook
// that keeps the main menu open while check-mark items are flipped, and the
// one-shot hook that centres message boxes over their owner.
#pragma once
#include <windows.h>
#include <cstdint>

constexpr UINT WM_TRAYNOTIFY = WM_USER + 277;
constexpr UINT TrayIconId = 9995;
constexpr int HotKeyId = 1000;
constexpr UINT_PTR TrayClickTimerId = 100;

extern HHOOK CenterHookHandle;

void AddTrayIcon(HWND window);
void RemoveTrayIcon(HWND window);
void ShowTrayMenu(HWND window);
VOID CALLBACK TrayClickTimerProc(HWND window, UINT message, UINT_PTR id, DWORD time);
void OnTrayNotify(HWND window, WPARAM wParam, LPARAM lParam);
void OnHotKey(HWND window, WPARAM id);

// [General] InvokeTAVRIXOptionsKey as "key,shift code": the virtual key and the
// Win32 modifiers. Returns false for a value that registers nothing.
bool ParseHotKeySetting(const char* value, uint32_t* key, uint32_t* modifiers);
uint32_t ShiftCodeToModifiers(uint32_t shiftCode);
void RegisterShowHotKey(HWND window);
void UnregisterShowHotKey(HWND window);

LRESULT CALLBACK CenterMessageBoxHook(int code, WPARAM wParam, LPARAM lParam);
int CenteredMessageBox(HWND owner, const char* text, const char* caption, UINT flags);

LRESULT CALLBACK MenuCheckHook(int code, WPARAM wParam, LPARAM lParam);
void InstallMenuCheckHook();
void RemoveMenuCheckHook();
