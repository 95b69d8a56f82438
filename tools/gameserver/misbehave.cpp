// Bad data on purpose: the packets a test sends to see that a client shrugs
// off a broken server. Each malformed item goes in a packet of its own so
// that one defect cannot hide the next; a plain server message closes each
// burst, so the test can tell the client still reads what follows.
#include <vector>

#include "gameserver_int.h"
#include "nq/kernel/gamelog.h"

namespace {

// Claimed bit count of a truncated payload: far more than the packet holds.
constexpr uint32_t kClaimedBits = 4000;

void PutNotice(EncodeBuffer& packet, int type, const char* text)
{
    EventBuf data;
    data.PutString(text, EncodeContext::ASCII);
    data.EndWrite();
    packet.PutUInt8(8, EncodeContext::EVENT);
    packet.PutUInt8(uint32_t(type), EncodeContext::SNTYPE);
    packet.PutPacket(data, EncodeContext::SNSIZE);
}

// Fields of an item up to its payload, whose count then claims kClaimedBits
// while only a few bits follow.
struct TruncatedItem {
    int type;
    int sizeContext;
};

const TruncatedItem kTruncated[] = {
    {0, EncodeContext::GESIZE},    {1, EncodeContext::STATESIZE}, {3, EncodeContext::STATESIZE},
    {5, EncodeContext::STATESIZE}, {7, EncodeContext::STATESIZE}, {8, EncodeContext::SNSIZE},
    {9, EncodeContext::SNSIZE},
};

void PutHeadFields(EncodeBuffer& packet, int type)
{
    packet.PutUInt8(uint32_t(type), EncodeContext::EVENT);
    switch (type) {
    case 0:
        packet.PutUInt16(7, EncodeContext::UID);
        break;
    case 1:
        packet.PutUInt16(7, EncodeContext::UID);
        packet.PutUInt16(11, EncodeContext::OID);
        packet.PutUInt16(3, EncodeContext::OTYPE);
        break;
    case 3:
        packet.PutUInt16(7, EncodeContext::UID);
        packet.PutUInt16(11, EncodeContext::OID);
        break;
    case 5:
        packet.PutUInt16(7, EncodeContext::UID);
        packet.PutUInt32(1, EncodeContext::NONE);
        break;
    case 7:
        packet.PutUInt16(7, EncodeContext::UID);
        break;
    case 8:
        packet.PutUInt8(70, EncodeContext::SNTYPE);
        break;
    default:
        break;
    }
}

}  // namespace

bool GameServer::SendMalformedItems(int client)
{
    ServerClient* c = impl->GetLoggedIn(client);
    if (!c)
        return false;
    // An unknown item type (200), then a readable item behind it.
    EventBuf unknown;
    unknown.PutUInt8(200, EncodeContext::EVENT);
    PutNotice(unknown, 77, "after unknown type");
    unknown.PutUInt8(4, EncodeContext::EVENT);
    unknown.EndWrite();
    c->QueueRaw(unknown);
    // Every item kind with a payload that runs past the end of the packet.
    for (const TruncatedItem& t : kTruncated) {
        EventBuf packet;
        PutHeadFields(packet, t.type);
        packet.PutUInt16(kClaimedBits, t.sizeContext);
        packet.PutUInt8(0xff, EncodeContext::NONE);
        packet.EndWrite();
        c->QueueRaw(packet);
    }
    // A fragment piece whose bits run past the end of its packet.
    EventBuf piece;
    piece.PutUInt8(10, EncodeContext::EVENT);
    piece.PutUInt8(200, EncodeContext::NONE);
    piece.PutUInt16(1, EncodeContext::NONE);
    piece.PutUInt16(kClaimedBits, EncodeContext::GESIZE);
    piece.EndWrite();
    c->QueueRaw(piece);
    // Login data larger than any login buffer, in fragments.
    std::vector<uint8_t> zeros(2100, 0);
    EncodeBuffer big;
    big.SetData(zeros.data(), int(zeros.size()));
    EventBuf login;
    login.PutUInt8(9, EncodeContext::EVENT);
    login.PutPacket(big, EncodeContext::SNSIZE);
    login.EndWrite();
    c->QueueFragmented(login);
    EventBuf after;
    PutNotice(after, 78, "after malformed items");
    after.EndWrite();
    c->Queue(after);
    LogPrintf(ServerLog(), "gameserver: client %d: malformed items queued\n", client);
    return true;
}

// Fifty data pieces of 1500 bits for one message (75000 bits, more than any
// item may hold), then its closing piece and a plain notice.
void ServerClient::QueueOversizedFragments()
{
    const int message = fragmentSender.fragmentMessage++;
    const int pieceBits = 1500;
    const int count = 50;
    std::vector<uint8_t> zeros((pieceBits + 7) / 8, 0x5a);
    EncodeBuffer view;
    view.SetData(zeros.data(), int(zeros.size()));
    for (int number = 1; number <= count; ++number) {
        EventBuf piece;
        piece.PutUInt8(10, EncodeContext::EVENT);
        piece.PutUInt8(uint32_t(message), EncodeContext::NONE);
        piece.PutUInt16(uint32_t(number), EncodeContext::NONE);
        piece.PutUInt16(pieceBits, EncodeContext::GESIZE);
        piece.Concatenate(view, 0, pieceBits);
        piece.EndWrite();
        PushPiece(piece);
    }
    EventBuf closing;
    closing.PutUInt8(10, EncodeContext::EVENT);
    closing.PutUInt8(uint32_t(message), EncodeContext::NONE);
    closing.PutUInt16(0, EncodeContext::NONE);
    closing.PutUInt16(count, EncodeContext::NONE);
    closing.EndWrite();
    PushPiece(closing);
    EventBuf after;
    PutNotice(after, 79, "after oversized fragments");
    after.EndWrite();
    Queue(after);
    Kick();
    LogPrintf(ServerLog(), "gameserver: client %d: oversized fragments queued as message %d\n", id, message);
}
