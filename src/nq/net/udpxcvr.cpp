// Reliable UDP connection.
//
// Handshake (nonces make stale or foreign replies harmless):
//
//   requester                                   responder
//   state 1  --253 [nonce_R, size hint]-->      state 0/7 -> 2
//   state 4  <--254 [nonce_R, nonce_S]---       (its queue reset first)
//            --255 [nonce_S]------------->      state 2 -> 4
//
// States:
//
//   0 new --Connect--> 1 request sent --254 ok--> 4 discovery --MTU done--> 6 established
//   0 new --253------> 2 accept sent  --255 ok--> 4
//   any --silence 60 s / ENOTCONN / new 253 after 2 s quiet--> 7 closed
//   7 --253 (responder) or Connect (requester)--> again
//   Close leaves the state as it is.
//
// MTU discovery (each side alone, in state 4), with lower = largest size
// known to get through and upper = smallest known not to (0 unknown):
//
//   gap = (upper or 1468) - lower
//   lower <= 2024 and gap > 23:  probe with a datagram of (lower+upper)/2
//                                (1468 while upper is 0), one at a time
//   otherwise:                   limit = lower, state 6, OnConnected
//   probe acknowledged: lower = limit; probe lost (third try, EMSGSIZE):
//   upper = its payload length. Size bytes from the peer raise lower.
//
// Acknowledgements ride in every datagram (at most 7, oldest first); what is
// left at the end of a write pass goes out in type-251 datagrams.
#include "nq/net/udpxcvr.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/net/socket.h"
#include "nq/net/transportlog.h"
#include "nq/net/udpdatagram.h"
#include "nq/net/udplisten.h"

namespace {

// Size of the first probe while the upper bound is unknown; it also caps the size hint read from a
// connect request.
const int kMtuDefaultProbe = 1468;
// One datagram fits the buffer; recvfrom truncates a longer UDP datagram to this size.
const int kReceiveBufferSize = MAX_PACKETSIZE;
// Send refuses payloads longer than this, so a header of at most NQUDP_MAX_HEADER bytes plus the
// payload stays within MAX_PACKETSIZE.
const int kLargestAppMessage = MAX_PACKETSIZE - NQUDP_MAX_HEADER;
// A repeated connect request on a live connection renews it only after at least this many
// milliseconds of quiet, i.e. more than 2000.
const int kRenewQuietMs = 2001;

// Signed gap between two wrapping 32-bit millisecond clocks. For example, later = 5 and earlier =
// 0xFFFFFFFB give 10, correct while the real gap is under 2^31 ms.
inline int32_t TimeDiff(uint32_t later, uint32_t earlier) { return int32_t(later - earlier); }

} // namespace

// Falls back to a function-static log when no game log is set, so callers always get a usable log.
GameLog* TransportLog()
{
    static GameLog fallback;
    GameLog* log = GetGameLog();
    return log ? log : &fallback;
}

// Fills the 32-bit nonce from getentropy and uses std::random_device only when that call fails.
uint32_t DrawConnectionNonce()
{
    uint32_t nonce = 0;
    if (getentropy(&nonce, sizeof nonce) != 0) {
        LogPrintf(TransportLog(), "UDPXcvr: getentropy failed (%s); using std::random_device\n", strerror(errno));
        std::random_device rd;
        nonce = rd();
    }
    return nonce;
}

// ---- Transceiver ----

Transceiver::Transceiver(EventLoop* loop_, UDPReceiver* receiver_)
    : loop(loop_), ioHandle(nullptr), receiver(receiver_), peerAddressLength(0)
{
    // Until Connect or acceptance sets it, the zeroed address has family 0, so IsFromPeer matches
    // no IPv4 or IPv6 sender.
    memset(&peerAddress, 0, sizeof peerAddress);
    // Accepted connections pass a null loop, so they get no I/O registration of their own and are
    // fed by the listener's socket instead.
    if (loop)
        ioHandle = loop->AddIOEvent(this);
}

// Only a connection that registered with a loop unregisters here.
Transceiver::~Transceiver()
{
    if (loop && ioHandle)
        loop->RemoveIOEvent(ioHandle);
}

// ---- AcknowledgementQueue ----

bool AcknowledgementQueue::Contains(uint8_t seq) const
{
    // Linear scan over at most 128 stored numbers; order does not matter, because a full ring
    // holds only valid entries.
    for (int i = 0; i < count; ++i)
        if (numbers[i] == seq)
            return true;
    return false;
}

void AcknowledgementQueue::Add(uint8_t seq)
{
    // Ring of 128 slots: the 129th Add overwrites the oldest number while count stays at 128, so
    // duplicates are only recognised within the last 128 sequence numbers.
    numbers[writeIndex] = seq;
    writeIndex = writeIndex == 127 ? 0 : writeIndex + 1;
    if (count < 128)
        ++count;
}

