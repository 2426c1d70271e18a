#include "core/update/version_check.h"

#include <windows.h>
#include <shellapi.h>
#include <softpub.h>
#include <wincrypt.h>
#include <winhttp.h>
#include <wintrust.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "core/log.h"
#include "core/settings/options.h"

// The update server of release builds; the settings file can name another.
#ifndef TAVRIX_UPDATE_SERVER_HOST
#define TAVRIX_UPDATE_SERVER_HOST ""
#endif

namespace {

char ServerHost[256];
INTERNET_PORT ServerPort = INTERNET_DEFAULT_HTTP_PORT;
char DownloadBase[256];
char UpdatePublisher[256] = "TAVRIX Software";
char DownloadAddress[300] = "https://www.tavrix.example/download";

// Seconds, not minutes: the check holds up the start of the program.
const int TimeoutMs = 5000;
const DWORD BodyCap = 64;                          // "7506" needs four of them
const unsigned long long PackageCap = 256ull << 20;
const DWORD UnzipWaitMs = 120000;

const char DownloadsKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const char DownloadsValue[] = "{374DE290-123F-4565-9164-39C4925E467B}";

struct Internet {
    HINTERNET h = nullptr;
    ~Internet() {
        if (h) WinHttpCloseHandle(h);
    }
};

void Widen(const char* text, wchar_t* out, int size) {
    if (!MultiByteToWideChar(CP_ACP, 0, text, -1, out, size)) out[0] = 0;
}

void SettingsPath(char* path, size_t size) {
    char module[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, module, sizeof module);
    if (n == 0 || n >= sizeof module) {
        path[0] = 0;
        return;
    }
    char* dot = strrchr(module, '.');
    char* slash = strrchr(module, '\\');
    if (dot && (!slash || dot > slash)) *dot = 0;
    snprintf(path, size, "%s.ini", module);
}

// "host[:port]"; a port outside 1-65535 leaves no server.
void SetServer(const char* value) {
    snprintf(ServerHost, sizeof ServerHost, "%s", value);
    ServerPort = INTERNET_DEFAULT_HTTP_PORT;
    char* colon = strrchr(ServerHost, ':');
    if (!colon) return;
    *colon = 0;
    char* end;
    long port = strtol(colon + 1, &end, 10);
    if (*end || port < 1 || port > 65535) {
        AppendLogF("**** Update server '%s' refused: bad port\r\n", value);
        ServerHost[0] = 0;
        return;
    }
    ServerPort = INTERNET_PORT(port);
}

// Every wait of a request, the wait for the response's headers included, in seconds.
void LimitWaits(HINTERNET request) {
    WinHttpSetTimeouts(request, TimeoutMs, TimeoutMs, TimeoutMs, TimeoutMs);
    DWORD ms = TimeoutMs;
    WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &ms, sizeof ms);
}

bool StartsNoCase(const char* text, const char* start) { return _strnicmp(text, start, strlen(start)) == 0; }

}  // namespace

void ReadUpdateSettings() {
    char ini[MAX_PATH + 8], value[256];
    SettingsPath(ini, sizeof ini);
    GetPrivateProfileStringA("General", "UpdateServerHost", TAVRIX_UPDATE_SERVER_HOST, value, sizeof value, ini);
    SetServer(value);
    GetPrivateProfileStringA("General", "UpdatePublisher", "", value, sizeof value, ini);
    if (value[0]) snprintf(UpdatePublisher, sizeof UpdatePublisher, "%s", value);
    GetPrivateProfileStringA("General", "UpdateDownloadBase", "", value, sizeof value, ini);
    if (!value[0] && ServerHost[0]) snprintf(value, sizeof value, "https://%s", ServerHost);
    DownloadBase[0] = 0;
    if (value[0] && !StartsNoCase(value, "https://"))
        AppendLogF("**** Update download address '%s' refused: only https:// addresses are used\r\n", value);
    else if (value[0]) {
        snprintf(DownloadBase, sizeof DownloadBase, "%s", value);
        size_t n = strlen(DownloadBase);
        if (n && DownloadBase[n - 1] == '/') DownloadBase[n - 1] = 0;
        snprintf(DownloadAddress, sizeof DownloadAddress, "%s/download", DownloadBase);
    }
}

