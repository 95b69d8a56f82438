// Send queue, packet filling and fragments.
//
// A packet is the payload of one data datagram: items back to back, ended
// by an EndOfPacket item. An item too large for the room left is cut into
// fragment items (type 10) spread over as many packets as needed:
//
//   data piece     10 (EVENT) | message u8 (NONE) | piece u16 (NONE), 1.. |
//                  n u16 (GESIZE) | n raw bits: item bits [s, s + n)
//   closing piece  10 (EVENT) | message u8 (NONE) | 0 u16 (NONE) |
//                  data pieces u16 (NONE)
//
// s counts the bits sent in earlier pieces; the item is cut with its type
// byte. The receiver keeps the pieces by message number and piece number;
// when the closing piece and every piece it counts have arrived (in any
// order) it joins the pieces in piece order and processes the result as a
// packet of its own. Completing message m forgets message m + 128 (mod 256),
// which can no longer complete.
//
//   packet of B bytes of budget:
//   [queued item][queued item][piece k of item X][piece k+1]...[EndOfPacket]
//    \___ whole items while they fit ___/ \__ X did not fit: pieces __/
//
// The last 8 bytes of the room stay free for EndOfPacket and the coder's
// look-ahead; a data piece keeps 32 more bits free for its own count.
#include "quorvath2/wgafnet/fragment.h"

#include <map>

#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"
#include "quorvath2/wgafnet/items.h"

typedef EncodeContext C;

// ---- SendQueue ------------------------------------------------------------

SendQueue::~SendQueue()
{
    Clear();
}

void SendQueue::Push(EventBuf* item, int32_t objectId, int kind)
{
    PendingItem* record = new PendingItem{nullptr, newest, item, objectId, kind};
    if (newest)
        newest->newer = record;
    else
        oldest = record;
    newest = record;
    ++length;
}

PendingItem* SendQueue::Delete(PendingItem* record)
{
    PendingItem* next = record->older;
    if (record->newer)
        record->newer->older = record->older;
    else
        newest = record->older;
    if (record->older)
        record->older->newer = record->newer;
    else
        oldest = record->newer;
    delete record->item;
    delete record;
    --length;
    return next;
}

void SendQueue::Clear()
{
    while (oldest)
        Delete(oldest);
}

// ---- FragmentSender ---------------------------------------------------------

void FragmentSender::Start(const EncodeBuffer& item)
{
    fragmentBuffer.Copy(item);
    fragmentPieces = 0;
    fragmentBitsSent = 0;
    active = true;
}

void FragmentSender::Reset()
{
    fragmentPieces = 0;
    fragmentBitsSent = 0;
    fragmentMessage = 0;
    active = false;
}

void FragmentSender::WriteClosingPiece(EncodeBuffer& packet)
{
    packet.PutUInt8(PacketItemType::Fragment, C::EVENT);
    packet.PutUInt8(fragmentMessage, C::NONE);
    packet.PutUInt16(0, C::NONE);
    packet.PutUInt16(uint32_t(fragmentPieces), C::NONE);
    fragmentPieces = 0;
    fragmentBitsSent = 0;
    ++fragmentMessage;
    active = false;
}

void FragmentSender::Step(EncodeBuffer& packet, int budgetBits)
{
    const int total = fragmentBuffer.GetBitLength();
    while (active) {
        const int freeBits = budgetBits - WritePositionBits(packet);
        if (freeBits < kMinRoomBits)
            return;
        if (fragmentPieces == 0 && total <= freeBits) {
            // Room grew since the item was set aside: it goes whole.
            packet.Concatenate(fragmentBuffer, 0, total);
            active = false;
            return;
        }
        if (fragmentBitsSent >= total) {
            WriteClosingPiece(packet);
            return;
        }
        if (fragmentPieces == kMaxPieces) {
            LogPrintf(GetGameLog(),
                      "do_fragment error: Fragment limit exceeded!  Truncating %d-bit packet to %d bits...\n",
                      total, fragmentBitsSent);
            WriteClosingPiece(packet);
            return;
        }
        // The piece header is coded aside first so that its size is known
        // before anything is committed to the packet.
        uint8_t headerBytes[16];
        EncodeBuffer header;
        header.SetData(headerBytes, sizeof headerBytes);
        header.BeginWrite();
        header.PutUInt8(PacketItemType::Fragment, C::EVENT);
        header.PutUInt8(fragmentMessage, C::NONE);
        header.PutUInt16(uint32_t(fragmentPieces + 1), C::NONE);
        const int headerBits = WritePositionBits(header);
        header.EndWrite();
        int n = budgetBits - 32 - (WritePositionBits(packet) + headerBits);
        if (total - fragmentBitsSent < n)
            n = total - fragmentBitsSent;
        if (n < 1)
            return;
        packet.Concatenate(header, 0, headerBits);
        ++fragmentPieces;
        packet.PutUInt16(uint32_t(n), C::GESIZE);
        packet.Concatenate(fragmentBuffer, fragmentBitsSent, n);
        fragmentBitsSent += n;
    }
}

int FillPacket(SendQueue& queue, FragmentSender& fragments, EncodeBuffer& packet, int budgetBytes)
{
    const int budgetBits = budgetBytes * 8;
    int taken = 0;
    // A fragmented item in progress always makes a packet, even when the
    // room is too small for its next piece.
    if (fragments.InProgress()) {
        fragments.Step(packet, budgetBits);
        taken = 1;
    }
    while (queue.Length() > 0 && !fragments.InProgress()) {
        PendingItem* record = queue.Oldest();
        const int bits = record->item->GetBitLength();
        const int freeBits = budgetBits - WritePositionBits(packet);
        if (bits > freeBits) {
            if (freeBits < FragmentSender::kMinRoomBits)
                break;
            fragments.Start(*record->item);
            queue.Delete(record);
            fragments.Step(packet, budgetBits);
        } else {
            packet.Concatenate(*record->item, 0, bits);
            queue.Delete(record);
        }
        ++taken;
    }
    if (taken > 0) {
        WriteEndOfPacketItem(packet);
        packet.EndWrite();
    }
    return taken;
}

