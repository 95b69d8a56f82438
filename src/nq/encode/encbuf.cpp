// EncodeBuffer: Huffman-coded bit stream, most significant bit first.
//
// Bit layout (bits numbered from the MSB of each byte):
//
//   byte:     m_ptr-1      m_ptr         m_ptr+1 ...
//           [7 6 5 ... 0][7 6 5 4 3 2 1 0][0 0 0 ...]
//                         ^ writing: m_bit = bits already used (0..7)
//                         ^ reading: m_bit = index of the next bit (7..0)
//
//   value          on the wire
//   -----          -----------
//   int 8/16/32    its bytes, least significant first, each one code word of
//                  the field's context
//   bool           one raw bit (1 = set)
//   float32        [exponent](T) [sign<<7 | mantissa 22..16](T+1)
//                  [mantissa 15..8](T+1) [mantissa 7..0](T+1)
//   string         every byte and the NUL, each a code word
//   packet         [bit count low](ctx) [bit count high](ctx) + count raw bits
//
//   length in bits = m_len * 8 - (8 - m_lastbits when m_lastbits != 0)
//
// Writing keeps every byte behind the write position 0, so a code word is
// ORed into the partial byte and the next bytes are simply stored: the
// writer shifts a left-aligned 32-bit code word (at most 23 bits long) into
// place and needs five bytes of room ahead of the position. Decoding walks
// the context's tree one bit at a time from the root 510 to a leaf 0..255.
// Decoding looks at whole bytes: the unused tail bits of the last byte can be
// decoded, only a bit beyond byte m_len - 1 ends the data.
#include "nq/encode/encbuf.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "nq/kernel/fsa.h"
#include "nq/kernel/nqmalloc.h"

namespace {

const char* const kContextNames[] = {
    "NONE",       "EVENT",      "GETYPE",     "SNTYPE",     "SRTYPE",        "ASCII",
    "TEAM",       "UID",        "OID",        "SECTOR",     "OTYPE",         "SCOPE",
    "STATESIZE",  "GESIZE",     "SRSIZE",     "SNSIZE",     "TIMER",         "CHATSCOPE",
    "DIRECTION",  "ORIENTATION", "FLOAT1_E",  "FLOAT1_M",   "POSITION_E",    "POSITION_M",
    "VELOCITY_E", "VELOCITY_M", "ANGVELOCITY_E", "ANGVELOCITY_M", "SCORE",   "BOUNTY",
    "SHIPFLAGS",  "MISC",
};
static_assert(sizeof(kContextNames) / sizeof(kContextNames[0]) == EncodeContext::MISC + 1,
              "one name per context");

// The installed tables. The record is immutable once published; the counters
// are separate so that FreeHuffmanTables can drop them while coding goes on.
struct HuffmanTables {
    int count;
    const uint16_t (*trees)[kHuffmanTreeEntries];
    const uint32_t (*codes)[256];
    const uint8_t (*lengths)[256];
    HuffmanTables* replaced;  // kept alive: a coder may still hold it
};

struct SymbolCounters {
    int count;
    std::atomic<int32_t>* counts;  // count x 256
};

std::atomic<HuffmanTables*> g_tables{nullptr};
std::atomic<SymbolCounters*> g_counters{nullptr};

// Statistics only: a plain increment without a locked read-modify-write, so
// concurrent coders may lose counts but never race on memory.
inline void CountSymbol(int ctx, int symbol)
{
    SymbolCounters* c = g_counters.load(std::memory_order_acquire);
    if (!c || ctx >= c->count)
        return;
    std::atomic<int32_t>& n = c->counts[ctx * 256 + symbol];
    n.store(static_cast<int32_t>(static_cast<uint32_t>(n.load(std::memory_order_relaxed)) + 1u),
            std::memory_order_relaxed);
}

// The tables of ctx, or null (with a line) when ctx has none.
inline const HuffmanTables* TablesFor(int ctx)
{
    const HuffmanTables* t = g_tables.load(std::memory_order_acquire);
    if (t && ctx >= 0 && ctx < t->count)
        return t;
    printf("encbuf: no code table for context %d\n", ctx);
    fflush(stdout);
    return nullptr;
}

// Every child must be a smaller node number than its parent: decoding then
// always ends at a leaf and never leaves the tree.
bool TreeIsSound(const uint16_t* tree)
{
    for (int node = 256; node <= kHuffmanRootNode; ++node)
        for (int bit = 0; bit < 2; ++bit)
            if (tree[2 * node + bit - 512] >= node)
                return false;
    return true;
}

// The bit at (ptr, bit) of data, then one step on: bits are read most
// significant first, bit 7 of each byte first.
inline int TakeBit(const uint8_t* data, int& ptr, int& bit)
{
    const int b = (data[ptr] >> bit) & 1;
    if (bit == 0) {
        bit = 7;
        ++ptr;
    } else {
        --bit;
    }
    return b;
}

[[noreturn]] void FixedBufferFull()
{
    NQAssertFail("0", "nq/encode/encbuf", 188);
}

}  // namespace

