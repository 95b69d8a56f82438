// The responding side of the reliable UDP transport: one bound IPv4 socket
// shared by every accepted connection, a table of connections by peer
// address, and the list of connections waiting to write.
#ifndef NQ_NET_UDPLISTEN_H
#define NQ_NET_UDPLISTEN_H

#include <netinet/in.h>

#include <list>

#include "nq/net/eventloop.h"
#include "nq/net/peertable.h"

class UDPReceiver;
class UDPXcvr;

// The application's answer to a new peer.
class ConnectionUDPReceiver {
public:
    virtual ~ConnectionUDPReceiver() {}
    // peer: "a.b.c.d:port". Returns the receiver for the new connection, or
    // null to refuse the peer (its datagram is dropped).
    virtual UDPReceiver* OnNewConnection(const char* peer) = 0;
};

class UDPListen : public IO_Event {
public:
    // Binds an IPv4 datagram socket to port on every address (port 0: a port
    // the system chooses, see GetPort). Without a socket the listener stays
    // idle; IsOpen tells.
    UDPListen(EventLoop* loop, ConnectionUDPReceiver* receiver, int port);
    // The same on one local IPv4 address only (numeric text, e.g. "127.0.0.1").
    UDPListen(EventLoop* loop, ConnectionUDPReceiver* receiver, const char* address, int port);
    ~UDPListen() override;
    UDPListen(const UDPListen&) = delete;
    UDPListen& operator=(const UDPListen&) = delete;

    void OnReadable() override;
    void OnWritable() override;

    // Detaches the connection and drops it from the table.
    void Forget(UDPXcvr* connection);

    bool IsOpen() const { return fd >= 0; }
    // The bound port in host order, 0 when unknown.
    int GetPort() const;
    EventLoop* GetEventLoop() const { return loop; }
    // The connection stored for a peer address, or null.
    UDPXcvr* Find(const sockaddr_in& peer) const;
    const PeerTable& GetPeerTable() const { return table; }
    int GetWriteListSize() const { return int(writeList.size()); }

    // "%d.%d.%d.%d:%d" of an IPv4 address; text holds at least 24 bytes.
    static void FormatPeerText(const sockaddr_in& address, char* text, size_t size);

private:
    friend class UDPXcvr;
    typedef std::list<UDPXcvr*> WriteList;

    void Open(const char* address, int port);
    void NewConnection(const sockaddr_in& address, const uint8_t* data, int length);
    // Called by connections only (they hold the handle).
    WriteList::iterator JoinWriteList(UDPXcvr* connection, bool front);
    void LeaveWriteList(WriteList::iterator handle);

    EventLoop* loop;
    IOEventHandle ioHandle;
    ConnectionUDPReceiver* receiver;
    PeerTable table;
    WriteList writeList;
};

#endif
