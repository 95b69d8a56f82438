// Packet queue of a reliable-UDP connection.
//
// Each of the four slots moves through:
//
//   inactive --Enqueue--> queued --Service/SendAllNow--> in flight
//       ^                                                    |
//       +----- Ack (or the owner dropping it: EMSGSIZE, -----+
//              a probe's third try); Reset empties all
//
// A message in flight has one entry {due, slot} in the resend list. When it
// falls due the message goes out again and the next try is due after
// min(rto << min(tries - 1, 10), 5000) ms. rto comes from a Jacobson-style
// estimate kept as srtt8 = 8 * srtt and rttvar4 = 4 * deviation:
//
//   first sample r:  srtt8 = 8r, rttvar4 = r
//   later samples:   err = r - srtt8/8; srtt8 += err; rttvar4 += |err| - rttvar4/4
//   rto = srtt8/8 + rttvar4, at least 3
//
// Only messages acknowledged after one transmission give a sample.
// Engine times are 32-bit ms; due tests use the signed 32-bit difference.
#include "nq/net/packetqueue.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "nq/kernel/fsa.h"
#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/net/eventloop.h"
#include "nq/net/transportlog.h"
#include "nq/net/udpdatagram.h"

#define PQ_CHECK(cond, text) ((cond) ? (void)0 : NQAssertFail(text, "nq/net/packetqueue", __LINE__))

namespace {

typedef FSA_Alloc<2048, 2> SlotBufferAlloc;

// The signed 32-bit difference keeps due tests right across a wrap: later = 5 and earlier =
// 0xFFFFFFFE give 7, not a huge unsigned value.
inline int32_t TimeDiff(uint32_t later, uint32_t earlier) { return int32_t(later - earlier); }

// rto doubles without an upper bound while no sample exists; this keeps it
// a meaningful 32-bit ms delay.
const uint32_t kMaxRto = 0x3fffffff;

} // namespace

PacketQueue::PacketQueue(PacketQueueOwner* owner_)
    : owner(owner_), packetsQueued(0), packetsInFlight(0), bytesQueued(0), bytesInFlight(0),
      window(PQ_WINDOW), mtuFailureReported(0), srtt8(0), rttvar4(0), rto(PQ_INITIAL_RTO),
      ackCounter(0), sendCounter(0), nextSeq(0), lastSentSeq(0), generation(0)
{
    // Each slot gets its buffer once, for the queue's lifetime; Enqueue copies payloads into it
    // and the destructor gives it back to the same allocator.
    for (Slot& s : slots)
        s.buffer = static_cast<uint8_t*>(SlotBufferAlloc::Alloc());
    // Reset fills every slot field and the sequence map, so the constructor leaves all that work
    // to it; rto keeps PQ_INITIAL_RTO because Reset does not touch it.
    Reset();
}

PacketQueue::~PacketQueue()
{
    for (Slot& s : slots)
        SlotBufferAlloc::Free(s.buffer);
}

void PacketQueue::Reset()
{
    // Service, ResendDue and SendAllNow snapshot generation before calling the owner and return as
    // soon as it changes, so a reset from inside SendDatagram or OnMtuFailure stops them touching
    // slots that were just cleared.
    ++generation;
    queued.clear();
    resendList.clear();
    // earliest is only meaningful while the list is non-empty; AddResend tests wasEmpty before
    // dereferencing it.
    earliest = resendList.end();
    for (Slot& s : slots) {
        s.type = 0;
        s.length = 0;
        s.active = 0;
        s.sent = 0;
        s.seq = NQUDP_NO_SEQUENCE;
        s.timeSent = 0;
        s.timeQueued = 0;
        s.resend = resendList.end();
        s.tries = 0;
    }
    packetsQueued = packetsInFlight = bytesQueued = bytesInFlight = 0;
    srtt8 = rttvar4 = 0;
    // 255 in every byte means no sequence number maps to a slot.
    memset(seqMap, 255, sizeof seqMap);
}

int PacketQueue::SlotOf(int seq) const
{
    // 255 is never a sequence number and has no map entry.
    if (seq < 0 || seq >= 255 || seqMap[seq] == 255)
        return -1;
    return seqMap[seq];
}

