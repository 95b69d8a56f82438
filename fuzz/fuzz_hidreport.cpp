// Fuzzes input reports read against a parsed report descriptor, through
// the device layer and the controller driver's poll.
// Input: descriptor length (2 bytes, little-endian), the descriptor, then
// reports, each a length byte and that many bytes (a length past the end
// takes what is left).
//  - Every report reaches the device through a socket as one message.
//  - Polled axis values stay within -1000..1000, hat bits within 0..15,
//    button bytes 0 or 1.
#include "fuzztext.h"
#include "nq/input/gmacinput.h"
#include "nq/input/hidfakesource.h"

#include <cstdint>
#include <vector>

namespace {

using fuzztext::Check;

void CheckState(const ControllerRecord* r, const ControllerState& s)
{
    for (int i = 0; i < r->axisCount; ++i)
        Check(r->axes[i]->value >= -1000 && r->axes[i]->value <= 1000, "axis within -1000..1000");
    for (int64_t a : s.axes)
        Check(a >= -1000 && a <= 1000, "state axis within -1000..1000");
    for (int32_t h : s.hats)
        Check(h >= 0 && h <= 15, "hat bits");
    for (uint8_t b : s.buttons)
        Check(b <= 1, "button byte");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzztext::SilenceGameLog();
    if (size < 2)
        return 0;
    size_t length = data[0] | (size_t{data[1]} << 8);
    if (length > size - 2)
        length = size - 2;
    FakeHIDSource source;
    int device = source.Add(std::vector<uint8_t>(data + 2, data + 2 + length), "Fuzz");
    GMacInput driver;
    driver.SetSettingsFile("/nonexistent/fuzz.ini");
    driver.Init();
    size_t at = 2 + length;
    for (int reports = 0; at < size && reports < 64; ++reports) {
        size_t n = data[at++];
        if (n > size - at)
            n = size - at;
        if (n > 0)
            source.Send(device, std::vector<uint8_t>(data + at, data + at + n));
        at += n;
        for (int c = 0; c < driver.GetNumJoysticks(); ++c) {
            ControllerRecord* r = driver.GetJoystick(c);
            ControllerState values, scaled;
            if (driver.Poll(r, &values, reports % 2 ? &scaled : nullptr))
                CheckState(r, values);
        }
    }
    SetGameLog(nullptr);
    return 0;
}