const char* EncodeContext::Name(int ctx)
{
    if (ctx < 0 || ctx > MISC)
        return "?";
    return kContextNames[ctx];
}

// ---- Tables -------------------------------------------------------------

void EncodeBuffer::SetHuffmanTables(int count, const uint16_t (*trees)[kHuffmanTreeEntries],
                                    const uint32_t (*codes)[256], const uint8_t (*lengths)[256])
{
    if (count < 0)
        count = 0;
    if (count > EncodeContext::MISC)
        count = EncodeContext::MISC;
    for (int c = 0; c < count; ++c) {
        NQ_ASSERT(TreeIsSound(trees[c]), "nq/encode/encbuf");
        for (int s = 0; s < 256; ++s)
            NQ_ASSERT(lengths[c][s] >= 1 && lengths[c][s] <= 23, "nq/encode/encbuf");
    }
    auto* counters = new SymbolCounters{count, new std::atomic<int32_t>[count * 256 + 1]()};
    HuffmanTables* current = g_tables.load(std::memory_order_acquire);
    if (!current || current->count != count || current->trees != trees || current->codes != codes ||
        current->lengths != lengths)
        g_tables.store(new HuffmanTables{count, trees, codes, lengths, current}, std::memory_order_release);
    SymbolCounters* old = g_counters.exchange(counters, std::memory_order_acq_rel);
    if (old) {
        delete[] old->counts;
        delete old;
    }
}

void EncodeBuffer::FreeHuffmanTables(int)
{
    SymbolCounters* old = g_counters.exchange(nullptr, std::memory_order_acq_rel);
    if (old) {
        delete[] old->counts;
        delete old;
    }
}

int EncodeBuffer::GetFrequency(int ctx, int symbol)
{
    SymbolCounters* c = g_counters.load(std::memory_order_acquire);
    if (!c || ctx < 0 || ctx >= c->count || symbol < 0 || symbol > 255)
        return 0;
    return c->counts[ctx * 256 + symbol].load(std::memory_order_relaxed);
}

// Per context: "frequency table <n> (<name>):", then eight "byte:count"
// entries per line joined by "|"; lines of eight zero counters are left out.
int EncodeBuffer::DumpFrequencies(int count, const char* path)
{
    FILE* f = fopen(path, "w");
    if (!f)
        return 0;
    SymbolCounters* c = g_counters.load(std::memory_order_acquire);
    int tables = c ? c->count : 0;
    for (int ctx = 0; ctx < count && ctx < tables; ++ctx) {
        fprintf(f, "frequency table %d (%s):\n", ctx, EncodeContext::Name(ctx));
        const std::atomic<int32_t>* row = c->counts + ctx * 256;
        for (int group = 0; group < 256; group += 8) {
            bool any = false;
            for (int i = 0; i < 8; ++i)
                any = any || row[group + i].load(std::memory_order_relaxed) != 0;
            if (!any)
                continue;
            for (int i = 0; i < 8; ++i)
                fprintf(f, "%02x:%4d%s", group + i, row[group + i].load(std::memory_order_relaxed),
                        i == 7 ? "\n" : "|");
        }
        fputs("\n\n", f);
    }
    return fclose(f);
}