// Prints entries in storage order, not arrival order, and prints only the heading when the queue
// is empty.
void AcknowledgementQueue::Dump(FILE* stream) const
{
    fprintf(stream, "Acknowledgement queue dump:\n");
    if (count == 0)
        return;
    fprintf(stream, "ipoint %d qsize %d\n", writeIndex, count);
    for (int i = 0; i < count; ++i)
        fprintf(stream, "%d: %u ", i, unsigned(numbers[i]));
    fprintf(stream, "\n");
}

// ---- construction ----

UDPXcvr::UDPXcvr(EventLoop* loop_, UDPReceiver* receiver_)
    : Transceiver(loop_, receiver_), Timer_Event(loop_), ownsSocket(true), listener(nullptr), queue(this)
{
    // The requester has no socket until Connect creates one.
    fd = -1;
    InitialValues();
    Control(OPTION_INTEGER, 100000);
}

UDPXcvr::UDPXcvr(UDPReceiver* receiver_, UDPListen* listener_, const sockaddr_in& peer)
    : Transceiver(nullptr, receiver_), Timer_Event(listener_->GetEventLoop()), ownsSocket(false),
      listener(listener_), queue(this)
{
    // Shares the listener's socket; ownsSocket is false, so Close and Detach never close it.
    fd = listener_->fd;
    memcpy(&peerAddress, &peer, sizeof peer);
    peerAddressLength = sizeof(sockaddr_in);
    Control(OPTION_INTEGER, 100000);
    // InitialValues leaves peerAddress alone, and its starting bounds are the IPv4 ones, which
    // fits the IPv4-only listener.
    InitialValues();
    // Drawn after InitialValues, which zeroes ownNonce.
    ownNonce = DrawConnectionNonce();
}

// Starting bounds are the IPv4 ones: lower 64, limit 128. Connect and Control(OPTION_FIXED_SIZE,
// 0) switch to 1200 and 2400 for IPv6. The silence clock starts at construction.
void UDPXcvr::InitialValues()
{
    option1 = 100000;
    state = STATE_NEW;
    ownNonce = peerNonce = 0;
    maySend = true;
    writeRequested = false;
    inWriteList = false;
    sendValue = acceptValue = fixedSize = false;
    lastReceivedSeq = 0;
    largestReceived = 0;
    sizeReportsLeft = 0;
    datagramLimit = 128;
    lowerBound = 64;
    upperBound = 0;
    outstandingProbe = -1;
    lookupFamily = 0;
    bytesSent = bytesReceived = windowBytesSent = windowBytesReceived = 0;
    sendRate = receiveRate = 0;
    windowStart = lastReceiveTime = GetEngineTimeMs();
}

UDPXcvr::~UDPXcvr()
{
    // Detach closes an owned socket and leaves the write list, which may release the list's
    // reference.
    Detach();
}

// ---- public operations ----

int UDPXcvr::Connect(const char* host, int port)
{
    // An accepted connection gets its peer and socket from the listener, so it has nothing to
    // connect.
    if (!ownsSocket) {
        LogPrintf(TransportLog(), "UDPXcvr::Connect: an accepted connection cannot connect\n");
        return 0;
    }
    // Everything from an earlier run is dropped before the new handshake: pending
    // acknowledgements, duplicate history and all queued and in-flight messages.
    pendingAcks.clear();
    history.Clear();
    queue.Reset();
    outstandingProbe = -1;  // its message went with the queue
    sendValue = acceptValue = false;

    sockaddr_storage address;
    // A null host takes the same path as a failed lookup.
    if (!host || !ResolveAddress(&address, host, port, SOCK_DGRAM, IPPROTO_UDP, lookupFamily)) {
        // The time-out rule closes the connection at the first timer pass;
        // 1 ms puts that pass past the 60 000 ms mark.
        lastReceiveTime = GetEngineTimeMs() - SILENCE_TIMEOUT_MS;
        // The failure therefore reaches the receiver through OnTimeout from the timer, after this
        // call has returned 0.
        Schedule(1);
        return 0;
    }
    // peerAddressLength, not the storage size, tells sendto how much of the address counts.
    memcpy(&peerAddress, &address, sizeof address);
    const bool v6 = address.ss_family == AF_INET6;
    peerAddressLength = v6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    // Family-specific starting bounds, since discovery begins again for the new peer.
    datagramLimit = v6 ? 2400 : 128;
    lowerBound = v6 ? 1200 : 64;

    // Clearing the write request first stops the loop waiting for writability on the socket about
    // to close.
    if (fd >= 0) {
        ClearWriteRequest();
        CloseSocket(fd);
        fd = -1;
    }
    const int s = CreateUDPSocket(0, address.ss_family);
    // On failure fd stays -1 and the state is unchanged.
    if (s < 0)
        return 0;
    SetNonBlocking(s);
    fd = s;
    SetMode(kWantRead);
    // Restarts the silence clock, so the handshake gets the full timeout.
    lastReceiveTime = GetEngineTimeMs();

    // The request carries the fresh nonce and largestReceived, both little-endian. That value is 0
    // on a new connection, and the responder ignores a zero hint.
    ownNonce = DrawConnectionNonce();
    uint8_t request[8];
    WriteU32LE(request, ownNonce);
    WriteU32LE(request + 4, uint32_t(largestReceived));
    // Only queued here; the datagram goes out in the next write pass, which RequestSend asks for.
    Send(UDPTYPE_CONNECT_REQUEST, request, sizeof request);
    state = STATE_REQUEST_SENT;
    RequestSend();
    return 1;
}

