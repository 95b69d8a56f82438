// Reliable UDP transport: one connection (UDPXcvr) over plain datagrams with
// a handshake, sequence numbers and acknowledgements, retransmission,
// duplicate suppression, path-MTU probing, an optional 4-byte value in every
// datagram, a 60-second silence time-out and traffic statistics. Messages are
// reliable but not ordered. The datagram layout is drawn in udpdatagram.cpp.
//
// Everything runs on the event loop's thread, callbacks included.
#ifndef NQ_NET_UDPXCVR_H
#define NQ_NET_UDPXCVR_H

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <list>

#include "nq/net/eventloop.h"
#include "nq/net/lockable.h"
#include "nq/net/packetqueue.h"

class Transceiver;
class UDPXcvr;
class UDPListen;

// Counted reference handed to every callback: the connection stays alive
// through its own callbacks even when the application releases it inside one.
typedef NQRef<Transceiver> TransceiverRef;
typedef NQRef<UDPXcvr> UDPXcvrRef;

// Filled by UDPXcvr::Control option 2 (or GetStats).
struct UDPStats {
    float rtt;           // smoothed round-trip time, ms
    float rttDeviation;  // its mean deviation, ms
    uint64_t bytesSent;  // totals; every datagram counts its length + 32
    uint64_t bytesReceived;
    uint64_t receiveRate;  // bits per second of the last completed window
    uint64_t sendRate;
    uint64_t bytesQueued;
    uint64_t bytesInFlight;
    uint64_t packetsQueued;
    uint64_t packetsInFlight;
    uint64_t lostPackets;
    int datagramLimit;
    int largestReceived;
    float lossPercent;
};

// The application's side of a connection.
class UDPReceiver {
public:
    virtual ~UDPReceiver() {}
    // One application message (type 0..249) of an established connection.
    virtual int OnReceive(const TransceiverRef& connection, int type, const void* data, int length) = 0;
    // For the application's own use; the transport never calls it.
    virtual int OnBadPacket(const TransceiverRef& /*connection*/, int /*length*/, int /*error*/) { return 0; }
    // The connection closed itself (state 7): silence, a receive error or a
    // renewed connect request.
    virtual void OnTimeout(const TransceiverRef& connection) = 0;
    // MTU discovery ended; the connection is established (state 6).
    virtual void OnConnected(const TransceiverRef& connection) = 0;
    // The connection can take one message of up to room payload bytes now:
    // queue at most one with Send and return non-zero, or return 0.
    virtual int OnCanSend(const TransceiverRef& connection, int room) = 0;
    // Nothing is queued or in flight any more on an established connection.
    virtual int OnAllAcknowledged(const TransceiverRef& /*connection*/) { return 0; }
    // code 1: write the u64 whose low 32 bits go out as the 4-byte value;
    // code 2: a 4-byte value arrived (value points at a u64 holding it);
    // code 3: value is a warning text (MTU discovery gave up).
    virtual int ControlValue(int /*code*/, void* /*value*/) { return 0; }
};

// A connection as an event-loop descriptor with a reference count.
class Transceiver : public IO_Event, public NQLockable {
public:
    // Registers with the loop (no interest yet) when loop is not null.
    Transceiver(EventLoop* loop, UDPReceiver* receiver);
    ~Transceiver() override;

    virtual int Send(int type, const void* data, int length) = 0;
    virtual int Control(int option, intptr_t value) { (void)option, (void)value; return 0; }

    UDPReceiver* GetReceiver() const { return receiver; }
    EventLoop* GetEventLoop() const { return loop; }

protected:
    EventLoop* loop;  // null when not registered (accepted connections)
    IOEventHandle ioHandle;
    UDPReceiver* receiver;  // borrowed
    sockaddr_storage peerAddress;
    socklen_t peerAddressLength;
};

// The last 128 sequence numbers received, for duplicate suppression.
class AcknowledgementQueue {
public:
    AcknowledgementQueue() { Clear(); }
    void Clear() { writeIndex = 0, count = 0; }
    bool Contains(uint8_t seq) const;
    void Add(uint8_t seq);
    void Dump(FILE* stream) const;
    int GetCount() const { return count; }

private:
    uint8_t numbers[128];
    int writeIndex;
    int count;
};

class UDPXcvr : public Transceiver, public Timer_Event, private PacketQueueOwner {
public:
    enum State {
        STATE_NEW = 0,
        STATE_REQUEST_SENT = 1,
        STATE_ACCEPT_SENT = 2,
        STATE_DISCOVERY = 4,
        STATE_ESTABLISHED = 6,
        STATE_CLOSED = 7,
    };
    enum Option {
        OPTION_INTEGER = 1,
        OPTION_GET_STATS = 2,
        OPTION_SEND_ALL_NOW = 3,
        OPTION_SEND_ACKS = 4,
        OPTION_SEND_VALUE = 5,
        OPTION_ACCEPT_VALUE = 6,
        OPTION_FIXED_SIZE = 8,
        OPTION_LOOKUP_ANY_FAMILY = 9,
    };
    enum {
        SILENCE_TIMEOUT_MS = 60000,
        RENEWED_REQUEST = -35,  // OnDatagram: the peer started over
    };