// ---- FragmentTable ------------------------------------------------------------

namespace {

struct FragmentData {
    std::map<int, PacketHandle> packets;  // by piece number
    int pending = 0;      // pieces received minus the count of the closing piece
    int totalbitlen = 0;  // bits of the pieces received
    int message = 0;
    bool closed = false;
    int count = 0;        // data pieces announced by the closing piece
    int64_t heldBytes = 0;
};

}  // namespace

struct FragmentTableState {
    std::map<int, FragmentData> messages;
    int64_t heldBytes = 0;

    void Drop(int message)
    {
        auto it = messages.find(message);
        if (it == messages.end())
            return;
        heldBytes -= it->second.heldBytes;
        messages.erase(it);
    }
    FragmentData& Entry(int message)
    {
        FragmentData& d = messages[message];
        d.message = message;
        return d;
    }
};

FragmentTable::FragmentTable() : state(new FragmentTableState) {}

FragmentTable::~FragmentTable()
{
    delete state;
}

void FragmentTable::Clear()
{
    state->messages.clear();
    state->heldBytes = 0;
}

int FragmentTable::MessageCount() const
{
    return int(state->messages.size());
}

bool FragmentTable::Holds(int message) const
{
    return state->messages.count(message) != 0;
}

int64_t FragmentTable::HeldBytes() const
{
    return state->heldBytes;
}

namespace {

void FragmentError(const char* format, int a, int b = 0)
{
    LogPrintf(GetGameLog(), format, a, b);
}

// Joins the pieces 1..count in order into one buffer of the exact length.
PacketHandle Rebuild(const FragmentData& d)
{
    PacketHandle rebuilt = NewPacketHandle((d.totalbitlen + 7) / 8 + 16);
    rebuilt->BeginWrite();
    for (const auto& piece : d.packets) {
        const int bits = piece.second->GetBitLength();
        if (bits > 0)
            rebuilt->Concatenate(*piece.second, 0, bits);
    }
    rebuilt->EndWrite();
    const int bl = rebuilt->GetBitLength();
    if (bl != d.totalbitlen)
        NQAssertFail("bl==totalbitlen", "wgafnet/clientif", 62);
    rebuilt->BeginRead();
    return rebuilt;
}

}  // namespace

PacketHandle FragmentTable::Add(EncodeBuffer& in)
{
    if (in.IsEOF()) {
        FragmentError("do_fragment error: truncated fragment item\n", 0);
        return PacketHandle();
    }
    const int m = in.GetUInt8(C::NONE);
    if (in.IsEOF()) {
        FragmentError("do_fragment error: truncated fragment of message %d\n", m);
        return PacketHandle();
    }
    const int p = in.GetUInt16(C::NONE);
    if (p != 0) {
        PacketHandle piece = in.GetPacketHandle(C::GESIZE);
        if (!piece)
            return PacketHandle();  // the bit stream has said why
        auto found = state->messages.find(m);
        if (found != state->messages.end() && found->second.packets.count(p)) {
            FragmentError("do_fragment error: piece %d of message %d received twice; dropped\n", p, m);
            return PacketHandle();
        }
        FragmentData& d = state->Entry(m);
        const int bits = piece->GetBitLength();
        const int64_t cost = piece->GetLength() + kPieceOverheadBytes;
        if (int64_t(d.totalbitlen) + bits > kMaxItemBits) {
            FragmentError("do_fragment error: message %d claims more than %d bits; dropped\n", m, kMaxItemBits);
            state->Drop(m);
            return PacketHandle();
        }
        if (int(d.packets.size()) >= kMaxPiecesPerMessage || state->heldBytes + cost > kMaxHeldBytes) {
            FragmentError("do_fragment error: message %d has too many pieces held (%d); dropped\n", m,
                          int(d.packets.size()));
            state->Drop(m);
            return PacketHandle();
        }
        d.packets.emplace(p, std::move(piece));
        d.totalbitlen += bits;
        d.heldBytes += cost;
        state->heldBytes += cost;
        d.pending += 1;
        if (d.pending != 0 || !d.closed)
            return PacketHandle();
    } else {
        if (in.IsEOF()) {
            FragmentError("do_fragment error: truncated closing piece of message %d\n", m);
            return PacketHandle();
        }
        const int c = in.GetUInt16(C::NONE);
        FragmentData& d = state->Entry(m);
        if (d.closed) {
            FragmentError("do_fragment error: message %d closed twice; dropped\n", m);
            return PacketHandle();
        }
        d.closed = true;
        d.count = c;
        d.pending -= c;
        if (d.pending != 0)
            return PacketHandle();
    }

    FragmentData& d = state->messages[m];
    const bool numbered = d.count > 0 && d.packets.begin()->first == 1 && d.packets.rbegin()->first == d.count;
    if (!numbered) {
        FragmentError("do_fragment error: pieces of message %d do not match their count %d; dropped\n", m,
                      d.count);
        state->Drop(m);
        return PacketHandle();
    }
    PacketHandle rebuilt = Rebuild(d);
    state->Drop(m);
    state->Drop((m + 128) & 255);
    return rebuilt;
}