// ---- Buffer management --------------------------------------------------

EncodeBuffer::EncodeBuffer()
    : m_data(nullptr), m_capacity(0), m_len(0), m_lastbits(0), m_ptr(0), m_bit(0)
{
}

EncodeBuffer::~EncodeBuffer() = default;

void EncodeBuffer::Grow(unsigned)
{
    FixedBufferFull();
}

// Makes sure bytes m_ptr .. m_ptr + bytesAhead exist. A growable buffer grows
// by at least one doubling; a buffer that cannot grow enough is fatal.
void EncodeBuffer::NeedRoom(int bytesAhead)
{
    if (m_ptr + bytesAhead < m_capacity)
        return;
    Grow(0);
    if (m_ptr + bytesAhead >= m_capacity)
        FixedBufferFull();
}

void EncodeBuffer::SetData(void* data, int n)
{
    if (n < 0)
        n = 0;
    m_data = static_cast<uint8_t*>(data);
    m_capacity = n;
    m_len = n;
    m_lastbits = 0;
}

void EncodeBuffer::BeginWrite()
{
    if (m_capacity < 1) {
        Grow(1);
        if (m_capacity < 1)
            FixedBufferFull();
    }
    m_ptr = 0;
    m_bit = 0;
    m_len = 0;
    m_data[0] = 0;
}

int EncodeBuffer::EndWrite()
{
    m_len = m_ptr + (m_bit != 0 ? 1 : 0);
    m_lastbits = m_bit;
    m_ptr = 0;
    return m_len;
}

void EncodeBuffer::BeginRead()
{
    m_ptr = 0;
    m_bit = 7;
}

int EncodeBuffer::EndRead()
{
    return 0;
}

void EncodeBuffer::Copy(const EncodeBuffer& src)
{
    if (this == &src)
        return;
    if (src.m_len >= m_capacity) {
        Grow(static_cast<unsigned>(src.m_len) + 1);
        if (src.m_len > m_capacity)
            FixedBufferFull();
    }
    if (src.m_len > 0)
        memcpy(m_data, src.m_data, static_cast<size_t>(src.m_len));
    m_len = src.m_len;
    m_lastbits = src.m_lastbits;
}

int EncodeBuffer::GetBitLength() const
{
    return m_len * 8 - (m_lastbits != 0 ? 8 - m_lastbits : 0);
}

int EncodeBuffer::GetReadPosition() const
{
    return m_ptr * 8 + (7 - m_bit);
}

bool EncodeBuffer::IsEOF() const
{
    return GetReadPosition() >= GetBitLength();
}

// ---- Writers ------------------------------------------------------------

void EncodeBuffer::PutCodedByte(int symbol, int ctx)
{
    const HuffmanTables* t = TablesFor(ctx);
    if (!t)
        return;
    NeedRoom(5);
    symbol &= 0xFF;
    CountSymbol(ctx, symbol);
    uint32_t w = t->codes[ctx][symbol] >> m_bit;
    uint8_t* p = m_data + m_ptr;
    p[0] |= static_cast<uint8_t>(w >> 24);
    p[1] = static_cast<uint8_t>(w >> 16);
    p[2] = static_cast<uint8_t>(w >> 8);
    p[3] = static_cast<uint8_t>(w);
    p[4] = 0;
    int bits = t->lengths[ctx][symbol] + m_bit;
    m_ptr += bits >> 3;
    m_bit = bits & 7;
}

void EncodeBuffer::PutUInt8(uint32_t v, int ctx)
{
    PutCodedByte(static_cast<int>(v & 0xFF), ctx);
}

void EncodeBuffer::PutInt8(int32_t v, int ctx)
{
    PutUInt8(static_cast<uint32_t>(v), ctx);
}

