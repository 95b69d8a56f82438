// The sending half of a reliable-UDP connection: numbers outgoing messages,
// holds at most four of them, sends them within a small byte window and
// retransmits unacknowledged ones with exponential back-off.
//
// Used only on the event loop's thread.
#ifndef NQ_NET_PACKETQUEUE_H
#define NQ_NET_PACKETQUEUE_H

#include <cstdint>
#include <deque>
#include <list>

enum {
    PQBUF_NUM = 4,
    PQ_WINDOW = 2045,
    PQ_INITIAL_RTO = 300,
    PQ_MAX_BACKOFF = 5000,
    PQ_SOCKET_FULL = -35,  // a send found the socket buffer full
};

// What the queue needs of the connection that owns it.
class PacketQueueOwner {
public:
    // Sends one datagram; seq 255 = unsequenced; tries = transmissions of this
    // message so far including this one. Returns 1 sent, 0 not sent (the
    // message may have been dropped from the queue), PQ_SOCKET_FULL.
    virtual int SendDatagram(int type, const void* data, int len, int seq, int tries) = 0;
    // An MTU probe was lost in a way that leaves discovery undecided: the
    // owner falls back to a fixed datagram size and passes text on.
    virtual void OnMtuFailure(const char* text) = 0;
    // The peer's IPv4 address bytes for the resend log line; false when the
    // peer is not IPv4.
    virtual bool GetPeerIPv4(uint8_t out[4]) const = 0;

protected:
    ~PacketQueueOwner() {}
};

// GetStats output.
struct PacketQueueStats {
    double rtt;
    double rttDeviation;
    double rttAgain;
    double rttDeviationAgain;
    double bytesQueued;
    double bytesInFlight;
    double packetsQueued;
    double packetsInFlight;
    double lossPerMille;
    double lostPackets;
    double reserved[2];
};

class PacketQueue {
public:
    explicit PacketQueue(PacketQueueOwner* owner);
    virtual ~PacketQueue();
    PacketQueue(const PacketQueue&) = delete;
    PacketQueue& operator=(const PacketQueue&) = delete;

    // Forgets every message and the round-trip estimate; keeps rto, the
    // sequence numbering, the decaying counters and the MTU-failure flag.
    void Reset();
    // Queues a message (length at most MAX_PACKETSIZE); returns its sequence
    // number, or -1 when four messages are already held.
    int Enqueue(int type, const void* data, int length);
    // Resends what is due, sends what is queued within the window. Returns
    // the room for a new message (0 for none) or PQ_SOCKET_FULL; *nextDelay
    // gets the ms until the next resend (0 = nothing pending).
    int Service(int* nextDelay);
    // Acknowledgement of seq (< 255). Returns packets in flight afterwards.
    int Ack(int seq, int length);
    // Sends every queued message at once, ignoring the window.
    void SendAllNow();
    int InFlight() const { return packetsQueued + packetsInFlight; }
    void GetStats(PacketQueueStats* out) const;

    // Read-only views for the owner's statistics and for tests.
    int GetPacketsQueued() const { return packetsQueued; }
    int GetPacketsInFlight() const { return packetsInFlight; }
    int GetBytesQueued() const { return bytesQueued; }
    int GetBytesInFlight() const { return bytesInFlight; }
    uint32_t GetRto() const { return rto; }
    uint64_t GetSrtt8() const { return srtt8; }
    uint64_t GetRttvar4() const { return rttvar4; }
    int GetNextSequence() const { return nextSeq; }
    // Tries of the message numbered seq, or -1 when no slot holds it.
    int GetTries(int seq) const;

    // Counted size of a message of payload length l: payload + 15 bytes of
    // transport header + 28 of UDP/IP header, rounded down to 8.
    static int CountedSize(int l) { return (l + 43) & ~7; }

private:
    struct ResendEntry {
        uint32_t due;
        int slot;
    };
    typedef std::list<ResendEntry> ResendList;

    struct Slot {
        int type;
        int length;
        uint8_t* buffer;
        uint8_t seq;
        uint8_t sent;
        uint8_t active;
        uint32_t timeSent;
        uint32_t timeQueued;
        ResendList::iterator resend;
        int tries;
    };

    int SlotOf(int seq) const;
    void AddResend(uint32_t due, int slot);
    void RemoveResend(ResendList::iterator it);
    void FindEarliest();
    void MoveToInFlight(Slot& s, uint32_t now);
    void UndoMoveToInFlight(Slot& s);
    bool StillInFlight(int slot, uint8_t seq) const;
    void CheckOrder(int slot);
    void ReportLostProbe(int slot, uint32_t now);
    void LogResend(const Slot& s, uint32_t now) const;
    int ResendDue(uint32_t now, int* nextDelay);
    static void CountEvent(int64_t& counter) { counter = counter - (counter >> 8) + 256; }

    PacketQueueOwner* owner;
    std::deque<int> queued;
    ResendList resendList;
    ResendList::iterator earliest;
    int packetsQueued;
    int packetsInFlight;
    int bytesQueued;
    int bytesInFlight;
    int window;
    int mtuFailureReported;
    uint64_t srtt8;
    uint64_t rttvar4;
    uint32_t rto;
    int64_t ackCounter;
    int64_t sendCounter;
    uint8_t nextSeq;
    uint8_t lastSentSeq;
    uint8_t seqMap[255];
    Slot slots[PQBUF_NUM];
    // Bumped by Reset: a send whose callbacks reset the queue must not touch
    // the slots it looked at before.
    unsigned generation;
};

#endif