int PacketQueue::GetTries(int seq) const
{
    const int i = SlotOf(seq);
    return i < 0 ? -1 : slots[i].tries;
}

int PacketQueue::Enqueue(int type, const void* data, int length)
{
    // Queued plus in flight above 3 means all four slots are taken, so a fifth message is refused
    // with -1.
    if (packetsQueued + packetsInFlight > 3) {
        printf("packets queued: %d\n", packetsQueued);
        printf("packets pipelined: %d\n", packetsInFlight);
        printf("dropping packet type %d len %d, sorry\n", type, length);
        return -1;
    }
    const int seq = nextSeq;
    // Numbers run 0 to 254 and then back to 0; 255 stays free for unsequenced datagrams.
    nextSeq = seq == 254 ? 0 : uint8_t(seq + 1);

    // The search starts at seq % 4. The count check above leaves at least one inactive slot, so
    // the loop ends before coming back to firstidx.
    const int firstidx = seq % PQBUF_NUM;
    int idx = firstidx;
    while (slots[idx].active) {
        idx = (idx + 1) % PQBUF_NUM;
        PQ_CHECK(idx != firstidx, "idx!=firstidx");
    }
    seqMap[seq] = uint8_t(idx);

    Slot& s = slots[idx];
    // Null data or a non-positive length queues an empty message.
    const int l = (data && length > 0) ? length : 0;
    PQ_CHECK(l <= MAX_PACKETSIZE, "l <= MAX_PACKETSIZE");
    s.type = type;
    s.length = l;
    if (l > 0)
        memcpy(s.buffer, data, size_t(l));
    s.seq = uint8_t(seq);
    s.sent = 0;
    s.tries = 0;
    s.timeQueued = GetEngineTimeMs();
    s.active = 1;
    s.resend = resendList.end();

    queued.push_back(idx);
    // Byte counts use the counted size, so a 100-byte payload adds (100 + 43) & ~7 = 136.
    bytesQueued += CountedSize(l);
    packetsQueued += 1;
    return seq;
}

void PacketQueue::AddResend(uint32_t due, int slot)
{
    const bool wasEmpty = resendList.empty();
    // New entries go to the back, and earliest moves only for a strictly earlier due time. Of
    // several entries due at the same time, the first one added stays earliest.
    ResendList::iterator it = resendList.insert(resendList.end(), ResendEntry{due, slot});
    slots[slot].resend = it;
    if (wasEmpty || TimeDiff(due, earliest->due) < 0)
        earliest = it;
}

void PacketQueue::FindEarliest()
{
    // On an empty list begin() is end(), so earliest becomes end() again.
    earliest = resendList.begin();
    for (ResendList::iterator it = resendList.begin(); it != resendList.end(); ++it)
        if (TimeDiff(it->due, earliest->due) < 0)
            earliest = it;
}

void PacketQueue::RemoveResend(ResendList::iterator it)
{
    // The comparison must come before erase, which invalidates it.
    const bool wasEarliest = it == earliest;
    resendList.erase(it);
    if (wasEarliest)
        FindEarliest();
}

void PacketQueue::MoveToInFlight(Slot& s, uint32_t now)
{
    const int size = CountedSize(s.length);
    bytesInFlight += size;
    bytesQueued -= size;
    packetsInFlight += 1;
    packetsQueued -= 1;
    s.sent = 1;
    s.timeSent = now;
    s.tries += 1;
}

// This is the exact inverse of MoveToInFlight. A socket-full send leaves the counters and the try
// count as they were before it.
void PacketQueue::UndoMoveToInFlight(Slot& s)
{
    const int size = CountedSize(s.length);
    bytesInFlight -= size;
    bytesQueued += size;
    packetsInFlight -= 1;
    packetsQueued += 1;
    s.sent = 0;
    s.tries -= 1;
}

bool PacketQueue::StillInFlight(int slot, uint8_t seq) const
{
    const Slot& s = slots[slot];
    // The sequence number is compared too, because a send callback may drop the message and a new
    // one may take the slot.
    return s.active && s.sent && s.seq == seq;
}

