// The sending side of the item protocol (the send queue, packet filling,
// cutting an item too large for the room into fragment pieces) and the
// receiving side of fragments (the reassembly table). The wire layout of
// the fragment items is drawn in fragment.cpp.
//
// Both ends of the link use these; everything runs on the event loop's
// thread.
#pragma once

#include <cstdint>

#include "nq/encode/encbuf.h"
#include "quorvath2/wgafnet/eventbuf.h"

// One queued item, encoded as it goes on the wire (type and fields,
// EndWrite done).
struct PendingItem {
    PendingItem* newer;
    PendingItem* older;
    EventBuf* item;    // owned
    int32_t objectId;  // 0 for game events and server requests
    int kind;          // PacketItemType of the item
};

// First in, first out: new items go in at the newest end, packets take
// them from the oldest end.
class SendQueue {
public:
    SendQueue() = default;
    ~SendQueue();
    SendQueue(const SendQueue&) = delete;
    SendQueue& operator=(const SendQueue&) = delete;

    // Takes ownership of item.
    void Push(EventBuf* item, int32_t objectId, int kind);
    PendingItem* Newest() const { return newest; }
    PendingItem* Oldest() const { return oldest; }
    // Unlinks and frees the record and its item; returns the next older one.
    PendingItem* Delete(PendingItem* record);
    void Clear();
    int Length() const { return length; }

private:
    PendingItem* newest = nullptr;
    PendingItem* oldest = nullptr;
    int length = 0;
};

// The item being cut into pieces, and the number of the next fragmented
// message (wraps from 255 to 0).
class FragmentSender {
public:
    // Pieces below this room are not started: the rest waits for the next packet.
    static constexpr int kMinRoomBits = 128;
    static constexpr int kMaxPieces = 65535;

    bool InProgress() const { return active; }
    // Copies item and starts cutting it (the caller checked that it does
    // not fit the room left).
    void Start(const EncodeBuffer& item);
    // Writes as many pieces of the item as fit into packet, whose payload
    // may grow to budgetBits; ends with the closing piece when 128 bits of
    // room remain after the last data piece.
    void Step(EncodeBuffer& packet, int budgetBits);
    // No item in progress, message number 0.
    void Reset();

    int fragmentPieces = 0;    // data pieces sent of the item
    int fragmentBitsSent = 0;  // bits of the item sent in those pieces
    EventBuf fragmentBuffer;   // copy of the item
    uint8_t fragmentMessage = 0;

private:
    void WriteClosingPiece(EncodeBuffer& packet);
    bool active = false;
};

// Fills packet (BeginWrite done) with the piece in progress and as many
// queued items as fit into budgetBytes; a queued item too large for the
// room left is cut into fragments when at least 128 bits are free, else it
// waits. When anything was taken, ends the packet with EndOfPacket and
// EndWrite. Returns the number of items (or fragment runs) taken.
int FillPacket(SendQueue& queue, FragmentSender& fragments, EncodeBuffer& packet, int budgetBytes);

// Bit position of the write cursor of a buffer being written.
inline int WritePositionBits(const EncodeBuffer& b)
{
    return b.GetBytePosition() * 8 + b.GetBitPosition();
}

struct FragmentTableState;

// Received fragment pieces by message number until their message is
// complete. Bad pieces (duplicates, messages claiming more bits than an item
// may hold, counts that do not match the pieces) are dropped with a
// "do_fragment error:" line in the game log; the memory held is bounded.
class FragmentTable {
public:
    // Pieces one message may have, and bytes (payload plus per-piece
    // overhead) the whole table may hold.
    static constexpr int kMaxPiecesPerMessage = 4096;
    static constexpr int64_t kMaxHeldBytes = 16 << 20;
    static constexpr int kPieceOverheadBytes = 64;

    FragmentTable();
    ~FragmentTable();
    FragmentTable(const FragmentTable&) = delete;
    FragmentTable& operator=(const FragmentTable&) = delete;

    // Reads one fragment item (the reader stands after its type). When the
    // piece completes its message, returns the rebuilt item with its exact
    // bit length, positioned at its start; otherwise a null handle.
    PacketHandle Add(EncodeBuffer& in);
    void Clear();

    int MessageCount() const;
    bool Holds(int message) const;
    int64_t HeldBytes() const;

private:
    FragmentTableState* state;
};