const char* ReleaseDownloadAddress() { return DownloadAddress; }

int GetLatestRelease() {
    ReadUpdateSettings();
    if (!ServerHost[0]) return -1;
    wchar_t host[256];
    Widen(ServerHost, host, 256);
    Internet session, connection, request;
    session.h = WinHttpOpen(L"TAVRIX7", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                            WINHTTP_NO_PROXY_BYPASS, 0);
    if (session.h) WinHttpSetTimeouts(session.h, TimeoutMs, TimeoutMs, TimeoutMs, TimeoutMs);
    if (session.h) connection.h = WinHttpConnect(session.h, host, ServerPort, 0);
    if (connection.h)
        request.h = WinHttpOpenRequest(connection.h, L"GET", L"/version.txt", L"HTTP/1.1", WINHTTP_NO_REFERER,
                                       WINHTTP_DEFAULT_ACCEPT_TYPES, 0);
    if (request.h) LimitWaits(request.h);
    bool ok = request.h &&
              WinHttpSendRequest(request.h, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) &&
              WinHttpReceiveResponse(request.h, nullptr);
    if (!ok) {
        AppendLogF("**** GetLatestRelease: Error %d has occurred.\r\n", int(GetLastError()));
        return -1;
    }
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(request.h, &available)) {
        AppendLogF("**** GetLatestRelease: Error %u in WinHttpQueryDataAvailable.\r\n", unsigned(GetLastError()));
        available = 0;
    }
    // Only the number at the start matters: at most BodyCap bytes are read,
    // however much the server offers.
    char body[BodyCap + 1] = {};
    DWORD total = 0;
    while (available && total < BodyCap) {
        DWORD got = 0;
        if (!WinHttpReadData(request.h, body + total, BodyCap - total, &got)) {
            AppendLogF("**** GetLatestRelease: Error %u in WinHttpReadData.\r\n", unsigned(GetLastError()));
            return -1;
        }
        if (got == 0) break;
        total += got;
    }
    if (total == 0) return -1;
    long release = strtol(body, nullptr, 10);
    return release < 0 || release > 999999 ? -1 : int(release);
}

