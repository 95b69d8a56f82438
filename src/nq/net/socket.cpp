// Socket helpers, threaded host-name lookup and the TCP socket events.
//
// Host-name lookup: the caller and one lookup thread share a LookupRequest.
//
//   caller                                  lookup thread
//   ------                                  -------------
//   allocate, fill, start thread ──────────> getaddrinfo(host, port)
//   every 100 ms: state == done?            store result code and address
//     yes: read result, free record         state: pending -> done
//     time-out: state: pending -> abandoned   (if it was abandoned: free record)
//       (if it was already done: free it)
//
// The state changes by atomic exchange, so exactly one side frees the record
// whatever the order. An abandoned thread finishes on its own; nobody joins it.
//
// Packet frame (NQPacketTCP): 2-byte big-endian length L (at most 8190), then
// L payload bytes; frames are parsed in place in an 8192-byte buffer and the
// remainder moved to the front after each frame. A length of 8191 or more
// closes the connection.
#include "nq/net/socket.h"

#include "nq/kernel/gamelog.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

enum { kLookupPending = 0, kLookupDone = 1, kLookupAbandoned = 2 };
enum { kMaxHostName = 255 };

// Shared between ResolveAddress and one lookup thread. The caller fills the request fields before
// the thread starts. The thread writes resultCode and result before its exchange to done, so the
// caller reads them only after it has seen done.
struct LookupRequest {
    char host[kMaxHostName + 1];
    int port;
    int socketType;
    int protocol;
    int family;            // 0 = any
    std::atomic<int> state;  // pending, done (by the thread) or abandoned (by the caller)
    int resultCode;        // written by the thread before it marks the record done
    // Zeroed by the value-initialising new in NewRequest. It holds the address SelectLookupResult
    // picked and is meaningful only when resultCode is 0.
    sockaddr_storage result;
};

// Read once per ResolveAddress call, so a change affects only lookups started after it.
std::atomic<int> g_lookupTimeoutSeconds{30};
// Each lookup thread loads it when it runs; null selects getaddrinfo.
std::atomic<LookupFunction> g_lookupFunction{nullptr};
// NewRequest raises it and FreeRequest lowers it, so it counts records allocated and not yet
// deleted, including those an abandoned thread still holds.
std::atomic<int> g_pendingLookups{0};

// The format attribute lets the compiler check each call's arguments against its printf-style
// format string.
void NetLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Messages may come before the client has made its game log.
void NetLog(const char* format, ...) {
    // Constructed on the first call and used only while GetGameLog answers null.
    static GameLog fallback;
    GameLog* log = GetGameLog();
    va_list args;
    va_start(args, format);
    VLogPrintf(log ? log : &fallback, format, args);
    va_end(args);
}

LookupRequest* NewRequest() {
    g_pendingLookups.fetch_add(1);
    return new LookupRequest();
}

void FreeRequest(LookupRequest* request) {
    delete request;
    g_pendingLookups.fetch_sub(1);
}

// Runs on a detached thread and owns the record from here on if the caller has already abandoned
// it. resultCode ends up as the resolver's error code when that is nonzero, otherwise as
// SelectLookupResult's 0 or 1.
void LookupThread(LookupRequest* request) {
    // ValidPort has limited the port to 0..65535, so the decimal text always fits; AI_NUMERICSERV
    // then spares the resolver any service-name lookup.
    char service[16];
    snprintf(service, sizeof(service), "%d", request->port);
    addrinfo hints;
    memset(&hints, 0, sizeof(hints));
    hints.ai_flags = AI_NUMERICSERV;
    hints.ai_family = request->family;
    hints.ai_socktype = request->socketType;
    hints.ai_protocol = request->protocol;
    LookupFunction lookup = g_lookupFunction.load();
    addrinfo* list = nullptr;
    int code = lookup ? lookup(request->host, service, &hints, &list)
                      : getaddrinfo(request->host, service, &hints, &list);
    if (code == 0) {
        request->resultCode = SelectLookupResult(list, &request->result);
        if (list) freeaddrinfo(list);
    } else {
        request->resultCode = code;
    }
    // The exchange publishes the result before done becomes visible. If it returns abandoned, the
    // caller has left and will never touch the record again, so the thread deletes it.
    if (request->state.exchange(kLookupDone) == kLookupAbandoned) FreeRequest(request);
}

