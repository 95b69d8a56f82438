// Fragments: cutting items too large for the room into pieces, and
// rebuilding them from pieces in any order, with bad pieces refused.
#include "wgafnet_test_util.h"

namespace {

// Short name for the coding contexts that every read and write below passes along.
typedef EncodeContext C;

// One fragment item as read back from a packet: message number, piece number, and either its size
// or the count.
struct Piece {
    // Message number, one byte on the wire, so 0 to 255.
    int message;
    int number;  // 0: closing piece
    int bits;    // data piece: payload bits; closing piece: the count
};

// The fragment items of a packet (anything else fails the test).
std::vector<Piece> ParsePieces(const Bytes& packet)
{
    std::vector<Piece> pieces;
    BytesReader in(packet);
    while (!in.IsEOF()) {
        // The type is read in EVENT context; the remaining fields use NONE and GESIZE, matching
        // WritePiece and WriteClosing.
        const int type = in.GetInt8(C::EVENT);
        if (type == PacketItemType::EndOfPacket)
            break;
        EXPECT_EQ(type, PacketItemType::Fragment);
        // Stops at the first item that is not a fragment, so one failure is recorded instead of a
        // run of misreads.
        if (type != PacketItemType::Fragment)
            break;
        Piece p;
        p.message = in.GetUInt8(C::NONE);
        p.number = in.GetUInt16(C::NONE);
        // A data piece (number above 0) carries a packet handle whose bit length is the piece
        // size, with -1 for a missing handle; a closing piece carries the count instead.
        if (p.number) {
            PacketHandle h = in.GetPacketHandle(C::GESIZE);
            p.bits = h ? h->GetBitLength() : -1;
        } else {
            p.bits = in.GetUInt16(C::NONE);
        }
        pieces.push_back(p);
    }
    return pieces;
}

// Hands every fragment item of a packet to the table; returns what completed.
std::vector<PacketHandle> FeedPieces(FragmentTable& table, const Bytes& packet)
{
    std::vector<PacketHandle> done;
    BytesReader in(packet);
    // The type byte is consumed by the loop condition, so table.Add starts reading at the message
    // number; the loop stops at EndOfPacket or any other item.
    while (!in.IsEOF() && in.GetInt8(C::EVENT) == PacketItemType::Fragment) {
        // Add returns a non-null handle only when this piece completes its message.
        PacketHandle h = table.Add(in);
        if (h)
            done.push_back(h);
    }
    return done;
}

// Writes one data piece: type, message, number, then the count in GESIZE context followed by count
// bits of bits taken from start, which ParsePieces reads back as one packet handle.
void WritePiece(EncodeBuffer& out, int message, int number, const EncodeBuffer& bits, int start, int count)
{
    out.PutUInt8(PacketItemType::Fragment, C::EVENT);
    out.PutUInt8(uint32_t(message), C::NONE);
    out.PutUInt16(uint32_t(number), C::NONE);
    out.PutUInt16(uint32_t(count), C::GESIZE);
    // A zero count writes the size alone, making an empty piece.
    if (count > 0)
        out.Concatenate(bits, start, count);
}

// Writes the closing piece: number 0 marks it, followed by the count of data pieces, all in NONE
// context.
void WriteClosing(EncodeBuffer& out, int message, int count)
{
    out.PutUInt8(PacketItemType::Fragment, C::EVENT);
    out.PutUInt8(uint32_t(message), C::NONE);
    out.PutUInt16(0, C::NONE);
    out.PutUInt16(uint32_t(count), C::NONE);
}

// Builds packets of `room` bytes from one queued item until it is sent.
std::vector<Bytes> SendThrough(const EncodeBuffer& item, int room, FragmentSender& sender)
{
    SendQueue queue;
    // A heap copy of the item is queued with node 0 and id 0, leaving the caller's item untouched.
    EventBuf* copy = new EventBuf;
    copy->Copy(item);
    queue.Push(copy, 0, 0);
    std::vector<Bytes> packets;
    // At most 100 rounds, each building one packet, until the queue is empty and no fragment is in
    // progress.
    for (int i = 0; i < 100 && (queue.Length() || sender.InProgress()); ++i) {
        // 2047 bytes is more than any room used here.
        uint8_t bytes[2047];
        EncodeBuffer packet;
        packet.SetData(bytes, sizeof bytes);
        packet.BeginWrite();
        // FillPacket gets room minus 8 bytes: for room 600 that is 592 bytes, 4736 bits; only
        // packets it reports as non-empty are kept.
        if (FillPacket(queue, sender, packet, room - 8) > 0)
            packets.push_back(Bytes(bytes, bytes + packet.GetLength()));
    }
    return packets;
}

class FragmentTest : public ClientFixture {};

TEST_F(FragmentTest, LargeItemGoesOutInThreePiecesAndIsRebuiltBitForBit)
{
    EventBuf item;
    FillBits(item, 12000);
    FragmentSender sender;
    std::vector<Bytes> packets = SendThrough(item, 600, sender);  // 4736 bits of budget
    // Each piece may hold at most 4736 - 32 = 4704 bits, so 12000 bits take at least three pieces;
    // the closing piece rides in the third packet.
    ASSERT_EQ(packets.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        std::vector<Piece> pieces = ParsePieces(packets[i]);
        ASSERT_EQ(pieces.size(), i < 2 ? 1u : 2u) << i;
        EXPECT_EQ(pieces[0].message, 0);
        EXPECT_EQ(pieces[0].number, i + 1);
        EXPECT_LE(pieces[0].bits, 4736 - 32);
        if (i == 2) {
            EXPECT_EQ(pieces[1].number, 0);
            // The closing piece's count is 3, the number of data pieces.
            EXPECT_EQ(pieces[1].bits, 3);
        }
    }
    // The sender has moved on to message 1 for its next cut and holds no pieces.
    EXPECT_EQ(sender.fragmentMessage, 1);
    EXPECT_EQ(sender.fragmentPieces, 0);

    FragmentTable table;
    std::vector<PacketHandle> done;
    for (const Bytes& p : packets)
        for (PacketHandle& h : FeedPieces(table, p))
            done.push_back(h);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0]->GetBitLength(), 12000);
    EXPECT_EQ(BitString(*done[0]), BitString(item));
    // Completing the message frees its entry and all held bytes.
    EXPECT_EQ(table.MessageCount(), 0);
    EXPECT_EQ(table.HeldBytes(), 0);
}

