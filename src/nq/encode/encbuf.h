// EncodeBuffer: the Huffman-coded, most-significant-bit-first bit stream that
// carries every network item, game event and object state.
//
// Every byte of a value is written as the code word of one of the static
// Huffman tables, chosen per field by its EncodeContext. Booleans and sign
// bits are single raw bits. A nested buffer ("packet") is a 16-bit bit count
// followed by its raw bits. The bit layout is drawn in encbuf.cpp.
//
// The code tables are process-wide and read-only once installed
// (SetHuffmanTables; the built-in set is in nq/encode/huffman_tables.h). They
// are part of the wire format: both ends must use identical tables.
#pragma once

#include <cstdint>

// Table number of a field. Contexts ending in _E and _M come in pairs: a
// float's exponent byte is coded in context T and its mantissa bytes in T + 1.
// MISC has no table and is never used for a coded value.
struct EncodeContext {
    enum Id : int {
        NONE = 0,
        EVENT,
        GETYPE,
        SNTYPE,
        SRTYPE,
        ASCII,
        TEAM,
        UID,
        OID,
        SECTOR,
        OTYPE,
        SCOPE,
        STATESIZE,
        GESIZE,
        SRSIZE,
        SNSIZE,
        TIMER,
        CHATSCOPE,
        DIRECTION,
        ORIENTATION,
        FLOAT1_E,
        FLOAT1_M,
        POSITION_E,
        POSITION_M,
        VELOCITY_E,
        VELOCITY_M,
        ANGVELOCITY_E,
        ANGVELOCITY_M,
        SCORE,
        BOUNTY,
        SHIPFLAGS,
        MISC,
    };
    // Number of contexts with a code table (NONE .. SHIPFLAGS).
    static constexpr int kTableCount = 31;
    // "NONE" .. "MISC"; "?" outside 0..31.
    static const char* Name(int ctx);
};

// Decode tree of one context: the two children of each internal node
// 256..510, child of node k for bit b at index 2k + b - 512. Leaves are the
// symbols 0..255, the root is node 510.
constexpr int kHuffmanRootNode = 510;
constexpr int kHuffmanTreeEntries = 510;

class PacketHandle;

class EncodeBuffer {
public:
    EncodeBuffer();
    virtual ~EncodeBuffer();
    EncodeBuffer(const EncodeBuffer&) = delete;
    EncodeBuffer& operator=(const EncodeBuffer&) = delete;

    // Called when a write needs more room. A plain buffer over fixed memory
    // never grows: this is a fatal assertion. Growable buffers make the
    // capacity at least `needed` and at least one doubling larger.
    virtual void Grow(unsigned needed);

    // ---- Code tables (process-wide) -------------------------------------
    // Keeps the three arrays (borrowed, never freed) and allocates `count` x
    // 256 zeroed symbol counters, replacing any earlier installation. Install
    // before the first value is coded.
    static void SetHuffmanTables(int count, const uint16_t (*trees)[kHuffmanTreeEntries],
                                 const uint32_t (*codes)[256], const uint8_t (*lengths)[256]);
    // Frees the counters; coding goes on uncounted.
    static void FreeHuffmanTables(int count);
    // Writes the counters of contexts 0..count-1 to the text file `path`.
    // Returns 0 when the file cannot be opened, else the result of fclose.
    static int DumpFrequencies(int count, const char* path);
    // How often `symbol` was coded in `ctx` since the tables were installed.
    static int GetFrequency(int ctx, int symbol);

    // ---- Buffer management ----------------------------------------------
    // Points the buffer at caller memory: capacity = length = n, last bits 0.
    void SetData(void* data, int n);
    // Position 0, bit 0, length 0, first byte 0.
    void BeginWrite();
    // Length = bytes used (a partly used last byte counted), last bits = bits
    // used in it, position 0. Returns the length.
    int EndWrite();
    // Position 0, bit 7.
    void BeginRead();
    int EndRead();
    // Copies the bytes, length and last bits of src (position unchanged).
    void Copy(const EncodeBuffer& src);

    int GetBitLength() const;
    int GetReadPosition() const;
    bool IsEOF() const;

    uint8_t* GetData() const { return m_data; }
    int GetCapacity() const { return m_capacity; }
    int GetLength() const { return m_len; }
    int GetLastBits() const { return m_lastbits; }
    int GetBytePosition() const { return m_ptr; }
    int GetBitPosition() const { return m_bit; }

    // ---- Writers --------------------------------------------------------
    void PutCodedByte(int symbol, int ctx);
    void PutUInt8(uint32_t v, int ctx);
    void PutInt8(int32_t v, int ctx);
    void PutUInt16(uint32_t v, int ctx);  // low byte first
    void PutInt16(int32_t v, int ctx);
    void PutUInt32(uint32_t v, int ctx);  // least significant byte first
    void PutInt32(int32_t v, int ctx);
    void PutBool(int flag);               // one raw bit
    // Exponent byte in ctx, sign/mantissa bytes in ctx + 1.
    void PutFloat32(float x, int ctx);
    void PutVector3f(int ctx, float x, float y, float z);
    void PutVector3fv(const float v[3], int ctx);
    void PutUnitQuat4f(int ctx, float x, float y, float z, float w);
    // Every byte and the NUL; a null pointer is written as "(null)".
    void PutString(const char* s, int ctx);
    // 16-bit bit count coded in ctx, then the raw bits of p (at most 65535).
    void PutPacket(const EncodeBuffer& p, int ctx);
    void PutEmptyPacket(int ctx);
    // Appends bitCount raw bits of src from bit startBit (bit 0 = most
    // significant bit of the first byte); 0, 0 means all of src. No length.
    void Concatenate(const EncodeBuffer& src, int startBit, int bitCount);