void EncodeBuffer::PutUInt16(uint32_t v, int ctx)
{
    PutCodedByte(static_cast<int>(v & 0xFF), ctx);
    PutCodedByte(static_cast<int>((v >> 8) & 0xFF), ctx);
}

void EncodeBuffer::PutInt16(int32_t v, int ctx)
{
    PutUInt16(static_cast<uint32_t>(v), ctx);
}

void EncodeBuffer::PutUInt32(uint32_t v, int ctx)
{
    for (int shift = 0; shift < 32; shift += 8)
        PutCodedByte(static_cast<int>((v >> shift) & 0xFF), ctx);
}

void EncodeBuffer::PutInt32(int32_t v, int ctx)
{
    PutUInt32(static_cast<uint32_t>(v), ctx);
}

void EncodeBuffer::PutBool(int flag)
{
    NeedRoom(1);
    if (flag)
        m_data[m_ptr] |= static_cast<uint8_t>(1u << (7 - m_bit));
    m_data[m_ptr + 1] = 0;
    if (++m_bit == 8) {
        m_bit = 0;
        ++m_ptr;
    }
}

void EncodeBuffer::PutFloat32(float x, int ctx)
{
    uint32_t v;
    memcpy(&v, &x, sizeof v);
    PutCodedByte(static_cast<int>((v >> 23) & 0xFF), ctx);
    PutCodedByte(static_cast<int>(((v >> 31) << 7) | ((v >> 16) & 0x7F)), ctx + 1);
    PutCodedByte(static_cast<int>((v >> 8) & 0xFF), ctx + 1);
    PutCodedByte(static_cast<int>(v & 0xFF), ctx + 1);
}

void EncodeBuffer::PutVector3f(int ctx, float x, float y, float z)
{
    PutFloat32(x, ctx);
    PutFloat32(y, ctx);
    PutFloat32(z, ctx);
}

void EncodeBuffer::PutVector3fv(const float v[3], int ctx)
{
    PutVector3f(ctx, v[0], v[1], v[2]);
}

void EncodeBuffer::PutUnitQuat4f(int ctx, float x, float y, float z, float w)
{
    PutFloat32(x, ctx);
    PutFloat32(y, ctx);
    PutFloat32(z, ctx);
    PutFloat32(w, ctx);
}

void EncodeBuffer::PutString(const char* s, int ctx)
{
    if (!s)
        s = "(null)";
    for (; *s; ++s)
        PutCodedByte(static_cast<unsigned char>(*s), ctx);
    PutCodedByte(0, ctx);
}

void EncodeBuffer::PutPacket(const EncodeBuffer& p, int ctx)
{
    int bits = p.GetBitLength();
    if (bits < 0)
        bits = 0;
    if (bits >= 65536) {
        printf("Warning!  Truncating %d-bit packet to 65535 bits!\n", bits);
        fflush(stdout);
        bits = 65535;
    }
    int room = m_ptr + bits / 8 + 5;
    if (room >= m_capacity)
        Grow(static_cast<unsigned>(room));
    PutCodedByte(bits & 0xFF, ctx);
    PutCodedByte(bits >> 8, ctx);
    if (bits > 0)
        Concatenate(p, 0, bits);
}

void EncodeBuffer::PutEmptyPacket(int ctx)
{
    PutCodedByte(0, ctx);
    PutCodedByte(0, ctx);
}