int UDPXcvr::Send(int type, const void* data, int length)
{
    // The type must fit the one-byte header field. Otherwise the result is Enqueue's, which
    // MtuStep keeps as the probe's sequence number.
    if (type < 0 || type > 255 || length < 0 || length > kLargestAppMessage) {
        LogPrintf(TransportLog(), "UDPXcvr::Send: refused message type %d of %d bytes (at most %d)\n", type, length,
                  kLargestAppMessage);
        return -1;
    }
    return queue.Enqueue(type, data, length);
}

bool UDPXcvr::RequestSend()
{
    // The return value says whether a write is now requested, including one requested earlier.
    if (maySend && !writeRequested && fd >= 0)
        RequestWrite(false);
    return writeRequested;
}

int UDPXcvr::Close()
{
    // Cancel stops the timer, and SetMode(0) drops read and write interest.
    Cancel();
    ClearWriteRequest();
    SetMode(0);
    if (ownsSocket && fd >= 0)
        CloseSocket(fd);
    // An accepted connection also loses its handle on the shared socket. HandleConnectRequest uses
    // that fd < 0 to recognise a closed accepted connection.
    fd = -1;
    // maySend is true again, so a later RequestSend can arm a write.
    maySend = true;
    queue.Reset();
    // A probe number left behind would stop discovery after a reconnect.
    outstandingProbe = -1;
    history.Clear();
    pendingAcks.clear();
    return 1;
}

void UDPXcvr::Detach()
{
    ClearWriteRequest();
    if (ownsSocket)
        Close();
    // With receiver null, Flush and ProcessDatagram return at once from now on.
    fd = -1;
    receiver = nullptr;
}

void UDPXcvr::ListenerGone()
{
    // Keeps the object alive while ClearWriteRequest may release the reference held by the
    // listener's write list.
    TransceiverRef self(this);
    Detach();
    Cancel();
    listener = nullptr;
}

int UDPXcvr::Control(int option, intptr_t value)
{
    switch (option) {
    case OPTION_INTEGER:
        option1 = int(value);
        return 1;
    case OPTION_GET_STATS: {
        // value carries a UDPStats pointer; null yields 0.
        UDPStats* s = reinterpret_cast<UDPStats*>(value);
        if (!s)
            return 0;
        PacketQueueStats q;
        queue.GetStats(&q);
        s->rtt = float(q.rtt);
        s->rttDeviation = float(q.rttDeviation);
        s->bytesSent = bytesSent;
        s->bytesReceived = bytesReceived;
        s->receiveRate = receiveRate;
        s->sendRate = sendRate;
        s->bytesQueued = uint64_t(q.bytesQueued);
        s->bytesInFlight = uint64_t(q.bytesInFlight);
        s->packetsQueued = uint64_t(q.packetsQueued);
        s->packetsInFlight = uint64_t(q.packetsInFlight);
        s->lostPackets = uint64_t(q.lostPackets);
        s->datagramLimit = datagramLimit;
        s->largestReceived = largestReceived;
        // Loss comes in per mille: 25 gives 2.5 percent.
        s->lossPercent = float(q.lossPerMille * 0.1);
        return 1;
    }
    case OPTION_SEND_ALL_NOW:
        queue.SendAllNow();
        return 1;
    case OPTION_SEND_ACKS:
        // Each datagram takes up to NQUDP_MAX_ACKS acknowledgements. The loop stops on the first
        // result other than 1, so a full socket cannot spin it.
        while (!pendingAcks.empty() && fd >= 0)
            if (SendDatagram(UDPTYPE_ACK, nullptr, 0, NQUDP_NO_SEQUENCE, 1) != 1)
                break;
        return 1;
    case OPTION_SEND_VALUE:
        sendValue = value != 0;
        return 1;
    case OPTION_ACCEPT_VALUE:
        acceptValue = value != 0;
        return 1;
    case OPTION_FIXED_SIZE:
        // Equal bounds give a gap of 0, and fixedSize keeps NoteReceived from raising
        // largestReceived, so the size reported to the peer stays at size.
        if (value != 0) {
            const int size = int(value);
            lowerBound = upperBound = largestReceived = size;
            fixedSize = true;
            // A probe still queued is acknowledged locally so it leaves the queue, and MtuStep
            // then ends discovery with datagramLimit = size.
            if (outstandingProbe != -1) {
                queue.Ack(outstandingProbe, size);
                outstandingProbe = -1;
                if (upperBound == 0 || upperBound > size)
                    upperBound = size;
                MtuStep();
            }
        } else {
            // Zero restores the family's starting bounds but does not rerun MtuStep.
            fixedSize = false;
            largestReceived = 0;
            sizeReportsLeft = 0;
            const bool v6 = peerAddress.ss_family == AF_INET6;
            datagramLimit = v6 ? 2400 : 128;
            lowerBound = v6 ? 1200 : 64;
            upperBound = 0;
        }
        return 1;
    case OPTION_LOOKUP_ANY_FAMILY:
        // Nonzero lets the lookup return any family (0); zero restricts it to AF_INET.
        lookupFamily = value != 0 ? 0 : AF_INET;
        return 1;
    default:
        return 0;
    }
}