// std::thread throws when no thread can be started. Returning false then lets the caller free the
// record, since no thread holds it.
bool StartLookupThread(LookupRequest* request) {
    try {
        std::thread(LookupThread, request).detach();
        return true;
    } catch (...) {
        return false;
    }
}

bool ValidPort(int port) { return port >= 0 && port <= 65535; }

}  // namespace

// ---- socket functions ----

int CreateUDPSocket(int port, int family) {
    int fd = socket(family, SOCK_DGRAM, 0);
    if (fd < 0) {
        NetLog("unable to allocate socket: %s\n", strerror(errno));
        return -1;
    }
    // Port 0 skips both bind and address reuse, leaving the socket unbound.
    if (port == 0) return fd;
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address;
    memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(uint16_t(port));
    // A port outside 0..65535 would silently bind to another port.
    int rc = ValidPort(port) ? bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) : (errno = EINVAL, -1);
    // errno is copied before close, which may overwrite it, so the log names the bind failure.
    if (rc != 0) {
        int error = errno;
        close(fd);
        NetLog("unable to bind to port %d: %s\n", port, strerror(error));
        return -1;
    }
    return fd;
}

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, O_NONBLOCK); }

void EnableBroadcast(int fd) {
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
}

void CloseSocket(int fd) { close(fd); }

bool FormatAddress(const sockaddr* address, char* text, size_t textSize, int* port) {
    const void* raw;
    if (address->sa_family == AF_INET) {
        const sockaddr_in* v4 = reinterpret_cast<const sockaddr_in*>(address);
        raw = &v4->sin_addr;
        *port = ntohs(v4->sin_port);
    } else if (address->sa_family == AF_INET6) {
        const sockaddr_in6* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        raw = &v6->sin6_addr;
        *port = ntohs(v6->sin6_port);
    } else {
        *port = -1;
        snprintf(text, textSize, "?");
        return false;
    }
    // inet_ntop takes a socklen_t size, so a larger size_t is clamped to the largest int rather
    // than narrowed to a smaller value.
    socklen_t size = textSize > 0x7fffffff ? 0x7fffffff : socklen_t(textSize);
    if (!inet_ntop(address->sa_family, raw, text, size)) {
        // On failure the buffer gets the errno text, for instance the one for ENOSPC when textSize
        // is too small for the address.
        snprintf(text, textSize, "%s", strerror(errno));
        return false;
    }
    return true;
}

bool GetPeerName(int fd, char* text, size_t textSize) {
    sockaddr_storage address;
    socklen_t length = sizeof(address);
    memset(&address, 0, sizeof(address));
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return false;
    char host[INET6_ADDRSTRLEN + 1];
    int port = -1;
    // The result of FormatAddress is ignored: a peer of another family still yields "?:-1" and
    // true.
    FormatAddress(reinterpret_cast<sockaddr*>(&address), host, sizeof(host), &port);
    snprintf(text, textSize, "%s:%d", host, port);
    return true;
}

// ---- host-name lookup ----

void SetLookupTimeoutSeconds(int seconds) { g_lookupTimeoutSeconds.store(seconds); }
int GetLookupTimeoutSeconds() { return g_lookupTimeoutSeconds.load(); }
void SetLookupFunction(LookupFunction function) { g_lookupFunction.store(function); }
int GetPendingLookupCount() { return g_pendingLookups.load(); }

// Each qualifying entry overwrites the last, and the copy is clamped to the store's size. For the
// list IPv4 A, IPv4 B, IPv6 C, IPv6 D the store ends as C. For A, B it ends as B.
int SelectLookupResult(const addrinfo* list, sockaddr_storage* result) {
    int code = 1;
    for (const addrinfo* entry = list; entry; entry = entry->ai_next) {
        if (!entry->ai_addr) continue;
        if (entry->ai_family != AF_INET && entry->ai_family != AF_INET6) continue;
        size_t size = entry->ai_addrlen < sizeof(*result) ? entry->ai_addrlen : sizeof(*result);
        // Clearing first means a shorter address leaves no bytes behind from a longer earlier one.
        memset(result, 0, sizeof(*result));
        memcpy(result, entry->ai_addr, size);
        code = 0;
        if (entry->ai_family == AF_INET6) break;  // the first IPv6 address wins
    }
    return code;
}