void EncodeBuffer::Concatenate(const EncodeBuffer& src, int startBit, int bitCount)
{
    if (startBit == 0 && bitCount == 0)
        bitCount = src.GetBitLength();
    if (startBit < 0 || bitCount <= 0)
        return;
    int64_t room = static_cast<int64_t>(m_ptr) + (static_cast<int64_t>(bitCount) + 15) / 8;
    if (room >= m_capacity) {
        Grow(static_cast<unsigned>(room));
        if (room > m_capacity)
            FixedBufferFull();
    }
    // Source bytes beyond its length read as 0.
    const uint8_t* s = src.m_data;
    const int64_t srcLen = src.m_len;
    auto srcByte = [&](int64_t i) -> unsigned { return i < srcLen ? s[i] : 0u; };
    const int64_t first = startBit >> 3;
    const int shift = startBit & 7;
    const int fullBytes = bitCount >> 3;
    const int tailBits = bitCount & 7;
    const int bytes = fullBytes + (tailBits ? 1 : 0);
    uint8_t* d = m_data + m_ptr;
    for (int i = 0; i < bytes; ++i) {
        unsigned b = srcByte(first + i) << shift;
        if (shift)
            b |= srcByte(first + i + 1) >> (8 - shift);
        b &= 0xFF;
        if (i == fullBytes)
            b &= 0xFF00u >> tailBits;
        d[i] |= static_cast<uint8_t>(b >> m_bit);
        d[i + 1] = static_cast<uint8_t>(b << (8 - m_bit));
    }
    int64_t end = static_cast<int64_t>(m_ptr) * 8 + m_bit + bitCount;
    m_ptr = static_cast<int>(end >> 3);
    m_bit = static_cast<int>(end & 7);
}

// ---- Readers ------------------------------------------------------------

// The next symbol in ctx, or -1 when the data ends first (the position is then
// left at the end) or ctx has no table (position unchanged).
int EncodeBuffer::DecodeSymbol(int ctx)
{
    const HuffmanTables* t = TablesFor(ctx);
    if (!t)
        return -1;
    const uint16_t* tree = t->trees[ctx];
    int node = kHuffmanRootNode;
    int ptr = m_ptr;
    int bit = m_bit;
    while (node > 255) {
        if (ptr >= m_len) {
            m_ptr = m_len;
            m_bit = 7;
            return -1;
        }
        node = tree[2 * node + TakeBit(m_data, ptr, bit) - 512];
    }
    m_ptr = ptr;
    m_bit = bit;
    CountSymbol(ctx, node);
    return node;
}

uint8_t EncodeBuffer::GetUInt8(int ctx)
{
    int s = DecodeSymbol(ctx);
    return static_cast<uint8_t>(s < 0 ? 0 : s);
}

int8_t EncodeBuffer::GetInt8(int ctx)
{
    return static_cast<int8_t>(GetUInt8(ctx));
}

uint16_t EncodeBuffer::GetUInt16(int ctx)
{
    uint32_t lo = GetUInt8(ctx);
    uint32_t hi = GetUInt8(ctx);
    return static_cast<uint16_t>(lo | (hi << 8));
}

int16_t EncodeBuffer::GetInt16(int ctx)
{
    return static_cast<int16_t>(GetUInt16(ctx));
}

uint32_t EncodeBuffer::GetUInt32(int ctx)
{
    uint32_t v = 0;
    for (int shift = 0; shift < 32; shift += 8)
        v |= static_cast<uint32_t>(GetUInt8(ctx)) << shift;
    return v;
}

int32_t EncodeBuffer::GetInt32(int ctx)
{
    return static_cast<int32_t>(GetUInt32(ctx));
}

int EncodeBuffer::GetBool()
{
    if (m_ptr >= m_len)
        return 0;
    return TakeBit(m_data, m_ptr, m_bit);
}

void EncodeBuffer::GetFloatBits(uint32_t* bits, int ctx, int* ok)
{
    int e = DecodeSymbol(ctx);
    int m0 = DecodeSymbol(ctx + 1);
    int m1 = DecodeSymbol(ctx + 1);
    int m2 = DecodeSymbol(ctx + 1);
    *ok = e >= 0 && m0 >= 0 && m1 >= 0 && m2 >= 0;
    *bits = (static_cast<uint32_t>(e) << 23) | ((static_cast<uint32_t>(m0) & 0x80) << 24) |
            ((static_cast<uint32_t>(m0) & 0x7F) << 16) | (static_cast<uint32_t>(m1) << 8) |
            static_cast<uint32_t>(m2);
}