    // ---- Readers: data that runs out reads as 0 -------------------------
    uint8_t GetUInt8(int ctx);
    int8_t GetInt8(int ctx);
    uint16_t GetUInt16(int ctx);
    int16_t GetInt16(int ctx);
    uint32_t GetUInt32(int ctx);
    int32_t GetInt32(int ctx);
    // At or past the end: 0, position unchanged.
    int GetBool();
    // 0.0 when the data ends inside the value.
    float GetFloat32(int ctx);
    void GetVector3f(float* x, float* y, float* z, int ctx);
    void GetVector3fv(float v[3], int ctx);
    void GetUnitQuat4f(float* x, float* y, float* z, float* w, int ctx);
    // Stores at most size - 1 characters and a NUL; returns the full length
    // of the string in the stream (characters beyond size - 1 are dropped).
    int GetString(char* dst, int size, int ctx);
    // The next string in memory from NQMalloc (release with NQFree).
    char* GetNewString(int ctx);
    // Packet readers: null handle / 0 with an "encbuf:" line on bad data.
    PacketHandle GetPacketHandle(int ctx);
    // Into dst, which is grown when its capacity is below the packet + 2.
    int GetPacket(EncodeBuffer& dst, int ctx);
    // Into a fixed buffer; a packet larger than its capacity leaves dst empty,
    // the bits unread and returns 0.
    int GetPacketInto(EncodeBuffer& dst, int ctx);

    // ---- Quantised values (encquant.cpp) --------------------------------
    // Bit counts: floats 1..24 signed / 1..23 unsigned, unit vectors 1..8,
    // quaternions 1..7; values outside are clamped. Optional outputs receive
    // the value the reader will rebuild and are written only when all of a
    // call's outputs are non-null. Exponent bytes use ctx, mantissa bytes
    // ctx + 1. Every writer returns 1.
    int PutFloatQ(float x, int ctx, int bits, bool isSigned, float* out = nullptr);
    float GetFloatQ(int ctx, int bits, bool isSigned);
    int PutUnitVectorQ(int ctx, int bits, float x, float y, float z, float* ox = nullptr,
                       float* oy = nullptr, float* oz = nullptr);
    void GetUnitVectorQ(int ctx, int bits, float* x, float* y, float* z);
    // Length as an unsigned quantised float in ctx/ctx + 1, then, when that
    // is not 0, the direction as a unit vector in ctxDir.
    int PutVectorQ3f(int ctx, int ctxDir, int lenBits, int dirBits, float x, float y, float z,
                     float* ox = nullptr, float* oy = nullptr, float* oz = nullptr);
    void GetVectorQ3f(int ctx, int ctxDir, int lenBits, int dirBits, float* x, float* y,
                      float* z);
    int PutUnitQuatQ4f(int ctx, int bits, float x, float y, float z, float w,
                       float* ox = nullptr, float* oy = nullptr, float* oz = nullptr,
                       float* ow = nullptr);
    void GetUnitQuatQ4f(int ctx, int bits, float* x, float* y, float* z, float* w);

protected:
    uint8_t* m_data;   // not owned by the base class
    int m_capacity;    // usable bytes at m_data
    int m_len;         // bytes holding data, a partly used last byte included
    int m_lastbits;    // bits used in the last byte, 1..7; 0 means all 8
    int m_ptr;         // current byte index
    int m_bit;         // writing: bits used in byte m_ptr (0..7);
                       // reading: index of the next bit (7 = MSB .. 0)

private:
    void NeedRoom(int bytesAhead);
    int DecodeSymbol(int ctx);
    int PeekRawByte() const;
    int ReadPacketHeader(int ctx, bool toEndOnError);
    void ReadRawBits(uint8_t* dst, int bits);
    void ReadPacketBits(EncodeBuffer& dst, int bits);
    void GetFloatBits(uint32_t* bits, int ctx, int* ok);
};

// An EncodeBuffer that owns a zeroed byte array of a size fixed at
// construction (capacity and length `size`). It never grows.
class BufferedEncodeBuffer : public EncodeBuffer {
public:
    explicit BufferedEncodeBuffer(int size);
    ~BufferedEncodeBuffer() override;
    void Grow(unsigned needed) override;
};

// Reference-counted handle to a BufferedEncodeBuffer holding one packet.
// The 16-byte records {buffer, count} come from FSA_Alloc<16, 256>; releasing
// the last reference deletes the buffer. Like the block allocator, handles
// are used on one thread.
struct PacketRecord;

class PacketHandle {
public:
    PacketHandle() = default;
    PacketHandle(const PacketHandle& other);
    PacketHandle(PacketHandle&& other) noexcept;
    PacketHandle& operator=(const PacketHandle& other);
    PacketHandle& operator=(PacketHandle&& other) noexcept;
    ~PacketHandle();

    EncodeBuffer* Get() const;
    EncodeBuffer* operator->() const { return Get(); }
    EncodeBuffer& operator*() const { return *Get(); }
    explicit operator bool() const { return m_rec != nullptr; }
    int RefCount() const;
    void Reset();

private:
    friend PacketHandle NewPacketHandle(int size);
    PacketRecord* m_rec = nullptr;
};

// A BufferedEncodeBuffer of `size` bytes (capacity and length size, last bits
// 0, position 0) with a handle of count 1.
PacketHandle NewPacketHandle(int size);