    // A client connection: owns the socket that Connect opens.
    UDPXcvr(EventLoop* loop, UDPReceiver* receiver);
    // An accepted connection of a listener, sharing its socket.
    UDPXcvr(UDPReceiver* receiver, UDPListen* listener, const sockaddr_in& peer);
    ~UDPXcvr() override;

    // Resolves host (blocking, with the lookup time-out), opens the socket
    // and queues the connect request. 1 when on its way, 0 on failure (an
    // unresolvable name ends in OnTimeout at the first timer pass).
    int Connect(const char* host, int port);
    // Queues a message; returns its sequence number or -1 (queue full, or a
    // length outside 0..2032).
    int Send(int type, const void* data, int length) override;
    int Control(int option, intptr_t value) override;
    int GetStats(UDPStats* out) { return Control(OPTION_GET_STATS, reinterpret_cast<intptr_t>(out)); }
    // Asks for a write pass unless one is pending or the last one found no
    // room; returns whether a write is requested.
    bool RequestSend();
    // Stops everything and closes an owned socket; the state and the
    // receiver are left alone. Returns 1.
    int Close();
    // Cuts the connection from its socket and its receiver.
    void Detach();

    void OnReadable() override;
    void OnWritable() override;
    // A datagram the listener read for this connection. Returns
    // RENEWED_REQUEST when the peer sent a new connect request to a
    // connection that has closed itself for it; 0 otherwise.
    virtual int OnDatagram(const uint8_t* data, int length);
    void OnTimer(uint64_t now) override;
    // The write pass: Flush's result (1 room left, 0 none, -1 no receiver or
    // closed, -35 socket buffer full).
    int WritePass();

    int GetState() const { return state; }
    int GetDatagramLimit() const { return datagramLimit; }
    int GetLowerBound() const { return lowerBound; }
    int GetUpperBound() const { return upperBound; }
    int GetOutstandingProbe() const { return outstandingProbe; }
    int GetLargestReceived() const { return largestReceived; }
    uint32_t GetOwnNonce() const { return ownNonce; }
    uint32_t GetPeerNonce() const { return peerNonce; }
    bool OwnsSocket() const { return ownsSocket; }
    bool IsOpen() const { return fd >= 0; }
    bool IsWriteRequested() const { return writeRequested; }
    bool MaySend() const { return maySend; }
    int GetPendingAckCount() const { return int(pendingAcks.size()); }
    // Engine time of the last datagram from the peer (the silence time-out
    // counts from it).
    uint32_t GetLastReceiveTime() const { return lastReceiveTime; }
    const PacketQueue& GetQueue() const { return queue; }
    const AcknowledgementQueue& GetHistory() const { return history; }
    const sockaddr_storage& GetPeerAddress() const { return peerAddress; }
    UDPListen* GetListener() const { return listener; }

private:
    friend class UDPListen;

    int SendDatagram(int type, const void* data, int len, int seq, int tries) override;
    void OnMtuFailure(const char* text) override;
    bool GetPeerIPv4(uint8_t out[4]) const override;

    void InitialValues();
    int Flush();
    int ProcessDatagram(const uint8_t* data, int len);
    int HandleControl(int type, const uint8_t* payload, int length);
    int HandleConnectRequest(const uint8_t* payload, int length);
    void MtuStep();
    void ProbeSucceeded();
    void DropFailedMessage(int seq, int len);
    void RequestWrite(bool front);
    void ClearWriteRequest();
    void CloseForTimeout();
    void NoteReceived(int length);
    void UpdateRateWindow(uint32_t now);
    bool IsFromPeer(const sockaddr_storage& from, socklen_t length) const;
    void FormatPeer(char* text, size_t size) const;
    void ListenerGone();

    int option1;
    int datagramLimit;
    int lowerBound;
    int upperBound;
    int outstandingProbe;
    int largestReceived;
    int sizeReportsLeft;
    bool fixedSize;
    int state;
    uint32_t ownNonce;
    uint32_t peerNonce;
    bool ownsSocket;
    UDPListen* listener;
    PacketQueue queue;
    AcknowledgementQueue history;
    std::deque<uint8_t> pendingAcks;
    int lookupFamily;
    bool sendValue;
    bool acceptValue;
    bool maySend;
    bool writeRequested;
    bool inWriteList;
    std::list<UDPXcvr*>::iterator writeHandle;
    uint32_t lastReceiveTime;
    uint8_t lastReceivedSeq;
    uint64_t bytesSent;
    uint64_t bytesReceived;
    uint64_t windowBytesSent;
    uint64_t windowBytesReceived;
    uint32_t windowStart;
    uint64_t sendRate;
    uint64_t receiveRate;
};

// A connection nonce from the operating system's random source.
uint32_t DrawConnectionNonce();

#endif