float EncodeBuffer::GetFloat32(int ctx)
{
    uint32_t v;
    int ok;
    GetFloatBits(&v, ctx, &ok);
    if (!ok)
        return 0.0f;
    float x;
    memcpy(&x, &v, sizeof x);
    return x;
}

void EncodeBuffer::GetVector3f(float* x, float* y, float* z, int ctx)
{
    *x = GetFloat32(ctx);
    *y = GetFloat32(ctx);
    *z = GetFloat32(ctx);
}

void EncodeBuffer::GetVector3fv(float v[3], int ctx)
{
    GetVector3f(&v[0], &v[1], &v[2], ctx);
}

void EncodeBuffer::GetUnitQuat4f(float* x, float* y, float* z, float* w, int ctx)
{
    *x = GetFloat32(ctx);
    *y = GetFloat32(ctx);
    *z = GetFloat32(ctx);
    *w = GetFloat32(ctx);
}

int EncodeBuffer::GetString(char* dst, int size, int ctx)
{
    int count = 0;
    if (m_len > 0 && m_ptr < m_len) {
        for (;;) {
            int c = DecodeSymbol(ctx);
            if (c <= 0)
                break;
            if (count < size - 1)
                dst[count] = static_cast<char>(c);
            ++count;
        }
    }
    if (size > 0)
        dst[count < size - 1 ? count : size - 1] = '\0';
    return count;
}

char* EncodeBuffer::GetNewString(int ctx)
{
    int ptr = m_ptr;
    int bit = m_bit;
    int slen = GetString(nullptr, 0, ctx);
    char* buf = static_cast<char*>(NQMalloc(static_cast<size_t>(slen) + 1));
    m_ptr = ptr;
    m_bit = bit;
    if (GetString(buf, slen + 1, ctx) != slen)
        NQAssertFail("GetString(buf,slen+1,tbl) == slen", "nq/encode/encbuf", 631);
    return buf;
}

// ---- Packets ------------------------------------------------------------

// The 8 bits starting at the read position; bytes beyond the length read 0.
int EncodeBuffer::PeekRawByte() const
{
    int offset = 7 - m_bit;
    unsigned hi = m_ptr < m_len ? m_data[m_ptr] : 0u;
    unsigned lo = m_ptr + 1 < m_len ? m_data[m_ptr + 1] : 0u;
    return static_cast<int>(((hi << offset) | (lo >> (8 - offset))) & 0xFF);
}

// Copies `bits` raw bits from the read position into dst (whole bytes; the
// last byte also carries the bits that follow the packet) and moves the read
// position on by exactly `bits`.
void EncodeBuffer::ReadRawBits(uint8_t* dst, int bits)
{
    int end = GetReadPosition() + bits;
    int bytes = (bits + 7) / 8;
    for (int i = 0; i < bytes; ++i) {
        dst[i] = static_cast<uint8_t>(PeekRawByte());
        ++m_ptr;
    }
    m_ptr = end / 8;
    m_bit = 7 - end % 8;
}

// Reads a packet's bit count and checks it against the data left. Returns the
// count, or -1 after an "encbuf:" line. With toEndOnError an oversized count
// moves the reader to the end so that item loops stop.
int EncodeBuffer::ReadPacketHeader(int ctx, bool toEndOnError)
{
    if (m_ptr >= m_len) {
        printf("encbuf: m_ptr=m_len=%d - tried to read a packet\n", m_ptr);
        fflush(stdout);
        return -1;
    }
    int bits = GetUInt16(ctx);
    int bytes = (bits + 7) / 8;
    if (bytes > m_len - m_ptr) {
        printf("encbuf: tried to get a %d-byte packet from a %d/%d-byte buffer!\n", bytes,
               m_len - m_ptr, m_len);
        fflush(stdout);
        if (toEndOnError) {
            m_ptr = m_len;
            m_lastbits = 0;
            m_bit = 7;
        }
        return -1;
    }
    return bits;
}