bool ResolveAddress(sockaddr_storage* result, const char* host, int port, int socketType, int protocol,
                    int family) {
    memset(result, 0, sizeof(*result));
    // A cut name would resolve another host; a port out of range would wrap.
    if (!host || strlen(host) > kMaxHostName) {
        NetLog("getaddrinfo error: %s\n", host ? "host name too long" : "no host name");
        return false;
    }
    if (!ValidPort(port)) {
        NetLog("getaddrinfo error: %s\n", gai_strerror(EAI_SERVICE));
        return false;
    }
    LookupRequest* request = NewRequest();
    snprintf(request->host, sizeof(request->host), "%s", host);
    request->port = port;
    request->socketType = socketType;
    request->protocol = protocol;
    request->family = family;
    request->state.store(kLookupPending);
    if (!StartLookupThread(request)) {
        FreeRequest(request);
        return false;
    }

    // A negative time-out must not let a hung lookup block its caller forever.
    int seconds = g_lookupTimeoutSeconds.load();
    // Each step is one 100 ms sleep. With 30 seconds, steps is 300: i reaches 300 after 299
    // sleeps, about 29.9 s. With 0, the first check gives up unless the thread has already marked
    // the record done.
    const long long steps = seconds < 0 ? 0 : 10LL * seconds;
    long long i = 0;
    while (request->state.load() != kLookupDone) {
        if (++i >= steps) {
            // If the thread finished between the load and this exchange, the exchange returns done
            // and the caller must free the record. Otherwise the thread frees it when it ends.
            if (request->state.exchange(kLookupAbandoned) == kLookupDone) FreeRequest(request);
            NetLog("getaddrinfo took too long to return a result!\n");
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }

    // Safe to read only because the loop above saw done.
    int code = request->resultCode;
    if (code != 0) {
        NetLog("getaddrinfo error: %s\n", gai_strerror(code));
        FreeRequest(request);
        return false;
    }
    memcpy(result, &request->result, sizeof(*result));
    FreeRequest(request);
    return true;
}

// ---- NQTCP ----

NQTCP::NQTCP() { memset(&peerAddress, 0, sizeof(peerAddress)); }

NQTCP::~NQTCP() {
    // Clearing the interest mode first keeps a stale descriptor from being watched.
    mode = 0;
    if (fd >= 0) close(fd);
    fd = -1;
}

// The old socket and address are dropped before resolving, so a failed resolve leaves fd at -1 and
// IsOpen answering 0.
int NQTCP::Connect(const char* host, int port) {
    memset(&peerAddress, 0, sizeof(peerAddress));
    mode = 0;
    if (fd >= 0) close(fd);
    fd = -1;
    if (!ResolveAddress(&peerAddress, host, port, SOCK_STREAM, IPPROTO_TCP, AF_UNSPEC)) return -1;
    int family = peerAddress.ss_family;
    fd = socket(family, SOCK_STREAM, 0);
    if (fd < 0) {
        NetLog("socket: %s\n", strerror(errno));
        return 0;
    }
    SetNonBlocking(fd);
    // SelectLookupResult only yields AF_INET or AF_INET6, so the length follows the family.
    socklen_t length = family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    // On a non-blocking socket connect usually fails with EINPROGRESS, and that still counts as
    // started. Write interest lets the loop report when it completes.
    if (connect(fd, reinterpret_cast<sockaddr*>(&peerAddress), length) == 0 || errno == EINPROGRESS) {
        mode = kWantRead | kWantWrite;
        return 1;
    }
    NetLog("connect: %s\n", strerror(errno));
    return 0;
}

// Reading SO_ERROR also clears the pending error, so a second call answers 0. A closed socket
// answers 0 too.
int NQTCP::GetSocketErrorCode() {
    int error = 0;
    socklen_t length = sizeof(error);
    if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return 0;
    return error;
}

const char* NQTCP::GetSocketError() {
    int error = GetSocketErrorCode();
    return error ? strerror(error) : nullptr;
}

// ---- NQTCPListen ----

NQTCPListen::NQTCPListen(int port) {
    memset(&boundAddress, 0, sizeof(boundAddress));
    boundAddress.sin_family = AF_INET;
    boundAddress.sin_addr.s_addr = htonl(INADDR_ANY);
    boundAddress.sin_port = htons(uint16_t(port));
    fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        NetLog("NQTCPListen: %s\n", strerror(errno));
        return;
    }
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    // Checked before bind because the uint16_t conversion above would wrap; 65536 would become
    // port 0.
    int rc = ValidPort(port) ? bind(fd, reinterpret_cast<sockaddr*>(&boundAddress), sizeof(boundAddress))
                             : (errno = EINVAL, -1);
    if (rc == 0) {
        SetNonBlocking(fd);
        rc = listen(fd, 4);
    }
    if (rc != 0) {
        // errno here is from whichever of bind or listen failed, or EINVAL for a bad port.
        NetLog("NQTCPListen: %s\n", strerror(errno));
        close(fd);
        fd = -1;
        return;
    }
    // Only a fully set-up listener asks for read events.
    mode = kWantRead;
}

