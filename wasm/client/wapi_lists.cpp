#include "wasm/client/wapi_lists.h"

#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>

#include "core/window/main_window.h"
#include "wasm/client/wapi_logger.h"
#include "wasm/client/wapi_start.h"
#include "wasm/client/wasm_client.h"

namespace {

std::string Welcome() {
    char text[4096];
    BuildWelcomeText(text, sizeof text);
    return text;
}

void ShowText(const std::string& text) {
    if (WelcomeTextWindow) SetWindowTextA(WelcomeTextWindow, text.c_str());
}

}  // namespace

void ListLvarsCommand(HWND, UINT, LPARAM) {
    if (!WapiInstance) return;
    std::unordered_map<int, std::string> names;
    WapiInstance->GetLvarList(names);
    WapiLogger* log = WapiLogger::GetInstance();
    log->Info("We have %03llu lvars: ", (unsigned long long)names.size());
    for (int i = 0; i < (int)names.size(); i++)
        log->Info("    ID=%03d %s = %f", i, names[i].c_str(), WapiInstance->GetLvar(i));
    std::map<std::string, double> values;
    WapiInstance->GetLvarValues(values);
    std::string text = Welcome();
    text.reserve(text.size() + 93 * values.size() + 512);
    char line[128];
    for (const auto& [name, value] : values) {
        snprintf(line, sizeof line, "%s = %f\r\n", name.c_str(), value);
        text += line;
    }
    ShowText(text);
}

void ListHvarsCommand(HWND, UINT, LPARAM) {
    if (!WapiInstance) return;
    std::unordered_map<int, std::string> names;
    WapiInstance->GetHvarList(names);
    WapiLogger* log = WapiLogger::GetInstance();
    std::string text = Welcome();
    char line[128];
    for (int i = 0; i < (int)names.size(); i++) {
        log->Info("ID=%03d %s", i, names[i].c_str());
        snprintf(line, sizeof line, "%03d: %s\r\n", i, names[i].c_str());
        text += line;
    }
    ShowText(text);
}

void ReloadWasmCommand(HWND, UINT, LPARAM) { ReloadWasmModule(); }

void ReloadAndListLvarsCommand(HWND window, UINT, LPARAM lParam) {
    ShowText("Sending WASM reload request...");
    ReloadWasmModule();
    Sleep(350);
    ListLvarsCommand(window, 40066, lParam);
}
