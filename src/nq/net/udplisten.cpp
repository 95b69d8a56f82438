// UDP listener: reads every datagram on its socket and routes it by sender
// address.
//
//   datagram from S --> table[S] live? --yes--> connection.OnDatagram
//                            |                     | renewed connect request
//                            no <------------------+ (old one closed itself)
//                            v
//                     OnNewConnection("a.b.c.d:port") -- null --> dropped
//                            | receiver
//                            v
//                     new accepted UDPXcvr, table[S] = it, OnDatagram
//
// Accepted connections share this socket; they queue on the write list
// (each entry holds a reference) and the listener runs their write passes
// when the socket is writable.
#include "nq/net/udplisten.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "nq/kernel/gamelog.h"
#include "nq/net/socket.h"
#include "nq/net/transportlog.h"
#include "nq/net/udpdatagram.h"
#include "nq/net/udpxcvr.h"

// Listens on every local address; the other constructor takes a numeric address. Both go through
// Open.
UDPListen::UDPListen(EventLoop* loop_, ConnectionUDPReceiver* receiver_, int port)
    : loop(loop_), ioHandle(nullptr), receiver(receiver_)
{
    Open(nullptr, port);
}

UDPListen::UDPListen(EventLoop* loop_, ConnectionUDPReceiver* receiver_, const char* address, int port)
    : loop(loop_), ioHandle(nullptr), receiver(receiver_)
{
    Open(address, port);
}

// Without an address, CreateUDPSocket binds a nonzero port itself. With one, the socket starts
// unbound and the block below binds it.
void UDPListen::Open(const char* address, int port)
{
    if (!address) {
        fd = CreateUDPSocket(port, AF_INET);
    } else {
        fd = -1;
        if (port < 0 || port > 65535)
            LogPrintf(TransportLog(), "UDPListen: port %d out of range\n", port);
        else
            fd = CreateUDPSocket(0, AF_INET);
    }
    if (fd >= 0 && (address || port == 0)) {
        // CreateUDPSocket leaves port 0 unbound, which cannot receive: bind
        // here, to the given address or every address.
        sockaddr_in local;
        memset(&local, 0, sizeof local);
        local.sin_family = AF_INET;
        local.sin_port = htons(uint16_t(port));
        local.sin_addr.s_addr = htonl(INADDR_ANY);
        int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (address && inet_pton(AF_INET, address, &local.sin_addr) != 1) {
            LogPrintf(TransportLog(), "UDPListen: '%s' is not a numeric IPv4 address\n", address);
            CloseSocket(fd);
            fd = -1;
        } else if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
            LogPrintf(TransportLog(), "unable to bind to port %d: %s\n", port, strerror(errno));
            CloseSocket(fd);
            fd = -1;
        }
    }
    if (fd < 0)
        LogPrintf(TransportLog(), "UDPListen: no socket for port %d; the listener stays idle\n", port);
    else
        SetNonBlocking(fd);
    // Runs even without a socket, so an idle listener is still registered with the loop.
    SetMode(kWantRead);
    if (loop)
        ioHandle = loop->AddIOEvent(this);
}

UDPListen::~UDPListen()
{
    // Leaving the loop first keeps events from arriving during teardown.
    if (loop && ioHandle)
        loop->RemoveIOEvent(ioHandle);
    // Connections the application still holds must not reach back into a
    // listener that is gone.
    for (int i = 0; i < table.GetSize(); ++i)
        if (NQLockable* v = table.EntryAt(i).value)
            static_cast<UDPXcvr*>(v)->ListenerGone();
    // Flags and the back-pointer are cleared before Release, since Release may drop the
    // connection's last reference.
    while (!writeList.empty()) {
        UDPXcvr* c = writeList.front();
        writeList.pop_front();
        c->inWriteList = false;
        c->writeRequested = false;
        c->listener = nullptr;
        c->Release();
    }
    if (fd >= 0)
        CloseSocket(fd);
    fd = -1;
}

int UDPListen::GetPort() const
{
    // Answers 0, not -1, when there is no socket.
    if (fd < 0)
        return 0;
    sockaddr_in bound;
    socklen_t length = sizeof bound;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0)
        return 0;
    return ntohs(bound.sin_port);
}