TEST_F(FragmentTest, ItemThatFitsIsNotCut)
{
    EventBuf item;
    FillBits(item, 3000);
    FragmentSender sender;
    // 3000 bits fit the 4736-bit budget, so the item goes out whole and no message number is used.
    std::vector<Bytes> packets = SendThrough(item, 600, sender);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(sender.fragmentMessage, 0);
    // The packet holds the item's bits and then EndOfPacket.
    BytesReader in(packets[0]);
    // BitString of the reader covers the whole packet; its first 3000 bits are the item itself.
    EXPECT_EQ(BitString(in).substr(0, 3000), BitString(item));
}

TEST_F(FragmentTest, MessageNumbersWrapAfter255)
{
    EventBuf item;
    FillBits(item, 6000);
    FragmentSender sender;
    // The first message uses number 255 and the counter then wraps to 0, the range of the one-byte
    // field.
    sender.fragmentMessage = 255;
    std::vector<Bytes> packets = SendThrough(item, 600, sender);
    EXPECT_EQ(ParsePieces(packets[0])[0].message, 255);
    EXPECT_EQ(sender.fragmentMessage, 0);
}

TEST_F(FragmentTest, ClientSendsQueuedItemsAfterTheFragmentedOneInTheSamePacket)
{
    ScriptedClient client(&loop, &events);
    LoginTo(client, LoginState::LoggedIn);
    client.Drain();
    EventBuf big;
    FillBits(big, 6000);
    // 6000 bits are more than a 600-byte room holds, so the game event is cut into two pieces
    // while the remove queued after it waits.
    client.SendGameEvent(0, &big, 5);
    client.SendObjectRemove(0, 9);
    std::vector<Bytes> packets = client.Drain(600);
    ASSERT_EQ(packets.size(), 2u);
    // The second packet: piece 2, closing piece, then the remove.
    BytesReader in(packets[1]);
    FragmentTable table;
    // The first packet completes nothing: it holds only piece 1.
    ASSERT_TRUE(FeedPieces(table, packets[0]).empty());
    PacketHandle rebuilt;
    int fragments = 0;
    // Each loop test consumes a type byte; the loop ends on the first non-fragment type, which is
    // the remove's.
    while (in.GetInt8(C::EVENT) == PacketItemType::Fragment) {
        ++fragments;
        if (PacketHandle h = table.Add(in))
            rebuilt = h;
    }
    EXPECT_EQ(fragments, 2);
    ClientItem tail;
    EXPECT_EQ(in.GetUInt16(C::OID), 9);  // the type byte (ObjectRemove) was read by the loop
    ASSERT_TRUE(rebuilt);
    // The rebuilt payload is the whole game event item, readable as an ordinary client item.
    ASSERT_EQ(ReadClientItem(*rebuilt, &tail), kItemRead);
    EXPECT_EQ(tail.type, PacketItemType::GameEvent);
    EXPECT_EQ(tail.a, 5u);
    EXPECT_EQ(BitString(*tail.payload), BitString(big));
}

