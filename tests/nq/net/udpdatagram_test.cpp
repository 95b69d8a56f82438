/*
 * Tests the reliable-UDP header codec. ParseUDPDatagramHeader reads a flags byte and a type byte.
 * Flag bits then add a sequence number, up to seven acknowledgements, a little-endian 32-bit value
 * and a size byte, and it reports in length how many bytes the header took. WriteUDPDatagramHeader
 * builds the same layout, so writing and then parsing must give back each field. Malformed input
 * must return a specific error code rather than a header.
 */
#include "nq/net/udpdatagram.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

typedef std::vector<uint8_t> Bytes;

TEST(UDPDatagram, ParsesEveryFieldInWireOrder)
{
    // flags: 2 acks | value | sequenced | size
    const Bytes d = {0x3a, 9, 5, 17, 18, 0x78, 0x56, 0x34, 0x12, 0xff, 'h', 'i'};
    // In 0x3a the low three bits give 2 acknowledgements, 0x08 adds the value, 0x10 the sequence
    // number and 0x20 the size byte. The header is therefore 2+1+2+4+1 = 10 bytes, and 'h','i' are
    // payload beyond it.
    UDPDatagramHeader h;
    ASSERT_EQ(ParseUDPDatagramHeader(d.data(), int(d.size()), &h), UDPPARSE_OK);
    EXPECT_EQ(h.type, 9);
    EXPECT_EQ(h.seq, 5);
    ASSERT_EQ(h.ackCount, 2);
    EXPECT_EQ(h.acks[0], 17);
    EXPECT_EQ(h.acks[1], 18);
    EXPECT_TRUE(h.hasValue);
    EXPECT_EQ(h.value, 0x12345678u);
    EXPECT_TRUE(h.hasSize);
    EXPECT_EQ(h.sizeByte, 0xff);
    EXPECT_EQ(h.length, 10);
}

TEST(UDPDatagram, UnsequencedHeaderIsTwoBytesAndSeq255)
{
    const Bytes d = {0x00, 251};
    UDPDatagramHeader h;
    ASSERT_EQ(ParseUDPDatagramHeader(d.data(), 2, &h), UDPPARSE_OK);
    EXPECT_EQ(h.seq, NQUDP_NO_SEQUENCE);
    EXPECT_EQ(h.length, 2);
}

TEST(UDPDatagram, WriteThenParseRoundTripsEveryFlagCombination)
{
    // Bit 1 of bits adds a sequence number, bit 2 a value and bit 4 a size byte, crossed with 0 to
    // 7 acknowledgements for 64 layouts.
    for (int acks = 0; acks <= 7; ++acks)
        for (int bits = 0; bits < 8; ++bits) {
            UDPDatagramHeader h{};
            h.type = uint8_t(acks * 8 + bits);
            h.seq = (bits & 1) ? uint8_t(200 + acks) : NQUDP_NO_SEQUENCE;
            h.ackCount = uint8_t(acks);
            for (int i = 0; i < acks; ++i)
                h.acks[i] = uint8_t(i * 31);
            h.hasValue = (bits & 2) != 0;
            h.value = 0xdeadbeef;
            h.hasSize = (bits & 4) != 0;
            h.sizeByte = 183;
            uint8_t out[NQUDP_MAX_HEADER];
            const int len = WriteUDPDatagramHeader(h, out);
            // For example, 3 acknowledgements with bits 7 give 2+3+1+4+1 = 11 bytes.
            EXPECT_EQ(len, 2 + acks + (bits & 1) + ((bits & 2) ? 4 : 0) + ((bits & 4) ? 1 : 0));
            EXPECT_EQ(out[0] & UDPFLAG_RESERVED, 0);
            EXPECT_EQ(out[0] & UDPFLAG_ACK_COUNT_MASK, acks);
            UDPDatagramHeader back;
            ASSERT_EQ(ParseUDPDatagramHeader(out, len, &back), UDPPARSE_OK);
            EXPECT_EQ(back.length, len);
            EXPECT_EQ(back.seq, h.seq);
            EXPECT_EQ(back.hasValue, h.hasValue);
            EXPECT_EQ(back.hasSize, h.hasSize);
            if (h.hasValue) {
                EXPECT_EQ(back.value, h.value);
            }
            for (int i = 0; i < acks; ++i)
                EXPECT_EQ(back.acks[i], h.acks[i]);
            // One byte short of the header is never read as a header.
            EXPECT_EQ(ParseUDPDatagramHeader(out, len - 1, &back), len - 1 < 2 ? UDPPARSE_TOO_SHORT
                                                                                : UDPPARSE_TRUNCATED);
        }
}

TEST(UDPDatagram, RejectsMalformedHeaders)
{
    // Input under two bytes is too short whatever its flags. Bits 0x40 and 0x80 are reserved even
    // when bytes follow. Each truncated case claims a field whose bytes are absent.
    const struct {
        Bytes data;
        UDPParseResult expected;
    } cases[] = {
        {{}, UDPPARSE_TOO_SHORT},
        {{0x10}, UDPPARSE_TOO_SHORT},
        {{0x40, 1}, UDPPARSE_RESERVED_FLAGS},
        {{0x80, 1, 2, 3}, UDPPARSE_RESERVED_FLAGS},
        {{0x07, 1, 1, 2, 3}, UDPPARSE_TRUNCATED},   // seven acknowledgements claimed, three there
        {{0x10, 1}, UDPPARSE_TRUNCATED},            // sequence number missing
        {{0x08, 1, 0, 0, 0}, UDPPARSE_TRUNCATED},   // value cut short
        {{0x20, 1}, UDPPARSE_TRUNCATED},            // size byte missing
        {{0x3f, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0}, UDPPARSE_TRUNCATED},  // 15-byte header, 13 bytes
    };
    for (const auto& c : cases) {
        UDPDatagramHeader h;
        EXPECT_EQ(ParseUDPDatagramHeader(c.data.data(), int(c.data.size()), &h), c.expected)
            << "datagram of " << c.data.size() << " bytes";
        // Every expected code here is a failure, so its text must differ from "ok".
        EXPECT_STRNE(UDPParseResultText(c.expected), "ok");
    }
}

TEST(UDPDatagram, LargestHeaderIsFifteenBytes)
{
    // 0x3f claims seven acknowledgements, a sequence number, a value and a size byte: 2+7+1+4+1 =
    // 15.
    EXPECT_EQ(UDPHeaderLength(0x3f), NQUDP_MAX_HEADER);
    EXPECT_EQ(UDPHeaderLength(0x00), 2);
}

} // namespace
