// The socket layer below the transports: socket helpers, host-name lookup on
// a thread of its own with a time-out, and the non-blocking TCP socket events
// NQTCP, NQTCPListen and the length-framed NQPacketTCP.
//
// Network calls return 1 for success, 0 for failure and -1 for refusal or an
// unresolvable name. Every message goes to the game log.
#ifndef NQ_NET_SOCKET_H
#define NQ_NET_SOCKET_H

#include "nq/net/eventloop.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>

struct addrinfo;

// ---- socket functions ----

// A datagram socket of the family; port 0 leaves it unbound, otherwise it is
// bound to the IPv4 any-address and the port with address reuse on. -1 on
// failure (logged).
int CreateUDPSocket(int port, int family);
// Replaces the descriptor's status flags by non-blocking.
void SetNonBlocking(int fd);
void EnableBroadcast(int fd);
void CloseSocket(int fd);
// Numeric address text and host-order port of an IPv4 or IPv6 address. Any
// other family gives "?" and port -1; both that and a failed conversion
// (text = the error's description) answer false.
bool FormatAddress(const sockaddr* address, char* text, size_t textSize, int* port);
// "address:port" of the connected peer; false when the descriptor has none.
bool GetPeerName(int fd, char* text, size_t textSize);

// ---- host-name lookup ----

// Resolves host and port on a lookup thread while the caller waits in 100 ms
// steps for at most the lookup time-out. The first IPv6 address wins, else the
// last IPv4 one. The store is cleared first. Blocks its caller: on the game
// thread it stalls the frame for up to the time-out.
bool ResolveAddress(sockaddr_storage* result, const char* host, int port, int socketType, int protocol,
                    int family);

// Lookup time-out in seconds, process-wide, 30 at start. 0 (or a negative
// value) gives up at once unless the lookup has already finished.
void SetLookupTimeoutSeconds(int seconds);
int GetLookupTimeoutSeconds();

// The resolver the lookup threads call, getaddrinfo by default. A replacement
// must hand back lists that freeaddrinfo releases (a test hook).
typedef int (*LookupFunction)(const char* host, const char* service, const addrinfo* hints,
                              addrinfo** result);
void SetLookupFunction(LookupFunction function);  // null restores getaddrinfo

// Picks the address a lookup answers from a result list: 0 and the address
// copied when one qualifies, else 1 (no usable address).
int SelectLookupResult(const addrinfo* list, sockaddr_storage* result);

// Lookup records still held by a caller or a lookup thread; 0 once every
// abandoned lookup thread has finished and freed its record.
int GetPendingLookupCount();

// ---- TCP sockets ----

// A non-blocking TCP socket. Its owner registers it with the event loop and
// removes it again; it does not register itself.
class NQTCP : public IO_Event {
public:
    NQTCP();
    ~NQTCP() override;
    NQTCP(const NQTCP&) = delete;
    NQTCP& operator=(const NQTCP&) = delete;

    virtual int IsOpen() { return fd >= 0 ? 1 : 0; }

    // 1 connected or connecting (interest readable + writable; the first
    // writable event ends the attempt, GetSocketError tells how), 0 socket or
    // connect failed, -1 the name could not be resolved. Closes an open
    // socket first.
    int Connect(const char* host, int port);
    // Text of the socket's pending error, or null when there is none.
    const char* GetSocketError();
    // The pending error number, 0 when there is none.
    int GetSocketErrorCode();
    int GetErrorNumber() { return GetSocketErrorCode(); }

    const sockaddr_storage& GetPeerAddress() const { return peerAddress; }

protected:
    sockaddr_storage peerAddress;  // filled by Connect
};

// A listening IPv4 TCP socket on every local address. On a failed set-up the
// descriptor is -1 and IsOpen answers 0.
class NQTCPListen : public NQTCP {
public:
    explicit NQTCPListen(int port);
    ~NQTCPListen() override;

    // Accepts one connection and hands it over non-blocking.
    void OnReadable() override;
    virtual void OnAccept(int fd, const sockaddr_in* peer) = 0;

    // The bound port (the one the system chose when 0 was asked for); -1 when closed.
    int GetPort() const;

protected:
    sockaddr_in boundAddress;
};

// Length-framed packets on a TCP stream:
//   +--------+--------+---------------------+
//   | len hi | len lo |  len payload bytes  |   len <= 8190
//   +--------+--------+---------------------+
class NQPacketTCP : public NQTCP {
public:
    enum { kBufferSize = 8192, kMaxPayload = 8190 };

    NQPacketTCP();
    // Takes an already open descriptor.
    NQPacketTCP(int descriptor, int interestMode);

    // Empties the receive buffer, connects, and turns keep-alive on.
    int Connect(const char* host, int port);
    // One frame in one send; false when the length is out of range, the send
    // fails or only part of the frame went out.
    bool SendPacket(const void* data, int length);

    void OnReadable() override;
    virtual void OnPacket(const unsigned char* data, int length) = 0;
    virtual void OnDisconnect() = 0;

    int GetBufferedCount() const { return count; }

protected:
    unsigned char buffer[kBufferSize];
    int count;  // bytes in buffer
};

#endif