void PacketQueue::CheckOrder(int slot)
{
    const Slot& s = slots[slot];
    // d is the signed 8-bit distance from this message's number to the last sent one: lastSentSeq
    // = 2 and s.seq = 250 give uint8(2 - 250) = 8.
    const int d = int8_t(uint8_t(lastSentSeq - s.seq));
    if (abs(d) >= 67) {
        const int j = SlotOf(lastSentSeq);
        if (j >= 0) {
            const Slot& o = slots[j];
            printf("wtf?  I just sent seq %d(%d;try#%d;%c%c len %d) after %d(%d;try#%d;%c%c len %d).\n",
                   s.seq, slot, s.tries, s.active ? 'A' : 'a', s.sent ? 'S' : 's', s.length,
                   lastSentSeq, j, o.tries, o.active ? 'A' : 'a', o.sent ? 'S' : 's', o.length);
        } else {
            printf("wtf?  I just sent seq %d(%d;try#%d;%c%c len %d) after %d(purged).\n",
                   s.seq, slot, s.tries, s.active ? 'A' : 'a', s.sent ? 'S' : 's', s.length, lastSentSeq);
        }
    }
    lastSentSeq = s.seq;
}

void PacketQueue::ReportLostProbe(int slot, uint32_t now)
{
    const Slot& s = slots[slot];
    // The flag is set before the owner is told. Reset keeps it, so a lost probe is reported at
    // most once per queue.
    mtuFailureReported = 1;
    char text[512];
    snprintf(text, sizeof text,
             "Warning: Network MTU discovery failed. Using compatibility mode. (i=%d, len=%d, type=%d, sent=%d, "
             "seq=%d, curtime=%u, timesent=%u, timeadded=%u, resendctr=%d)",
             slot, s.length, UDPTYPE_MTU_PROBE, s.sent, s.seq, now, s.timeSent, s.timeQueued, s.tries);
    owner->OnMtuFailure(text);
}

void PacketQueue::LogResend(const Slot& s, uint32_t now) const
{
    uint8_t a[4];
    if (!owner->GetPeerIPv4(a))
        return;
    LogPrintfLevel(TransportLog(), 4, "resending seq %d (try #%d rtt %d+/-%d rto %d curtime %lu) %d.%d.%d.%d\n",
                   s.seq, s.tries, int(srtt8 >> 3), int(rttvar4 >> 2), int(rto), (unsigned long)now, a[0], a[1],
                   a[2], a[3]);
}

// Resend phase of Service: every entry due by now.
int PacketQueue::ResendDue(uint32_t now, int* nextDelay)
{
    const unsigned gen = generation;
    // Entries are handled earliest first, for as long as the earliest is due at or before now.
    while (!resendList.empty() && TimeDiff(now, earliest->due) >= 0) {
        const ResendList::iterator due = earliest;
        const int i = due->slot;
        PQ_CHECK(i >= 0 && i < PQBUF_NUM, "i >= 0 && i < PQBUF_NUM");
        Slot& s = slots[i];
        // The slot may already point at a newer entry. Only a link to this entry is cleared.
        if (s.resend == due)
            s.resend = resendList.end();
        RemoveResend(due);

        if (!s.active) {
            // Only an entry left behind by SendAllNow for a dropped message.
            if (s.type == UDPTYPE_MTU_PROBE && !mtuFailureReported) {
                ReportLostProbe(i, now);
                if (generation != gen)
                    return 0;
            }
            continue;
        }
        if (!s.sent)
            continue;  // stale: the slot holds a newer message not yet sent

        // A retransmission raises tries above 1, so its later Ack yields no round-trip sample.
        s.timeSent = now;
        s.tries += 1;
        const uint8_t seq = s.seq;
        const int result = owner->SendDatagram(s.type, s.buffer, s.length, seq, s.tries);
        if (generation != gen)
            return 0;
        CheckOrder(i);
        if (!StillInFlight(i, seq))
            continue;  // the send dropped it

        PQ_CHECK(s.tries >= 1, "pqbuf[i].resend_ctr >= 1");
        LogResend(s, now);
        // For example, with rto = 300, try 2 waits 600 ms. Try 6 would wait 300 << 5 = 9600 and is
        // capped at 5000. Capping the shift at 10 keeps even kMaxRto << 10 within 64 bits.
        const int shift = s.tries - 1 < 10 ? s.tries - 1 : 10;
        uint64_t backoff = uint64_t(rto) << shift;
        if (backoff > PQ_MAX_BACKOFF)
            backoff = PQ_MAX_BACKOFF;
        AddResend(now + uint32_t(backoff), i);
        if (*nextDelay == 0 || uint64_t(*nextDelay) > backoff)
            *nextDelay = int(backoff);
        // The message is already rescheduled and counted. Entries still due wait for the next
        // Service.
        if (result == PQ_SOCKET_FULL)
            return PQ_SOCKET_FULL;
        CountEvent(sendCounter);
    }
    return 0;
}