// ---- sending ----

int UDPXcvr::SendDatagram(int type, const void* data, int len, int seq, int tries)
{
    if (!(len < NQUDP_MAX_LEN))
        NQAssertFail("len < NQUDP_MAX_LEN", "nq/net/udpxcvr", __LINE__);
    if (!(len <= MAX_PACKETSIZE))
        NQAssertFail("len <= MAX_PACKETSIZE", "nq/net/udpxcvr", __LINE__);

    // A probe on its third try counts as too large for the path.
    if (type == UDPTYPE_MTU_PROBE && tries >= 3) {
        DropFailedMessage(seq, len);
        return 0;
    }

    UDPDatagramHeader h;
    h.type = uint8_t(type);
    h.seq = uint8_t(seq);
    h.ackCount = 0;
    // The oldest pending acknowledgements ride along; a failed sendto puts them back on the queue.
    while (h.ackCount < NQUDP_MAX_ACKS && !pendingAcks.empty()) {
        h.acks[h.ackCount++] = pendingAcks.front();
        pendingAcks.pop_front();
    }
    h.hasValue = false;
    h.value = 0;
    // The value slot holds what the receiver reports through ControlValue(1), truncated to 32
    // bits.
    if (sendValue && receiver) {
        uint64_t v = 0;
        receiver->ControlValue(1, &v);
        h.hasValue = true;
        h.value = uint32_t(v);
    }
    h.hasSize = false;
    h.sizeByte = 0;
    // The size byte is largestReceived / 8, capped so it fits a byte: 2040 gives 255, and 1401
    // gives 175, which the peer reads as 1400.
    if (sizeReportsLeft > 0) {
        if (largestReceived >= 2041)
            largestReceived = 2040;
        h.hasSize = true;
        h.sizeByte = uint8_t(largestReceived / 8);
        // Only first tries count down, so retransmissions do not use up the five reports.
        if (tries == 1)
            --sizeReportsLeft;
    }

    uint8_t datagram[NQUDP_MAX_HEADER + MAX_PACKETSIZE];
    const int headerLength = WriteUDPDatagramHeader(h, datagram);
    if (len > 0)
        memcpy(datagram + headerLength, data, size_t(len));
    const int total = headerLength + len;
    const ssize_t n = sendto(fd, datagram, size_t(total), 0, reinterpret_cast<const sockaddr*>(&peerAddress),
                             peerAddressLength);
    if (n < 0) {
        const int err = errno;
        for (int i = 0; i < h.ackCount; ++i)
            pendingAcks.push_front(h.acks[i]);
        // The caller waits for writability and tries again.
        if (err == EAGAIN || err == EWOULDBLOCK)
            return PQ_SOCKET_FULL;
        // Only sequenced messages are dropped on EMSGSIZE; a failed pure acknowledgement just
        // returns 0.
        if (err == EMSGSIZE && seq != NQUDP_NO_SEQUENCE)
            DropFailedMessage(seq, len);
        return 0;
    }
    // A short send counts as a failure, and its acknowledgements are not put back.
    if (n < total)
        return 0;
    // Each datagram counts 32 bytes more than its length in both totals.
    bytesSent += uint64_t(total) + 32;
    windowBytesSent += uint64_t(total) + 32;
    UpdateRateWindow(GetEngineTimeMs());
    return 1;
}

