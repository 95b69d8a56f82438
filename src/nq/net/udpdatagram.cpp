// Reading and writing the reliable-UDP datagram header.
//
// All multi-byte integers are little-endian.
//
//   +-------+------+-----+-------------+---------+------+-----------------+
//   | flags | type | seq | acks[N]     | value   | size | payload         |
//   | 1     | 1    | 0/1 | N = 0..7    | 0/4     | 0/1  | 0..2047         |
//   +-------+------+-----+-------------+---------+------+-----------------+
//
//   flags  bits 0-2  N, the number of acknowledgement bytes
//          bit 3     0x08 a 4-byte value (u32) is present
//          bit 4     0x10 sequenced: the seq byte is present
//          bit 5     0x20 the size byte is present
//          bits 6-7  always 0
//   type   0..249 application messages, 250..255 transport control
//   seq    0..254; 255 means "no number" and never goes on the wire
//   acks   sequence numbers of sequenced datagrams received, oldest first
//   size   the sender's largest received datagram length (capped at 2040) / 8
//
// The header is at most 15 bytes (2 + 1 + 7 + 4 + 1).
#include "nq/net/udpdatagram.h"

int UDPHeaderLength(uint8_t flags)
{
    int len = 2 + (flags & UDPFLAG_ACK_COUNT_MASK);
    if (flags & UDPFLAG_SEQUENCED)
        len += 1;
    if (flags & UDPFLAG_VALUE)
        len += 4;
    if (flags & UDPFLAG_SIZE)
        len += 1;
    return len;
}

UDPParseResult ParseUDPDatagramHeader(const uint8_t* data, int len, UDPDatagramHeader* out)
{
    if (len < 2)
        return UDPPARSE_TOO_SHORT;
    const uint8_t flags = data[0];
    if (flags & UDPFLAG_RESERVED)
        return UDPPARSE_RESERVED_FLAGS;
    const int headerLength = UDPHeaderLength(flags);
    if (headerLength > len)
        return UDPPARSE_TRUNCATED;

    UDPDatagramHeader& h = *out;
    h.flags = flags;
    h.type = data[1];
    int pos = 2;
    h.seq = NQUDP_NO_SEQUENCE;
    if (flags & UDPFLAG_SEQUENCED)
        h.seq = data[pos++];
    h.ackCount = flags & UDPFLAG_ACK_COUNT_MASK;
    for (int i = 0; i < h.ackCount; ++i)
        h.acks[i] = data[pos++];
    h.hasValue = (flags & UDPFLAG_VALUE) != 0;
    h.value = 0;
    if (h.hasValue) {
        h.value = ReadU32LE(data + pos);
        pos += 4;
    }
    h.hasSize = (flags & UDPFLAG_SIZE) != 0;
    h.sizeByte = 0;
    if (h.hasSize)
        h.sizeByte = data[pos++];
    h.length = pos;
    return UDPPARSE_OK;
}

const char* UDPParseResultText(UDPParseResult result)
{
    switch (result) {
    case UDPPARSE_OK:
        return "ok";
    case UDPPARSE_TOO_SHORT:
        return "shorter than 2 bytes";
    case UDPPARSE_RESERVED_FLAGS:
        return "reserved flag bits set";
    case UDPPARSE_TRUNCATED:
        return "header longer than the datagram";
    }
    return "unknown";
}

int WriteUDPDatagramHeader(const UDPDatagramHeader& h, uint8_t* out)
{
    uint8_t flags = 0;
    int pos = 2;
    out[1] = h.type;
    if (h.seq != NQUDP_NO_SEQUENCE) {
        flags |= UDPFLAG_SEQUENCED;
        out[pos++] = h.seq;
    }
    const int acks = h.ackCount > NQUDP_MAX_ACKS ? NQUDP_MAX_ACKS : h.ackCount;
    for (int i = 0; i < acks; ++i)
        out[pos++] = h.acks[i];
    flags |= uint8_t(acks);
    if (h.hasValue) {
        flags |= UDPFLAG_VALUE;
        WriteU32LE(out + pos, h.value);
        pos += 4;
    }
    if (h.hasSize) {
        flags |= UDPFLAG_SIZE;
        out[pos++] = h.sizeByte;
    }
    out[0] = flags;
    return pos;
}