UDPXcvr* UDPListen::Find(const sockaddr_in& peer) const
{
    return static_cast<UDPXcvr*>(table.Find(peer));
}

void UDPListen::FormatPeerText(const sockaddr_in& address, char* text, size_t size)
{
    const uint8_t* a = reinterpret_cast<const uint8_t*>(&address.sin_addr);
    snprintf(text, size, "%d.%d.%d.%d:%d", a[0], a[1], a[2], a[3], ntohs(address.sin_port));
}

void UDPListen::OnReadable()
{
    for (;;) {
        uint8_t buffer[NQUDP_MAX_LEN];
        sockaddr_in from;
        socklen_t fromLength = sizeof from;
        const ssize_t n =
            recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n < 0) {
            if (errno != EBUSY && errno != EAGAIN && errno != EWOULDBLOCK)
                LogPrintf(TransportLog(), "UDPListen: fd%d: %s\n", fd, strerror(errno));
            return;
        }
        // A short sender address or a non-IPv4 family is dropped, logged at the drop level, and
        // reading goes on.
        if (fromLength < socklen_t(sizeof from) || from.sin_family != AF_INET) {
            LogPrintfLevel(TransportLog(), TRANSPORT_DROP_LOG_LEVEL,
                           "UDPListen: dropped datagram of %d bytes from a non-IPv4 sender\n", int(n));
            continue;
        }
        if (UDPXcvr* known = Find(from)) {
            // The reference keeps the connection alive through OnDatagram even if that call makes
            // Forget drop the table's reference.
            UDPXcvrRef ref(known);
            // Only a renewed connect request falls through, creating a connection that replaces
            // the table entry.
            if (known->OnDatagram(buffer, int(n)) != UDPXcvr::RENEWED_REQUEST)
                continue;
        }
        NewConnection(from, buffer, int(n));
    }
}

void UDPListen::NewConnection(const sockaddr_in& address, const uint8_t* data, int length)
{
    char text[32];
    FormatPeerText(address, text, sizeof text);
    UDPReceiver* connectionReceiver = receiver ? receiver->OnNewConnection(text) : nullptr;
    if (!connectionReceiver)
        return;
    // Adopt takes the initial reference and table.Set takes its own, so the table's reference
    // keeps the connection alive after this function returns.
    UDPXcvrRef connection = UDPXcvrRef::Adopt(new UDPXcvr(connectionReceiver, this, address));
    table.Set(address, connection.get());
    // The entry is stored before OnDatagram, so lookups made during that call find the connection.
    connection->OnDatagram(data, length);
}

void UDPListen::OnWritable()
{
    while (!writeList.empty()) {
        // The reference keeps the front connection alive through its WritePass. The loop ends only
        // when the list empties or the socket fills, which leaves write interest on.
        UDPXcvrRef connection(writeList.front());
        if (connection->WritePass() == PQ_SOCKET_FULL)
            return;
    }
    SetMode(kWantRead);
}

void UDPListen::Forget(UDPXcvr* connection)
{
    if (!connection)
        return;
    // Held so the connection survives Detach. The key is copied before Detach runs.
    UDPXcvrRef hold(connection);
    sockaddr_in key;
    memcpy(&key, &connection->GetPeerAddress(), sizeof key);
    connection->Detach();
    // Only clears the entry if it still maps to this connection, so a newer connection for the
    // same peer stays in the table.
    if (table.Find(key) == connection)
        table.Set(key, nullptr);
}

UDPListen::WriteList::iterator UDPListen::JoinWriteList(UDPXcvr* connection, bool front)
{
    const bool wasEmpty = writeList.empty();
    // The returned iterator is the handle LeaveWriteList later erases. Write interest is turned on
    // only by the first entry, since a non-empty list already has it.
    WriteList::iterator it = front ? writeList.insert(writeList.begin(), connection)
                                   : writeList.insert(writeList.end(), connection);
    if (wasEmpty)
        SetMode(kWantRead | kWantWrite);
    return it;
}

void UDPListen::LeaveWriteList(WriteList::iterator handle)
{
    writeList.erase(handle);
    // Write interest is dropped once no connection is waiting to write.
    if (writeList.empty())
        SetMode(kWantRead);
}