int PacketQueue::Service(int* nextDelay)
{
    const uint32_t now = GetEngineTimeMs();
    const unsigned gen = generation;
    *nextDelay = 0;

    if (ResendDue(now, nextDelay) == PQ_SOCKET_FULL)
        return PQ_SOCKET_FULL;
    if (generation != gen)
        return 0;
    // This replaces whatever ResendDue stored: for example, an earliest entry due at now + 250
    // gives 250. An entry due at exactly 0 leaves the earlier value in place.
    if (!resendList.empty() && earliest->due != 0)
        *nextDelay = TimeDiff(earliest->due, now);

    int room = window - bytesInFlight;
    // With fewer than 41 bytes of room, no queued message is sent on this call.
    if (room < 41)
        return 0;

    while (!queued.empty()) {
        const int i = queued.front();
        Slot& s = slots[i];
        // A message is not sent while one 64 numbers older is unacknowledged.
        const int older = SlotOf((s.seq + 192) & 0xff);
        if (older >= 0 && slots[older].active)
            break;

        MoveToInFlight(s, now);
        const uint8_t seq = s.seq;
        const int size = CountedSize(s.length);
        const int result = owner->SendDatagram(s.type, s.buffer, s.length, seq, s.tries);
        if (generation != gen)
            return 0;
        if (result == PQ_SOCKET_FULL) {
            UndoMoveToInFlight(s);
            return PQ_SOCKET_FULL;
        }
        CountEvent(sendCounter);
        CheckOrder(i);
        // i is still at the front because callbacks only append.
        queued.pop_front();  // new messages only ever join at the back
        room -= size;

        if (StillInFlight(i, seq)) {
            // The first retransmission waits plain rto. Back-off applies only from ResendDue on.
            AddResend(now + rto, i);
            if (*nextDelay == 0 || uint32_t(*nextDelay) > rto)
                *nextDelay = int(rto);
        }
        // Sending stops once three messages are in flight or the room drops below 41 bytes.
        if (room < 41 || packetsInFlight > 2)
            return 0;
    }

    if (packetsInFlight >= 3 || !queued.empty())
        return 0;
    // With the default window of 2045, room 2045 returns 681 (window / 3), room 600 returns 600,
    // and room 400 returns 0 (below 511).
    if (room < window / 4)
        return 0;
    return room < window / 3 ? room : window / 3;
}