TEST_F(FragmentTest, PieceInProgressMakesAPacketEvenWithoutRoomForAPiece)
{
    ScriptedClient client(&loop, &events);
    LoginTo(client, LoginState::LoggedIn);
    client.Drain();
    EventBuf big;
    FillBits(big, 6000);
    client.SendGameEvent(0, &big, 5);
    // Piece 1 goes out and the sender keeps the rest in progress.
    ASSERT_EQ(client.Offer(600), 1);  // piece 1
    ASSERT_TRUE(client.GetFragmentSender().InProgress());
    client.sent.clear();
    // 20 bytes of room: 96 bits of budget, too few for a piece.
    EXPECT_EQ(client.Offer(20), 1);
    ASSERT_EQ(client.sent.size(), 1u);
    // With a piece in progress a packet is still built, holding only EndOfPacket.
    BytesReader in(client.sent[0].data);
    EXPECT_EQ(in.GetInt8(C::EVENT), PacketItemType::EndOfPacket);
    // The sender's piece count still stands at the one piece sent.
    EXPECT_EQ(client.GetFragmentSender().fragmentPieces, 1);
    EXPECT_EQ(ParsePieces(client.Drain(600).at(0)).size(), 2u);  // piece 2 and the closing piece
}

// ---- receiving pieces through the client ----

class ReassemblyTest : public ClientFixture {
protected:
    // Builds one whole ObjectAdd item (node 2, id 33, type 4, 300 bits of state) and keeps its bit
    // length; each test cuts this item into pieces.
    ReassemblyTest()
    {
        FillBits(state, 300, 7);
        WriteServerObjectAddItem(item, 2, 33, 4, &state);
        item.EndWrite();
        bits = item.GetBitLength();
    }
    // A server packet holding the given fragment items.
    Bytes Pieces(const std::function<void(EncodeBuffer&)>& write) { return ServerPacket(write); }
    // Checks that ObjectAdd reached the events exactly the given number of times, each with id 33
    // and the 300-bit state bit for bit, which shows the pieces were joined in order.
    void ExpectDelivered(int times)
    {
        std::vector<RecordingEvents::Call> adds = events.Named("ObjectAdd");
        ASSERT_EQ(int(adds.size()), times);
        for (const auto& c : adds) {
            EXPECT_EQ(c.b, 33u);
            EXPECT_EQ(c.bits, 300);
            EXPECT_EQ(c.bitString, BitString(state));
        }
    }

    ScriptedClient client{&loop, &events};
    EventBuf state, item;
    // Bit length of the whole item, set once by the constructor.
    int bits = 0;
};