// A message the path cannot carry (EMSGSIZE, or a probe's third try): it
// leaves the queue and the upper bound comes down to its length.
void UDPXcvr::DropFailedMessage(int seq, int len)
{
    // The message is acknowledged locally so it leaves the queue. outstandingProbe is cleared even
    // when seq was not the probe.
    queue.Ack(seq, len);
    outstandingProbe = -1;
    // Example: with upper 0 and lower 1200, a failed 1468-byte probe sets upper to its payload
    // length, and MtuStep then probes halfway between.
    if (upperBound == 0 || upperBound > len)
        upperBound = len;
    MtuStep();
}

void UDPXcvr::OnMtuFailure(const char* text)
{
    // Falls back to a fixed 512-byte size and hands the text to the receiver through
    // ControlValue(3).
    Control(OPTION_FIXED_SIZE, 512);
    if (receiver)
        receiver->ControlValue(3, const_cast<char*>(text));
}

bool UDPXcvr::GetPeerIPv4(uint8_t out[4]) const
{
    if (peerAddress.ss_family != AF_INET)
        return false;
    // The four bytes come out in network order.
    memcpy(out, &reinterpret_cast<const sockaddr_in*>(&peerAddress)->sin_addr, 4);
    return true;
}

// The write pass. Offers room to the application until it has nothing more,
// then rearms the timer and sends the acknowledgements still pending.
int UDPXcvr::Flush()
{
    // A detached connection has no one to offer room to.
    if (!receiver)
        return -1;
    TransceiverRef self(this);
    int timeout = 0;
    int room;
    for (;;) {
        // Service also sets timeout. A negative room means the socket is full, so the timer falls
        // back to the silence timeout.
        room = queue.Service(&timeout);
        if (room < 0) {
            Schedule(SILENCE_TIMEOUT_MS);
            return PQ_SOCKET_FULL;
        }
        // Room is clipped to the discovered limit: room 3000 with limit 1200 offers 1200 -
        // NQUDP_MAX_HEADER bytes.
        room = std::min(std::min(room, int(MAX_PACKETSIZE)), datagramLimit);
        // Only established connections offer room to the application.
        if (room > NQUDP_MAX_HEADER && state == STATE_ESTABLISHED && receiver) {
            const int held = queue.InFlight();
            // An answer of "queued" that queued nothing would ask forever.
            if (receiver->OnCanSend(self, room - NQUDP_MAX_HEADER) && queue.InFlight() != held)
                continue;
            // The application closed the connection inside OnCanSend.
            if (fd < 0)
                return -1;
        }
        break;
    }
    // Rearms for the queue's own deadline, or else for the silence check.
    Schedule(timeout ? uint64_t(timeout) : uint64_t(SILENCE_TIMEOUT_MS));
    while (!pendingAcks.empty() && fd >= 0) {
        const int r = SendDatagram(UDPTYPE_ACK, nullptr, 0, NQUDP_NO_SEQUENCE, 1);
        if (r < 0)
            return PQ_SOCKET_FULL;
        if (r == 0)
            break;  // a refused send would put the same acknowledgements back forever
    }
    // 1 when room was left above a header at the last check. WritePass turns that into maySend.
    return room > NQUDP_MAX_HEADER ? 1 : 0;
}

int UDPXcvr::WritePass()
{
    TransceiverRef self(this);
    // Cleared first, so anything inside Flush can request a new write.
    ClearWriteRequest();
    const int r = Flush();
    // On 0, no more writes are offered until an acknowledgement sets maySend again. On a full
    // socket the connection rejoins the write list at the front.
    if (r >= 1)
        maySend = true;
    else if (r == 0)
        maySend = false;
    else if (r == PQ_SOCKET_FULL)
        RequestWrite(true);
    return r;
}

void UDPXcvr::OnWritable()
{
    WritePass();
}

void UDPXcvr::RequestWrite(bool front)
{
    // An owning connection asks its loop for write interest. An accepted one joins the listener's
    // write list once and holds a reference while it is listed.
    if (ownsSocket) {
        SetMode(kWantRead | kWantWrite);
    } else if (!inWriteList && listener) {
        AddRef();
        writeHandle = listener->JoinWriteList(this, front);
        inWriteList = true;
    }
    writeRequested = true;
}

void UDPXcvr::ClearWriteRequest()
{
    writeRequested = false;
    if (ownsSocket) {
        SetMode(kWantRead);
    } else if (inWriteList) {
        inWriteList = false;
        if (listener)
            listener->LeaveWriteList(writeHandle);
        Release();  // last: it may be the final reference
    }
}

