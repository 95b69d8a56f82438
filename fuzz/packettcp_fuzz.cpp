// Feeds arbitrary bytes, cut into arbitrary pieces, through a stream socket
// into NQPacketTCP's frame parser.
#include "nq/kernel/gamelog.h"
#include "nq/net/socket.h"
#include "fuzztext.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

class FuzzPacketTCP : public NQPacketTCP {
public:
    FuzzPacketTCP(int descriptor) : NQPacketTCP(descriptor, kWantRead) {}
    void OnPacket(const unsigned char* data, int length) override {
        // A negative or larger-than-kMaxPayload length from the frame parser stops the fuzzer at
        // once.
        if (length < 0 || length > kMaxPayload) abort();
        // Reading every byte into a volatile sum keeps the loop from being optimised away, so a
        // sanitizer sees any read past the delivered payload.
        volatile unsigned sum = 0;
        for (int i = 0; i < length; ++i) sum = sum + data[i];
    }
    void OnDisconnect() override { disconnected = true; }
    bool disconnected = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzztext::SilenceGameLog();
    if (size < 1 || size > 65536) return 0;
    // The first input byte sets the write size: 0 gives 1 byte per write, 2 gives 129, and 255
    // gives 16321.
    const size_t piece = size_t(data[0]) * 64 + 1;  // 1 .. 16321 bytes per write
    ++data;
    --size;
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return 0;
    SetNonBlocking(sv[0]);
    FuzzPacketTCP reader(sv[0]);  // owns and closes sv[0]
    for (size_t offset = 0; offset < size && !reader.disconnected && reader.IsOpen();) {
        size_t n = size - offset < piece ? size - offset : piece;
        ssize_t sent = send(sv[1], data + offset, n, MSG_NOSIGNAL);
        if (sent <= 0) break;
        offset += size_t(sent);
        // Parsing after each write lets frames arrive split at arbitrary points across reads.
        reader.OnReadable();
    }
    close(sv[1]);
    if (reader.IsOpen() && !reader.disconnected) reader.OnReadable();  // sees the close
    return 0;
}