TEST_F(ReassemblyTest, PiecesInAnyOrderCompleteWhenTheLastOneArrives)
{
    // The item is cut into two halves; the closing piece arrives first, then piece 2, and the
    // message completes only when piece 1 fills the gap.
    const int cut = bits / 2;
    client.ReceivePacket(Pieces([&](EncodeBuffer& b) { WriteClosing(b, 7, 2); }));
    client.ReceivePacket(Pieces([&](EncodeBuffer& b) { WritePiece(b, 7, 2, item, cut, bits - cut); }));
    ExpectDelivered(0);
    EXPECT_TRUE(client.GetFragmentTable().Holds(7));
    client.ReceivePacket(Pieces([&](EncodeBuffer& b) { WritePiece(b, 7, 1, item, 0, cut); }));
    ExpectDelivered(1);
    EXPECT_EQ(client.GetFragmentTable().MessageCount(), 0);
    // No log line: arrival out of order is not an error.
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(ReassemblyTest, CompletingAMessageForgetsTheOneHalfACycleOld)
{
    // Message 130 is 128 numbers from message 2, half of the 256-number cycle; message 3 is only
    // one away.
    client.ReceivePacket(Pieces([&](EncodeBuffer& b) { WritePiece(b, 130, 1, item, 0, 10); }));
    client.ReceivePacket(Pieces([&](EncodeBuffer& b) { WritePiece(b, 3, 1, item, 0, 10); }));
    client.ReceivePacket(Pieces([&](EncodeBuffer& b) {
        WritePiece(b, 2, 1, item, 0, bits);
        WriteClosing(b, 2, 1);
    }));
    // Completing message 2 forgets message 130, half a cycle away, but keeps message 3.
    ExpectDelivered(1);
    EXPECT_FALSE(client.GetFragmentTable().Holds(130));
    EXPECT_TRUE(client.GetFragmentTable().Holds(3));
}

// One refused input: a name for the trace, a writer given the item and its bit count, the log line
// expected, and how many ObjectAdds must still arrive.
struct BadCase {
    const char* name;
    std::function<void(EncodeBuffer&, const EncodeBuffer&, int)> write;
    const char* line;
    int delivered;
};

TEST_F(ReassemblyTest, BadPiecesAreRefusedWithALogLine)
{
    // In the first case the duplicate is dropped but pieces 1 and 2 still complete the message, so
    // one delivery; in every other case nothing is delivered.
    const BadCase cases[] = {
        {"duplicate piece",
         [](EncodeBuffer& b, const EncodeBuffer& it, int n) {
             WritePiece(b, 1, 1, it, 0, 20);
             WritePiece(b, 1, 1, it, 5, 20);  // same number, other bits: overlapping
             WritePiece(b, 1, 2, it, 20, n - 20);
             WriteClosing(b, 1, 2);
         },
         "do_fragment error: piece 1 of message 1 received twice; dropped\n", 1},
        {"closed twice",
         [](EncodeBuffer& b, const EncodeBuffer& it, int) {
             // Count 2 and then count 1 for the same message: the second closing piece is refused.
             WriteClosing(b, 1, 2);
             WriteClosing(b, 1, 1);
             WritePiece(b, 1, 1, it, 0, 20);
         },
         "do_fragment error: message 1 closed twice; dropped\n", 0},
        {"numbers do not match the count",
         [](EncodeBuffer& b, const EncodeBuffer& it, int n) {
             WritePiece(b, 1, 1, it, 0, 20);
             // Pieces 1 and 3 cannot match a count of 2.
             WritePiece(b, 1, 3, it, 20, n - 20);
             WriteClosing(b, 1, 2);
         },
         "do_fragment error: pieces of message 1 do not match their count 2; dropped\n", 0},
        {"closing count zero",
         [](EncodeBuffer& b, const EncodeBuffer&, int) { WriteClosing(b, 1, 0); },
         "do_fragment error: pieces of message 1 do not match their count 0; dropped\n", 0},
    };
    for (const BadCase& k : cases) {
        SCOPED_TRACE(k.name);
        // Events and log are reset so each case is judged on its own.
        events.calls.clear();
        log.lines.clear();
        client.ReceivePacket(Pieces([&](EncodeBuffer& b) { k.write(b, item, bits); }));
        ExpectDelivered(k.delivered);
        EXPECT_TRUE(log.Contains(k.line));
        // Whatever is left is dropped by the next message half a cycle on.
        client.ReceivePacket(Pieces([&](EncodeBuffer& b) {
            // Message 129 is 128 from message 1, so completing it drops whatever is left of
            // message 1.
            WritePiece(b, 129, 1, item, 0, bits);
            WriteClosing(b, 129, 1);
        }));
        EXPECT_EQ(client.GetFragmentTable().MessageCount(), 0);
    }
}

TEST_F(ReassemblyTest, MessageClaimingMoreBitsThanAnItemMayHoldIsDropped)
{
    EventBuf chunk;
    FillBits(chunk, 60000);
    // One piece of 60000 bits is accepted and held.
    client.ReceivePacket(Pieces([&](EncodeBuffer& b) { WritePiece(b, 9, 1, chunk, 0, 60000); }));
    EXPECT_TRUE(client.GetFragmentTable().Holds(9));
    // A second 60000-bit piece would bring the message to 120000 bits, past the 66559-bit limit in
    // the log line, so the whole message is dropped and its memory freed.
    client.ReceivePacket(Pieces([&](EncodeBuffer& b) { WritePiece(b, 9, 2, chunk, 0, 60000); }));
    EXPECT_TRUE(log.Contains("do_fragment error: message 9 claims more than 66559 bits; dropped\n"));
    EXPECT_FALSE(client.GetFragmentTable().Holds(9));
    EXPECT_EQ(client.GetFragmentTable().HeldBytes(), 0);
}

TEST_F(ReassemblyTest, TruncatedFragmentItemsAreIgnored)
{
    const struct {
        std::function<void(EncodeBuffer&)> write;
        const char* line;
    } cases[] = {
        {[](EncodeBuffer& b) { b.PutUInt8(PacketItemType::Fragment, C::EVENT); }, "truncated fragment item"},
        {[](EncodeBuffer& b) {
             b.PutUInt8(PacketItemType::Fragment, C::EVENT);
             b.PutUInt8(4, C::NONE);
         },
         "truncated fragment of message 4"},
        {[](EncodeBuffer& b) {
             b.PutUInt8(PacketItemType::Fragment, C::EVENT);
             b.PutUInt8(4, C::NONE);
             b.PutUInt16(0, C::NONE);
         },
         "truncated closing piece of message 4"},
    };
    for (const auto& k : cases) {
        log.lines.clear();
        EventBuf b;
        k.write(b);
        b.EndWrite();
        PacketHandle exact = NewPacketHandle(b.GetLength() + 1);
        exact->Copy(b);
        // The packet holds only the cut item, with no EndOfPacket after it.
        client.ProcessPacket(exact.Get());
        EXPECT_TRUE(log.Contains(k.line)) << k.line;
        // A truncated item leaves nothing held.
        EXPECT_EQ(client.GetFragmentTable().MessageCount(), 0);
    }
}

TEST_F(ReassemblyTest, HeldMemoryStaysBoundedUnderAFloodOfEmptyPieces)
{
    EventBuf none;
    none.EndWrite();
    FragmentTable table;
    // 256 messages each get 1200 empty pieces, sent as six packets of 200 pieces numbered 1 to
    // 1200.
    for (int m = 0; m < 256; ++m) {
        for (int chunk = 0; chunk < 6; ++chunk) {
            EventBuf b;
            for (int p = 1; p <= 200; ++p)
                WritePiece(b, m, chunk * 200 + p, none, 0, 0);
            b.EndWrite();
            FeedPieces(table, BufferBytes(b));
            // After every packet the held bytes stay within kMaxHeldBytes.
            ASSERT_LE(table.HeldBytes(), FragmentTable::kMaxHeldBytes);
        }
    }
    EXPECT_TRUE(log.Contains("has too many pieces held"));
    // At most one entry per message number, so no more than 256.
    EXPECT_LE(table.MessageCount(), 256);
}

TEST_F(ReassemblyTest, DeeplyNestedFragmentsAreRefused)
{
    // Wraps the item in `depth` layers of single-piece fragment messages.
    auto wrap = [&](int depth) {
        EventBuf current;
        current.Copy(item);
        // depth - 1 inner layers: each wraps the current buffer as piece 1 of message 50 + d and
        // closes it with count 1.
        for (int d = 0; d < depth - 1; ++d) {
            EventBuf outer;
            WritePiece(outer, 50 + d, 1, current, 0, current.GetBitLength());
            WriteClosing(outer, 50 + d, 1);
            outer.EndWrite();
            current.Copy(outer);
        }
        // The outermost layer is a received datagram: it ends with EndOfPacket.
        return ServerPacket([&](EncodeBuffer& b) {
            // The outermost layer uses message 50 + depth, a number unused by any inner layer.
            WritePiece(b, 50 + depth, 1, current, 0, current.GetBitLength());
            WriteClosing(b, 50 + depth, 1);
        });
    };
    // Four layers still unwrap to the ObjectAdd; five are refused with a log line and deliver
    // nothing.
    client.ReceivePacket(wrap(4));
    ExpectDelivered(1);
    events.calls.clear();
    client.ReceivePacket(wrap(5));
    ExpectDelivered(0);
    EXPECT_TRUE(log.Contains("do_fragment error: fragments nested too deeply"));
}

}  // namespace