// ---- receiving ----

void UDPXcvr::OnReadable()
{
    // Receiver callbacks may drop the last outside reference.
    TransceiverRef self(this);
    uint8_t buffer[kReceiveBufferSize];
    sockaddr_storage from;
    socklen_t fromLength = sizeof from;
    const ssize_t n = recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n < 0) {
        // ENOTCONN closes the connection as silence would; other errors, such as EAGAIN, are
        // ignored.
        if (errno == ENOTCONN)
            CloseForTimeout();
        return;
    }
    if (!IsFromPeer(from, fromLength)) {
        char text[64] = "?";
        int port = -1;
        FormatAddress(reinterpret_cast<const sockaddr*>(&from), text, sizeof text, &port);
        LogPrintfLevel(TransportLog(), TRANSPORT_DROP_LOG_LEVEL,
                       "UDPXcvr: dropped datagram of %d bytes from %s port %d: not the connected peer\n", int(n),
                       text, port);
        return;
    }
    // Counted only once it is known to come from the peer: a stranger must
    // not steer the size reports that drive the peer's MTU discovery.
    NoteReceived(int(n));
    ProcessDatagram(buffer, int(n));
    // The silence clock moves only for datagrams from the peer, even ones the parser then rejects.
    lastReceiveTime = GetEngineTimeMs();
    RequestSend();
}

int UDPXcvr::OnDatagram(const uint8_t* data, int length)
{
    // The listener path: the datagram was already read from the shared socket.
    if (!data || length < 0 || length > NQUDP_MAX_LEN)
        return 0;
    TransceiverRef self(this);
    NoteReceived(length);
    // Returned before the clock moves, so the listener can hand the peer to a fresh connection.
    if (ProcessDatagram(data, length) == RENEWED_REQUEST)
        return RENEWED_REQUEST;
    lastReceiveTime = GetEngineTimeMs();
    RequestSend();
    return 0;
}

void UDPXcvr::NoteReceived(int length)
{
    // largestReceived only rises. Each new maximum, say 1200 after 600, restarts five size
    // reports.
    if (!fixedSize && length > largestReceived) {
        largestReceived = length;
        sizeReportsLeft = 5;
    }
    bytesReceived += uint64_t(length) + 32;
    windowBytesReceived += uint64_t(length) + 32;
    UpdateRateWindow(GetEngineTimeMs());
}

void UDPXcvr::UpdateRateWindow(uint32_t now)
{
    // Rates update only once a window exceeds 60000 ms, in bytes per 8000 ms: a span of 64000
    // gives 8 units, so 80000 bytes become 10000.
    const int32_t span = TimeDiff(now, windowStart);
    if (span < 60001)
        return;
    const uint64_t units = uint64_t(span) / 8000;
    sendRate = windowBytesSent / units;
    receiveRate = windowBytesReceived / units;
    windowBytesSent = windowBytesReceived = 0;
    windowStart = now;
}

bool UDPXcvr::IsFromPeer(const sockaddr_storage& from, socklen_t length) const
{
    // Family, port and address must all match; a length too short for the family rejects the
    // sender.
    if (from.ss_family != peerAddress.ss_family)
        return false;
    if (from.ss_family == AF_INET && length >= socklen_t(sizeof(sockaddr_in))) {
        const sockaddr_in& a = reinterpret_cast<const sockaddr_in&>(from);
        const sockaddr_in& b = reinterpret_cast<const sockaddr_in&>(peerAddress);
        return a.sin_port == b.sin_port && a.sin_addr.s_addr == b.sin_addr.s_addr;
    }
    if (from.ss_family == AF_INET6 && length >= socklen_t(sizeof(sockaddr_in6))) {
        const sockaddr_in6& a = reinterpret_cast<const sockaddr_in6&>(from);
        const sockaddr_in6& b = reinterpret_cast<const sockaddr_in6&>(peerAddress);
        return a.sin6_port == b.sin6_port && memcmp(&a.sin6_addr, &b.sin6_addr, sizeof a.sin6_addr) == 0;
    }
    return false;
}

void UDPXcvr::FormatPeer(char* text, size_t size) const
{
    int port = -1;
    char address[64] = "?";
    FormatAddress(reinterpret_cast<const sockaddr*>(&peerAddress), address, sizeof address, &port);
    snprintf(text, size, "%s port %d", address, port);
}

