// Header of a reliable-UDP datagram: reading and writing it. The layout is
// drawn in udpdatagram.cpp; all multi-byte integers are little-endian and the
// header is at most 15 bytes.
#ifndef NQ_NET_UDPDATAGRAM_H
#define NQ_NET_UDPDATAGRAM_H

#include <cstdint>

constexpr int NQUDP_MAX_LEN = 2048;     // a receive buffer always holds this much
constexpr int MAX_PACKETSIZE = 2047;    // largest datagram read; largest payload queued
constexpr int NQUDP_MAX_HEADER = 15;
constexpr int NQUDP_NO_SEQUENCE = 255;
constexpr int NQUDP_MAX_ACKS = 7;

enum UDPFlagBits : uint8_t {
    UDPFLAG_ACK_COUNT_MASK = 0x07,
    UDPFLAG_VALUE = 0x08,
    UDPFLAG_SEQUENCED = 0x10,
    UDPFLAG_SIZE = 0x20,
    UDPFLAG_RESERVED = 0xc0,
};

// Transport control types; 0..249 belong to the application.
enum UDPControlType {
    UDPTYPE_FIRST_CONTROL = 250,
    UDPTYPE_MTU_PROBE = 250,
    UDPTYPE_ACK = 251,
    UDPTYPE_CLOSE = 252,
    UDPTYPE_CONNECT_REQUEST = 253,
    UDPTYPE_CONNECT_ACCEPT = 254,
    UDPTYPE_CONNECT_CONFIRM = 255,
};

struct UDPDatagramHeader {
    uint8_t flags;
    uint8_t type;
    uint8_t seq;       // NQUDP_NO_SEQUENCE when not sequenced
    uint8_t ackCount;
    uint8_t acks[NQUDP_MAX_ACKS];
    bool hasValue;
    uint32_t value;
    bool hasSize;
    uint8_t sizeByte;
    int length;        // header bytes; the payload follows
};

enum UDPParseResult {
    UDPPARSE_OK = 0,
    UDPPARSE_TOO_SHORT,       // fewer than the two fixed bytes
    UDPPARSE_RESERVED_FLAGS,  // flag bits 6-7 set
    UDPPARSE_TRUNCATED,       // the flags claim more header than the datagram has
};

// Header length implied by a flags byte.
int UDPHeaderLength(uint8_t flags);

// Reads the header of a received datagram of len bytes. Never reads past len.
UDPParseResult ParseUDPDatagramHeader(const uint8_t* data, int len, UDPDatagramHeader* out);

// Short English reason for a parse result, for log lines.
const char* UDPParseResultText(UDPParseResult result);

// Writes the header described by h (flags are derived from its fields;
// h.length is ignored) to out, which must hold NQUDP_MAX_HEADER bytes.
// Returns the header length.
int WriteUDPDatagramHeader(const UDPDatagramHeader& h, uint8_t* out);

inline uint32_t ReadU32LE(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void WriteU32LE(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

#endif