NQTCPListen::~NQTCPListen() {
    if (fd >= 0) close(fd);
    fd = -1;
}

// Accepts one connection per readable event. A failed accept, such as EAGAIN once the queue is
// empty, returns quietly.
void NQTCPListen::OnReadable() {
    sockaddr_in peer;
    memset(&peer, 0, sizeof(peer));
    socklen_t length = sizeof(peer);
    int connection = accept(fd, reinterpret_cast<sockaddr*>(&peer), &length);
    if (connection < 0) return;
    SetNonBlocking(connection);
    OnAccept(connection, &peer);
}

int NQTCPListen::GetPort() const {
    sockaddr_in address;
    socklen_t length = sizeof(address);
    // Asks the kernel instead of reading boundAddress, so port 0 yields the port the system chose.
    if (fd < 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return -1;
    return ntohs(address.sin_port);
}

// ---- NQPacketTCP ----

NQPacketTCP::NQPacketTCP() : count(0) {}

// The destructor closes fd, so the object owns the descriptor it is given.
NQPacketTCP::NQPacketTCP(int descriptor, int interestMode) : count(0) {
    fd = descriptor;
    mode = interestMode;
}

int NQPacketTCP::Connect(const char* host, int port) {
    // Resetting count keeps bytes left from an earlier stream from being parsed as frames of the
    // new one.
    count = 0;
    int result = NQTCP::Connect(host, port);
    if (result == 1) {
        int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof(on));
    }
    return result;
}

bool NQPacketTCP::SendPacket(const void* data, int length) {
    if (length > kMaxPayload) {
        NetLog("SendPacket: packet too large\n");
        return false;
    }
    if (length < 0 || (length > 0 && !data)) {
        NetLog("SendPacket: invalid packet length %d\n", length);
        return false;
    }
    unsigned char frame[2 + kMaxPayload];
    // For example, length 300 is written as the bytes 0x01 and 0x2C.
    frame[0] = uint8_t(length >> 8);
    frame[1] = uint8_t(length);
    if (length > 0) memcpy(frame + 2, data, size_t(length));
    // No SIGPIPE: a peer that has gone must not end the process.
    ssize_t sent = send(fd, frame, size_t(length) + 2, MSG_NOSIGNAL);
    if (sent < 0) return false;
    // A short send on the non-blocking socket is reported, not retried.
    if (sent < length + 2) {
        NetLog("SendPacket: only %d of %d bytes sent\n", int(sent), length + 2);
        return false;
    }
    return true;
}

void NQPacketTCP::OnReadable() {
    for (;;) {
        const int room = kBufferSize - count;
        if (room <= 0) return;
        // Reads only into the free tail, so bytes of an unfinished frame stay in front.
        ssize_t got = recv(fd, buffer + count, size_t(room), 0);
        if (got == 0) {
            OnDisconnect();
            return;
        }
        if (got < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            // Buffered bytes stay as they are; the connection is gone.
            NetLog("recv: %s\n", strerror(errno));
            OnDisconnect();
            return;
        }
        count += int(got);
        while (count >= 2) {
            // For example, 0x01 0x2C gives 300, and the frame is complete once count reaches 302.
            const int length = (buffer[0] << 8) | buffer[1];
            if (length > kMaxPayload) {
                NetLog("Invalid packet size; disconnecting\n");
                mode = 0;
                close(fd);
                fd = -1;
                OnDisconnect();
                return;
            }
            if (count < length + 2) break;
            OnPacket(buffer + 2, length);
            // OnPacket may change count, for instance through Connect, which resets it. Checking
            // again keeps the memmove from using a stale count.
            if (count < length + 2) {
                count = 0;  // the callback emptied the buffer
            } else {
                memmove(buffer, buffer + length + 2, size_t(count - length - 2));
                count -= length + 2;
            }
        }
        // A read shorter than the room means the socket is drained for now. A full read loops
        // again into the space that parsing freed. A socket closed during a callback ends the
        // loop.
        if (got < room || fd < 0) return;
    }
}
