// The stand-in's pipes: one thread per client connection reads frames and
// hands whole calls to the simulation; one thread per control connection reads
// command lines. Every length read from a pipe is checked before it is used.
#include <cstdio>
#include <deque>
#include <initializer_list>

#include "sim_standin/standin.h"
#include "simconnect/sc_wire.h"

std::vector<ClientPtr> Clients;

namespace {

const DWORD WriteWaitMs = 5000;
const size_t JournalKeep = 200000;

CRITICAL_SECTION JournalLock;
std::deque<std::string> JournalText;
size_t JournalBase = 0;   // number of the first line kept
int NextClientNumber = 1;

struct JournalInit {
    JournalInit() { InitializeCriticalSection(&JournalLock); }
} journalInit;

// Reads exactly n bytes; gives up on a broken pipe or, when stop is given,
// once *stop is set (checked every 200 ms).
bool ReadExact(HANDLE pipe, HANDLE ev, void* out, DWORD n, const volatile bool* stop = nullptr) {
    uint8_t* p = static_cast<uint8_t*>(out);
    while (n > 0) {
        OVERLAPPED ov{};
        ov.hEvent = ev;
        DWORD got = 0;
        if (!ReadFile(pipe, p, n, &got, &ov)) {
            DWORD err = GetLastError();
            if (err == ERROR_IO_PENDING) {
                while (WaitForSingleObject(ev, 200) == WAIT_TIMEOUT)
                    if (stop && *stop) {
                        CancelIoEx(pipe, &ov);
                        break;
                    }
                if (!GetOverlappedResult(pipe, &ov, &got, TRUE)) return false;
            } else if (err != ERROR_MORE_DATA) {
                return false;
            }
        }
        if (got == 0) return false;
        p += got;
        n -= got;
    }
    return true;
}

bool WriteAll(HANDLE pipe, HANDLE ev, const void* data, DWORD n) {
    OVERLAPPED ov{};
    ov.hEvent = ev;
    DWORD done = 0;
    if (!WriteFile(pipe, data, n, &done, &ov)) {
        if (GetLastError() != ERROR_IO_PENDING) return false;
        if (WaitForSingleObject(ev, WriteWaitMs) != WAIT_OBJECT_0) {
            CancelIoEx(pipe, &ov);
            GetOverlappedResult(pipe, &ov, &done, TRUE);
            return false;
        }
        if (!GetOverlappedResult(pipe, &ov, &done, FALSE)) return false;
    }
    return done == n;
}

HANDLE NewPipe(const std::string& path) {
    return CreateNamedPipeA(path.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES, 65536,
                            65536, 0, nullptr);
}

bool AwaitClient(HANDLE pipe) {
    OVERLAPPED ov{};
    ov.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    bool ok = ConnectNamedPipe(pipe, &ov) != 0;
    if (!ok) {
        DWORD err = GetLastError();
        if (err == ERROR_PIPE_CONNECTED) ok = true;
        else if (err == ERROR_IO_PENDING) {
            DWORD dummy;
            ok = GetOverlappedResult(pipe, &ov, &dummy, TRUE) != 0;
        }
    }
    CloseHandle(ov.hEvent);
    return ok;
}

// Reads whatever the pipe holds (at most n bytes, at least one).
bool ReadSome(HANDLE pipe, HANDLE ev, uint8_t* out, DWORD n, DWORD& got, const volatile bool* stop) {
    OVERLAPPED ov{};
    ov.hEvent = ev;
    got = 0;
    if (!ReadFile(pipe, out, n, &got, &ov)) {
        DWORD err = GetLastError();
        if (err == ERROR_IO_PENDING) {
            while (WaitForSingleObject(ev, 200) == WAIT_TIMEOUT)
                if (*stop) {
                    CancelIoEx(pipe, &ov);
                    break;
                }
            if (!GetOverlappedResult(pipe, &ov, &got, TRUE)) return false;
        } else if (err != ERROR_MORE_DATA) {
            return false;
        }
    }
    return got > 0;
}

DWORD WINAPI ClientThread(void* param) {
    ClientPtr c(static_cast<ClientPtr*>(param)[0]);
    delete static_cast<ClientPtr*>(param);
    HANDLE readEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // Frames arrive back to back; read in large pieces and cut them out here.
    std::vector<uint8_t> buf;
    size_t used = 0;
    bool ok = true;
    while (ok) {
        uint8_t chunk[65536];
        DWORD got;
        if (!ReadSome(c->pipe, readEvent, chunk, sizeof chunk, got, &c->dead)) break;
        buf.insert(buf.end(), chunk, chunk + got);
        Lock lock;
        while (!c->dead) {
            if (buf.size() - used < 4) break;
            uint32_t len;
            memcpy(&len, &buf[used], 4);
            if (len < 8 || len > ScMaxFrame) {
                Journal("#" + std::to_string(c->number) + " bad frame length " + std::to_string(len));
                ok = false;
                break;
            }
            if (buf.size() - used - 4 < len) break;
            const uint8_t* frame = &buf[used + 4];
            uint32_t call, sendId;
            memcpy(&call, frame, 4);
            memcpy(&sendId, frame + 4, 4);
            HandleCall(*c, call, sendId, frame + 8, len - 8);
            used += 4 + (size_t)len;
        }
        if (c->dead) break;
        buf.erase(buf.begin(), buf.begin() + used);
        used = 0;
    }
    {
        Lock lock;
        c->dead = true;
        ClientGone(*c);
        for (size_t i = 0; i < Clients.size(); i++)
            if (Clients[i] == c) {
                Clients.erase(Clients.begin() + i);
                break;
            }
        // Closed, not disconnected: the client still reads what was sent
        // last (a quit message) before it sees the pipe end.
        CloseHandle(c->pipe);
        c->pipe = INVALID_HANDLE_VALUE;
    }
    CloseHandle(readEvent);
    return 0;
}

// Keeps one instance of the pipe waiting and hands each connected instance to
// serve(), which owns it from then on.
void ListenOn(const std::string& path, void (*serve)(HANDLE pipe)) {
    for (;;) {
        HANDLE pipe = NewPipe(path);
        if (pipe == INVALID_HANDLE_VALUE) {
            Sleep(100);
            continue;
        }
        if (!AwaitClient(pipe)) {
            CloseHandle(pipe);
            continue;
        }
        serve(pipe);
    }
}

void ServeClient(HANDLE pipe) {
    auto c = std::make_shared<Client>();
    c->pipe = pipe;
    c->writeEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    {
        Lock lock;
        c->number = NextClientNumber++;
        Clients.push_back(c);
    }
    HANDLE t = CreateThread(nullptr, 0, ClientThread, new ClientPtr(c), 0, nullptr);
    if (t) CloseHandle(t);
}

DWORD WINAPI ClientListener(void*) {
    ListenOn("\\\\.\\pipe\\" + Options.pipeName, ServeClient);
    return 0;
}

// Control connection: text lines in, reply lines out (the last one starts
// "OK" or "ERR").
DWORD WINAPI ControlThread(void* param) {
    HANDLE pipe = param;
    HANDLE ev = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE wev = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::string line;
    char ch;
    for (;;) {
        if (!ReadExact(pipe, ev, &ch, 1)) break;
        if (ch == '\r') continue;
        if (ch != '\n') {
            if (line.size() < 1 << 20) line += ch;   // overlong lines are cut, never grown without end
            continue;
        }
        std::string reply = RunControlCommand(line);
        line.clear();
        if (!WriteAll(pipe, wev, reply.data(), (DWORD)reply.size())) break;
    }
    DisconnectNamedPipe(pipe);
    CloseHandle(pipe);
    CloseHandle(ev);
    CloseHandle(wev);
    return 0;
}

void ServeControl(HANDLE pipe) {
    HANDLE t = CreateThread(nullptr, 0, ControlThread, pipe, 0, nullptr);
    if (t) CloseHandle(t);
}

DWORD WINAPI ControlListener(void*) {
    ListenOn("\\\\.\\pipe\\" + Options.pipeName + ".ctl", ServeControl);
    return 0;
}

}  // namespace