namespace {

// Reads an https:// address into a file. A wrong status, a transfer shorter
// than announced or one beyond PackageCap fails.
DWORD DownloadError;   // why the last download failed

bool Failed() {
    DownloadError = GetLastError();
    if (!DownloadError) DownloadError = ERROR_INVALID_DATA;
    return false;
}

bool Download(const char* url, const char* path) {
    DownloadError = 0;
    wchar_t wide[600], host[256], object[600];
    Widen(url, wide, 600);
    URL_COMPONENTS parts = {};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = host;
    parts.dwHostNameLength = 256;
    parts.lpszUrlPath = object;
    parts.dwUrlPathLength = 600;
    if (!WinHttpCrackUrl(wide, 0, 0, &parts) || parts.nScheme != INTERNET_SCHEME_HTTPS) return Failed();
    Internet session, connection, request;
    session.h = WinHttpOpen(L"TAVRIX7", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                            WINHTTP_NO_PROXY_BYPASS, 0);
    if (!session.h) return Failed();
    WinHttpSetTimeouts(session.h, TimeoutMs, TimeoutMs, TimeoutMs, 2 * TimeoutMs);
    connection.h = WinHttpConnect(session.h, host, parts.nPort, 0);
    if (!connection.h) return Failed();
    request.h = WinHttpOpenRequest(connection.h, L"GET", object, L"HTTP/1.1", WINHTTP_NO_REFERER,
                                   WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE | WINHTTP_FLAG_REFRESH);
    if (request.h) LimitWaits(request.h);
    if (!request.h ||
        !WinHttpSendRequest(request.h, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !WinHttpReceiveResponse(request.h, nullptr))
        return Failed();
    DWORD status = 0, size = sizeof status;
    if (!WinHttpQueryHeaders(request.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX) ||
        status != 200)
        return Failed();
    wchar_t lengthText[32];
    DWORD lengthSize = sizeof lengthText;
    long long announced = -1;
    if (WinHttpQueryHeaders(request.h, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, lengthText,
                            &lengthSize, WINHTTP_NO_HEADER_INDEX))
        announced = _wtoi64(lengthText);
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Failed();
    unsigned long long total = 0;
    bool ok = true;
    static char buffer[64 * 1024];
    for (;;) {
        DWORD got = 0, written = 0;
        if (!WinHttpReadData(request.h, buffer, sizeof buffer, &got)) {
            DownloadError = GetLastError();
            ok = false;
            break;
        }
        if (got == 0) break;
        total += got;
        if (total > PackageCap || !WriteFile(file, buffer, got, &written, nullptr) || written != got) {
            ok = false;
            break;
        }
    }
    CloseHandle(file);
    if (announced >= 0 && total != (unsigned long long)announced) ok = false;
    if (!ok) {
        DeleteFileA(path);
        if (!DownloadError) DownloadError = ERROR_INVALID_DATA;
    }
    return ok;
}

// "Utils\unzip.exe -o PKG -d DIR", hidden, awaited (bounded); true on exit code 0.
bool Unzip(const char* package, const char* folder) {
    char unzip[MAX_PATH], command[3 * MAX_PATH + 64];
    ProgramFolderFile(unzip, sizeof unzip, "Utils\\unzip.exe");
    snprintf(command, sizeof command, "\"%s\" -o \"%s\" -d \"%s\"", unzip, package, folder[0] ? folder : ".");
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(unzip, command, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
        AppendLogF("**** Error %u starting '%s'\r\n", unsigned(GetLastError()), unzip);
        return false;
    }
    DWORD code = 1;
    if (WaitForSingleObject(pi.hProcess, UnzipWaitMs) != WAIT_OBJECT_0) {
        TerminateProcess(pi.hProcess, 1);
        AppendLogF("**** Unzipping '%s' did not finish in %lu seconds\r\n", package, UnzipWaitMs / 1000);
    } else if (GetExitCodeProcess(pi.hProcess, &code) && code != 0) {
        AppendLogF("**** Error unzipping '%s': unzip ended with %lu\r\n", package, code);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code == 0;
}

bool ChainTrusted(PCCERT_CHAIN_CONTEXT chain) {
    const DWORD fatal = CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN | CERT_TRUST_IS_NOT_SIGNATURE_VALID |
                        CERT_TRUST_IS_NOT_TIME_VALID | CERT_TRUST_IS_REVOKED | CERT_TRUST_IS_CYCLIC;
    if (!chain || (chain->TrustStatus.dwErrorStatus & fatal)) return false;
    CERT_CHAIN_POLICY_PARA para = {};
    para.cbSize = sizeof para;
    CERT_CHAIN_POLICY_STATUS status = {};
    status.cbSize = sizeof status;
    return CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_BASE, chain, &para, &status) && status.dwError == 0;
}

// True when the open file carries a valid Authenticode signature, chained to
// a trusted root, whose signer is UpdatePublisher.
bool SignedByPublisher(HANDLE file, const char* path) {
    wchar_t widePath[MAX_PATH];
    Widen(path, widePath, MAX_PATH);
    WINTRUST_FILE_INFO info = {};
    info.cbStruct = sizeof info;
    info.pcwszFilePath = widePath;
    info.hFile = file;
    WINTRUST_DATA data = {};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &info;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    data.dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    LONG trust = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    char signer[256] = "";
    if (trust == ERROR_SUCCESS) {
        CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(data.hWVTStateData);
        CRYPT_PROVIDER_SGNR* sgnr = provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
        CRYPT_PROVIDER_CERT* cert = sgnr ? WTHelperGetProvCertFromChain(sgnr, 0) : nullptr;
        // The signer's chain must end in a trusted root: some WinVerifyTrust
        // implementations (Wine's) pass a chain to an unknown root.
        if (!sgnr || !ChainTrusted(sgnr->pChainContext)) trust = LONG(CERT_E_UNTRUSTEDROOT);
        else if (cert && cert->pCert)
            CertGetNameStringA(cert->pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, signer, sizeof signer);
    }
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    if (trust != ERROR_SUCCESS) {
        AppendLogF("**** Installer '%s' has no valid signature (0x%08lX)\r\n", path, (unsigned long)trust);
        return false;
    }
    if (strcmp(signer, UpdatePublisher) != 0) {
        AppendLogF("**** Installer '%s' is signed by '%s', not by '%s'\r\n", path, signer, UpdatePublisher);
        return false;
    }
    return true;
}

void DownloadsFolder(char* folder, DWORD size) {
    folder[0] = 0;
    HKEY key;
    DWORD type = 0, got = size - 1;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, DownloadsKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        LONG r = RegQueryValueExA(key, DownloadsValue, nullptr, &type, reinterpret_cast<BYTE*>(folder), &got);
        RegCloseKey(key);
        if (r == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ) && got < size) {
            folder[got] = 0;
            return;
        }
    }
    folder[0] = 0;
    AppendLogText("**** Error reading registry for User' download folder\r\n");
}