int PacketQueue::Ack(int seq, int /*length*/)
{
    // Every acknowledgement counts, duplicates and unknown numbers included.
    CountEvent(ackCounter);
    PQ_CHECK(seq >= 0 && seq < 255, "seq < 255");

    const int idx = seqMap[seq];
    // A duplicate or unknown acknowledgement changes nothing and only reports the current count.
    if (idx == 255 || !slots[idx].active || !slots[idx].sent)
        return packetsInFlight;
    PQ_CHECK(idx >= 0 && idx < PQBUF_NUM, "idx >= 0 && idx < PQBUF_NUM");
    Slot& s = slots[idx];

    if (s.resend != resendList.end()) {
        RemoveResend(s.resend);
        s.resend = resendList.end();
    }
    bytesInFlight -= CountedSize(s.length);
    packetsInFlight -= 1;
    PQ_CHECK(packetsInFlight >= 0, "nPacketsPipelined >= 0");
    if (packetsInFlight == 0)
        PQ_CHECK(bytesInFlight == 0, "nBytesPipelined == 0");

    // For example, a first sample of 100 ms gives srtt8 = 800, rttvar4 = 100 and rto = 200. A
    // second sample of 140 gives err = 40, srtt8 = 840, rttvar4 = 100 + 40 - 25 = 115 and rto =
    // 105 + 115 = 220.
    if (s.tries == 1) {
        // A clock stepped back by a server time jump must not give a
        // negative sample.
        int32_t r = TimeDiff(GetEngineTimeMs(), s.timeSent);
        if (r < 0)
            r = 0;
        if (srtt8 != 0) {
            const int64_t err = int64_t(r) - int64_t(srtt8 >> 3);
            srtt8 = uint64_t(int64_t(srtt8) + err);
            rttvar4 = uint64_t(int64_t(rttvar4) + (err < 0 ? -err : err) - int64_t(rttvar4 >> 2));
        } else {
            srtt8 = 8 * uint64_t(r);
            rttvar4 = uint64_t(r);
        }
        const uint64_t newRto = (srtt8 >> 3) + rttvar4;
        rto = newRto <= 3 ? 3 : newRto > kMaxRto ? kMaxRto : uint32_t(newRto);
    } else if (srtt8 == 0) {
        // While no sample exists, each acknowledgement of a retried message doubles rto (300
        // becomes 600), up to kMaxRto.
        rto = rto > kMaxRto / 2 ? kMaxRto : rto * 2;
    }

    s.active = 0;
    // Clearing the mapping makes later duplicates of this number fall into the early return above.
    seqMap[seq] = 255;
    return packetsInFlight;
}

void PacketQueue::SendAllNow()
{
    const uint32_t now = GetEngineTimeMs();
    const unsigned gen = generation;
    // Resends are staggered: the first is due at now + 100 and each later one 50 ms after the
    // previous.
    uint32_t due = now + 100;
    while (!queued.empty()) {
        const int i = queued.front();
        Slot& s = slots[i];
        PQ_CHECK(s.active, "pqbuf[idx].active");
        PQ_CHECK(!s.sent, "!pqbuf[idx].sent");
        MoveToInFlight(s, now);
        const int result = owner->SendDatagram(s.type, s.buffer, s.length, s.seq, s.tries);
        if (generation != gen)
            return;
        // Only a negative result stops the loop and leaves the message at the front. A result of 0
        // still counts as sent and gets a resend entry.
        if (result < 0) {
            UndoMoveToInFlight(s);
            return;
        }
        queued.pop_front();
        AddResend(due, i);
        CountEvent(sendCounter);
        due += 50;
    }
}

void PacketQueue::GetStats(PacketQueueStats* out) const
{
    // srtt8 = 0 means no sample yet, and both figures read 0.
    const double rtt = srtt8 ? double(srtt8) * 0.125 : 0.0;
    const double dev = srtt8 ? double(rttvar4) * 0.25 : 0.0;
    out->rtt = rtt;
    out->rttDeviation = dev;
    out->rttAgain = rtt;
    out->rttDeviationAgain = dev;
    out->bytesQueued = bytesQueued;
    out->bytesInFlight = bytesInFlight;
    out->packetsQueued = packetsQueued;
    out->packetsInFlight = packetsInFlight;
    // CountEvent adds 256 and removes 1/256 of the total. One event from 0 gives 256, which is 1
    // after the shift, and steady traffic settles near 65536, which is 256.
    const int64_t sent = sendCounter >> 8;
    const int64_t acked = ackCounter >> 8;
    int64_t lost = sent - acked - packetsInFlight;
    if (lost < 0 || sent == 0)
        lost = 0;
    // Integer per mille: 200 sent, 190 acknowledged and 2 in flight give 8 lost and 40.
    out->lossPerMille = sent ? double(lost * 1000 / sent) : 0.0;
    out->lostPackets = double(lost);
    out->reserved[0] = out->reserved[1] = 0.0;
}