// Several listeners each keep one pipe instance waiting, so that clients
// connecting at the same moment find a free instance.
void StartServer() {
    for (auto fn : {ClientListener, ClientListener, ClientListener, ClientListener, ControlListener, ControlListener}) {
        HANDLE t = CreateThread(nullptr, 0, fn, nullptr, 0, nullptr);
        if (t) CloseHandle(t);
    }
}

void Journal(const std::string& line) {
    EnterCriticalSection(&JournalLock);
    JournalText.push_back(line);
    if (JournalText.size() > JournalKeep) {
        JournalText.pop_front();
        JournalBase++;
    }
    LeaveCriticalSection(&JournalLock);
}

size_t JournalLines(size_t from, std::vector<std::string>& out) {
    EnterCriticalSection(&JournalLock);
    size_t end = JournalBase + JournalText.size();
    for (size_t i = from < JournalBase ? JournalBase : from; i < end; i++) out.push_back(JournalText[i - JournalBase]);
    LeaveCriticalSection(&JournalLock);
    return end;
}

void SendFrame(Client& c, uint32_t frameType, const void* data, size_t size) {
    if (c.dead || c.pipe == INVALID_HANDLE_VALUE) return;
    std::vector<uint8_t> f(8 + size);
    uint32_t len = (uint32_t)(4 + size);
    memcpy(&f[0], &len, 4);
    memcpy(&f[4], &frameType, 4);
    if (size) memcpy(&f[8], data, size);
    if (!WriteAll(c.pipe, c.writeEvent, f.data(), (DWORD)f.size())) DropClient(c);
}

void SendMessageBytes(Client& c, const std::vector<uint8_t>& msg) {
    SendFrame(c, ScFrameMessage, msg.data(), msg.size());
}

void SendException(Client& c, DWORD code, DWORD sendId, DWORD index) {
    Msg m(SIMCONNECT_RECV_ID_EXCEPTION);
    m.U32(code);
    m.U32(sendId);
    m.U32(index);
    SendMessageBytes(c, m.Finish());
    Journal("#" + std::to_string(c.number) + " -> exception " + std::to_string(code) + " sendid " +
            std::to_string(sendId) + " index " + std::to_string(index));
}

void DropClient(Client& c) {
    if (c.dead) return;
    c.dead = true;
    // The client's thread sees its read cancelled and closes the pipe.
    CancelIoEx(c.pipe, nullptr);
}

ClientPtr FindClient(const std::string& key) {
    char* end = nullptr;
    long n = strtol(key.c_str(), &end, 10);
    bool isNumber = !key.empty() && end && *end == 0;
    for (auto it = Clients.rbegin(); it != Clients.rend(); ++it) {
        if ((*it)->dead) continue;
        if (isNumber ? (*it)->number == n : _stricmp((*it)->name.c_str(), key.c_str()) == 0) return *it;
    }
    return nullptr;
}