// Folder and name joined; the bare name when there is no folder.
void InFolder(char* out, size_t size, const char* folder, const char* name) {
    if (folder[0])
        snprintf(out, size, "%s\\%s", folder, name);
    else
        snprintf(out, size, "%s", name);
}

}  // namespace

int DownloadAndInstallUpdate() {
    if (!DownloadBase[0]) {
        AppendLogText("**** No https address to download the new version from\r\n");
        return 0;
    }
    char url[600], name[64], downloads[257], package[MAX_PATH + 64], installer[MAX_PATH + 64];
    snprintf(name, sizeof name, "Install_TAVRIX%s.zip", NewVersionText);
    snprintf(url, sizeof url, "%s/download/%s", DownloadBase, name);
    DownloadsFolder(downloads, sizeof downloads);
    InFolder(package, sizeof package, downloads, name);
    InFolder(installer, sizeof installer, downloads, "Install_TAVRIX7\\Install_TAVRIX7.exe");

    AppendLogF("**** Downloading from '%s'\r\n", url);
    if (!Download(url, package)) {
        AppendLogF("**** Download failed: error %lu\r\n", DownloadError);
        AppendLogF("**** Error downloading '%s'\r\n", package);
        return 0;
    }
    AppendLogF("**** New version downloaded - unzipping '%s'\r\n", package);
    // An installer left from an earlier download must never stand in for this one.
    DeleteFileA(installer);
    bool unpacked = Unzip(package, downloads);
    DeleteFileA(package);
    AppendLogF("**** Zip file '%s' remived\r\n", package);
    if (!unpacked) return 0;

    // Held open against writers from its check until it is started, so the
    // file started is the file checked.
    HANDLE held = CreateFileA(installer, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (held == INVALID_HANDLE_VALUE || !SignedByPublisher(held, installer)) {
        if (held == INVALID_HANDLE_VALUE) AppendLogF("**** Installer '%s' not found in the download\r\n", installer);
        else CloseHandle(held);
        DeleteFileA(installer);
        AppendLogText("**** The downloaded installer was not verified and has been removed\r\n");
        return 0;
    }
    const char* question =
        StartMode != 0 ? "The latest version of TAVRIX7 is ready for installation.\r\nIf you install now, TAVRIX7 will "
                         "exit, but you must manually quit MSFS.\r\nInstall now?\r\n"
                       : "The latest version of TAVRIX7 is ready for installation.\r\nIf you install, TAVRIX7 will "
                         "exit.\r\nInstall now?\r\n";
    if (MessageBoxA(nullptr, question, "Ready to Unstall", MB_YESNO | MB_ICONQUESTION) != IDYES) {
        CloseHandle(held);
        AppendLogF("**** New version avaiable to install - please run: %s\\Install_TAVRIX7\\Install_TAVRIX7.exe\r\n",
                   downloads);
        return 2;
    }
    HINSTANCE started = ShellExecuteA(nullptr, "open", installer, nullptr, nullptr, SW_SHOWDEFAULT);
    CloseHandle(held);
    if (reinterpret_cast<INT_PTR>(started) <= 32) {
        AppendLogF("**** Error %d starting the installer '%s'\r\n", int(reinterpret_cast<INT_PTR>(started)), installer);
        return 2;
    }
    AppendLogText("**** Installer started - exiting...\r\n");
    ExitProcess(0);
}