// One datagram from the peer: value, size byte, acknowledgements, then the
// message itself. Returns RENEWED_REQUEST when a new connect request closed
// an accepted connection, else 0. Long because it is the receive state
// machine in the order the header is read.
int UDPXcvr::ProcessDatagram(const uint8_t* data, int len)
{
    // A detached connection ignores input.
    if (!receiver)
        return 0;
    UDPDatagramHeader h;
    const UDPParseResult parsed = ParseUDPDatagramHeader(data, len, &h);
    if (parsed != UDPPARSE_OK) {
        char peer[96];
        FormatPeer(peer, sizeof peer);
        LogPrintfLevel(TransportLog(), TRANSPORT_DROP_LOG_LEVEL, "UDPXcvr: dropped datagram of %d bytes from %s: %s\n",
                       len, peer, UDPParseResultText(parsed));
        return 0;
    }
    TransceiverRef self(this);
    const uint8_t* payload = data + h.length;
    const int payloadLength = len - h.length;

    // A value is taken only from unsequenced datagrams or the next sequence number in order; the
    // uint8_t cast makes 255 followed by 0.
    if (h.hasValue && acceptValue && (h.seq == NQUDP_NO_SEQUENCE || h.seq == uint8_t(lastReceivedSeq + 1)) &&
        receiver) {
        uint64_t v = h.value;
        receiver->ControlValue(2, &v);
    }

    // The peer's size byte gives v = 8 * byte. With byte 150, v = 1200 raises a lower bound of 64
    // to 1200, and a known upper bound of 1000 becomes min(2400, MAX_PACKETSIZE).
    if (h.hasSize) {
        const int v = 8 * h.sizeByte;
        if (upperBound != 0 && upperBound < v)
            upperBound = std::min(16 * int(h.sizeByte), int(MAX_PACKETSIZE));
        if (lowerBound < v)
            lowerBound = v;
        MtuStep();
    }

    // Only the first acknowledgement passes the payload length to the queue.
    int inFlightAfterAck = 0;
    for (int i = 0; i < h.ackCount; ++i) {
        const int a = h.acks[i];
        if (a == outstandingProbe)
            ProbeSucceeded();
        else if (a == NQUDP_NO_SEQUENCE)
            return 0;
        inFlightAfterAck = queue.Ack(a, i == 0 ? payloadLength : 0);
        maySend = true;
        // Called for each acknowledgement that leaves the queue empty, so it can fire more than
        // once per datagram.
        if (state == STATE_ESTABLISHED && queue.InFlight() == 0 && receiver)
            receiver->OnAllAcknowledged(self);
    }

    // Application messages count only on an established connection.
    if (h.type < UDPTYPE_FIRST_CONTROL && state != STATE_ESTABLISHED)
        return 0;

    bool owed = false;
    if (h.seq != NQUDP_NO_SEQUENCE) {
        lastReceivedSeq = h.seq;
        // A sequence number is queued for acknowledgement only once, but duplicates get it again,
        // in case the earlier acknowledgement was lost.
        if (std::find(pendingAcks.begin(), pendingAcks.end(), h.seq) == pendingAcks.end())
            pendingAcks.push_back(h.seq);
        if (history.Contains(h.seq))
            return 0;  // a duplicate: only its acknowledgement goes out
        history.Add(h.seq);
        owed = true;
    }

    if (h.type >= UDPTYPE_FIRST_CONTROL) {
        if (HandleControl(h.type, payload, payloadLength) == RENEWED_REQUEST)
            return RENEWED_REQUEST;
    } else if (receiver) {
        receiver->OnReceive(self, h.type, payload, payloadLength);
    }

    // Asks for a write pass when messages remain in flight or an acknowledgement is owed.
    if ((inFlightAfterAck > 0 || owed) && fd >= 0)
        RequestWrite(false);
    return 0;
}

int UDPXcvr::HandleControl(int type, const uint8_t* payload, int length)
{
    switch (type) {
    // The state is left as it is.
    case UDPTYPE_CLOSE:
        Close();
        return 0;
    case UDPTYPE_CONNECT_REQUEST:
        return HandleConnectRequest(payload, length);
    case UDPTYPE_CONNECT_ACCEPT:
        // Only a requester in state 1 whose nonce comes back takes an accept, so stale or foreign
        // accepts do nothing.
        if (length >= 8 && state == STATE_REQUEST_SENT && ReadU32LE(payload) == ownNonce) {
            peerNonce = ReadU32LE(payload + 4);
            uint8_t confirm[4];
            WriteU32LE(confirm, peerNonce);
            Send(UDPTYPE_CONNECT_CONFIRM, confirm, sizeof confirm);
            state = STATE_DISCOVERY;
            MtuStep();
        }
        return 0;
    case UDPTYPE_CONNECT_CONFIRM:
        // The confirm must echo the responder's own nonce.
        if (length >= 4 && state == STATE_ACCEPT_SENT && ReadU32LE(payload) == ownNonce) {
            state = STATE_DISCOVERY;
            MtuStep();
        }
        return 0;
    default:  // MTU probe, pure acknowledgement: nothing beyond the acks
        return 0;
    }
}