// Reads a packet of `bits` bits into dst, whose capacity holds them, and
// leaves dst ready to read it from the start.
void EncodeBuffer::ReadPacketBits(EncodeBuffer& dst, int bits)
{
    ReadRawBits(dst.m_data, bits);
    dst.m_len = (bits + 7) / 8;
    dst.m_lastbits = bits % 8;
    dst.m_ptr = 0;
    dst.m_bit = 7;
}

PacketHandle EncodeBuffer::GetPacketHandle(int ctx)
{
    int bits = ReadPacketHeader(ctx, true);
    if (bits < 0)
        return PacketHandle();
    PacketHandle h = NewPacketHandle((bits + 7) / 8);
    ReadPacketBits(*h, bits);
    return h;
}

int EncodeBuffer::GetPacket(EncodeBuffer& dst, int ctx)
{
    int bits = ReadPacketHeader(ctx, false);
    if (bits < 0)
        return 0;
    int bytes = (bits + 7) / 8;
    if (dst.m_capacity < bytes + 2) {
        dst.Grow(static_cast<unsigned>(bytes + 2));
        if (dst.m_capacity < bytes)
            FixedBufferFull();
    }
    ReadPacketBits(dst, bits);
    return 1;
}

int EncodeBuffer::GetPacketInto(EncodeBuffer& dst, int ctx)
{
    int bits = ReadPacketHeader(ctx, false);
    if (bits < 0)
        return 0;
    int bytes = (bits + 7) / 8;
    if (bytes > dst.m_capacity) {
        dst.m_len = 0;
        dst.m_lastbits = 0;
        return 0;
    }
    ReadPacketBits(dst, bits);
    return 1;
}

// ---- Owned buffers and packet handles -----------------------------------

BufferedEncodeBuffer::BufferedEncodeBuffer(int size)
{
    if (size < 0)
        size = 0;
    // At least one byte so that the pointer is never null.
    void* bytes = NQMalloc(static_cast<size_t>(size) + 1);
    memset(bytes, 0, static_cast<size_t>(size) + 1);
    SetData(bytes, size);
}

BufferedEncodeBuffer::~BufferedEncodeBuffer()
{
    NQFree(m_data);
}

void BufferedEncodeBuffer::Grow(unsigned)
{
    FixedBufferFull();
}

struct PacketRecord {
    EncodeBuffer* buffer;
    int32_t refs;
};
static_assert(sizeof(PacketRecord) <= 16, "packet records are 16-byte blocks");

using PacketRecordAlloc = FSA_Alloc<16, 256>;

PacketHandle NewPacketHandle(int size)
{
    PacketHandle h;
    h.m_rec = PacketRecordAlloc::New<PacketRecord>(PacketRecord{new BufferedEncodeBuffer(size), 1});
    return h;
}

PacketHandle::PacketHandle(const PacketHandle& other) : m_rec(other.m_rec)
{
    if (m_rec)
        ++m_rec->refs;
}

PacketHandle::PacketHandle(PacketHandle&& other) noexcept : m_rec(other.m_rec)
{
    other.m_rec = nullptr;
}

PacketHandle& PacketHandle::operator=(const PacketHandle& other)
{
    PacketRecord* rec = other.m_rec;  // other may be this handle
    if (rec)
        ++rec->refs;
    Reset();
    m_rec = rec;
    return *this;
}

PacketHandle& PacketHandle::operator=(PacketHandle&& other) noexcept
{
    if (this != &other) {
        Reset();
        m_rec = other.m_rec;
        other.m_rec = nullptr;
    }
    return *this;
}

PacketHandle::~PacketHandle()
{
    Reset();
}

EncodeBuffer* PacketHandle::Get() const
{
    return m_rec ? m_rec->buffer : nullptr;
}

int PacketHandle::RefCount() const
{
    return m_rec ? m_rec->refs : 0;
}

void PacketHandle::Reset()
{
    PacketRecord* rec = m_rec;
    m_rec = nullptr;
    if (rec && --rec->refs == 0) {
        delete rec->buffer;
        PacketRecordAlloc::Delete(rec);
    }
}