int UDPXcvr::HandleConnectRequest(const uint8_t* payload, int length)
{
    // The listener answers RENEWED_REQUEST by starting a fresh connection for the peer.
    if (state == STATE_CLOSED && !ownsSocket && fd < 0) {
        // An accepted connection that closed itself has no socket left to
        // answer with: the listener starts a fresh one for the peer.
        return RENEWED_REQUEST;
    }
    if (state == STATE_NEW || state == STATE_CLOSED) {
        if (length < 4)
            return 0;
        peerNonce = ReadU32LE(payload);
        // The hint caps both bounds: with upper 0, hint 1000 sets lower = upper = 1000, so
        // discovery ends at once. Hint 5000 is cut to 1468.
        if (length >= 8) {
            const uint32_t hint = ReadU32LE(payload + 4);
            if (hint != 0) {
                const int h = int(std::min<uint32_t>(hint, kMtuDefaultProbe));
                if (upperBound == 0 || upperBound > h)
                    lowerBound = upperBound = h;
            }
        }
        // Reset before the accept is queued, so messages from an earlier run cannot follow it.
        queue.Reset();
        uint8_t accept[8];
        WriteU32LE(accept, peerNonce);
        WriteU32LE(accept + 4, ownNonce);
        Send(UDPTYPE_CONNECT_ACCEPT, accept, sizeof accept);
        state = STATE_ACCEPT_SENT;
        return 0;
    }
    // In other states a request renews the connection only after kRenewQuietMs of silence. A
    // requester gets 0 here, having no listener. A retransmitted request arriving sooner is
    // ignored.
    if (TimeDiff(GetEngineTimeMs(), lastReceiveTime) >= kRenewQuietMs) {
        CloseForTimeout();
        return listener ? RENEWED_REQUEST : 0;
    }
    return 0;
}

// Close does not change the state, so CLOSED is set here before the receiver hears of it.
void UDPXcvr::CloseForTimeout()
{
    TransceiverRef self(this);
    Close();
    state = STATE_CLOSED;
    if (receiver)
        receiver->OnTimeout(self);
}

// ---- MTU discovery ----

void UDPXcvr::MtuStep()
{
    if (state != STATE_DISCOVERY)
        return;
    // Example: lower 1200 and upper 1400 give a gap of 200, so the probe is 1300. If it is
    // acknowledged, lower becomes 1300 and the next probe is 1350, until the gap is 23 or less.
    const int gap = (upperBound ? upperBound : kMtuDefaultProbe) - lowerBound;
    if (lowerBound <= 2024 && gap > 23) {
        // One probe at a time.
        if (outstandingProbe != -1)
            return;
        int size = upperBound ? (lowerBound + upperBound) / 2 : kMtuDefaultProbe;
        size = std::min(size, int(MAX_PACKETSIZE));
        // Set before sending, so the write pass can fit the probe; ProbeSucceeded reads it back as
        // the probe's size.
        datagramLimit = size;
        static const uint8_t zeros[MAX_PACKETSIZE] = {};
        outstandingProbe = Send(UDPTYPE_MTU_PROBE, zeros, size - NQUDP_MAX_HEADER);
        RequestSend();
    } else {
        // Ends discovery with the largest size known to get through.
        datagramLimit = lowerBound;
        state = STATE_ESTABLISHED;
        if (receiver) {
            TransceiverRef self(this);
            receiver->OnConnected(self);
        }
    }
}

void UDPXcvr::ProbeSucceeded()
{
    outstandingProbe = -1;
    // datagramLimit still holds the acknowledged probe's size. For example, a 1300-byte probe
    // raises lower from 1200 to 1300.
    if (upperBound != 0 && upperBound < datagramLimit)
        upperBound = std::min(2 * datagramLimit, int(MAX_PACKETSIZE));
    if (lowerBound < datagramLimit)
        lowerBound = datagramLimit;
    MtuStep();
}

// ---- timer ----

void UDPXcvr::OnTimer(uint64_t now)
{
    TransceiverRef self(this);
    // More than SILENCE_TIMEOUT_MS without a datagram from the peer closes the connection.
    if (TimeDiff(uint32_t(now), lastReceiveTime) >= SILENCE_TIMEOUT_MS + 1) {
        CloseForTimeout();
        return;
    }
    // Otherwise a write pass runs; Flush rearms the timer.
    RequestWrite(false);
}
