// Raw HID devices of the operating system: the device nodes present, their
// identity and report descriptor, reading their input reports one at a
// time, and a watch that tells when devices come or go.
//
// Every function is safe to call with any argument: a failure comes back as
// a result (with errno's text in `error`), never as an abort.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Bus types as the identity reports them.
constexpr int kHidRawBusUSB = 0x03;
constexpr int kHidRawBusBluetooth = 0x05;

// Report descriptors are at most this long; a longer one is refused.
constexpr size_t kHidRawMaxDescriptor = 4096;

// One device node. `fd` is open for non-blocking reads (the caller owns it
// and closes it with HidRawClose), or -1 with `openError` set.
struct HidRawDevice {
    std::string path;           // "/dev/hidraw3"
    int fd = -1;
    int openError = 0;          // errno of a failed open or query
    int bus = 0;
    long vendor = 0, product = 0, version = 0;
    std::string name;           // the kernel's name: usually manufacturer and product
    std::string phys;           // the physical path ("usb-0000:00:14.0-2/input0")
    std::string manufacturer;   // from the USB device, when there is one
    std::string productName;
    std::string serial;
    long location = 0;          // the node number: stable while the device stays
    std::vector<uint8_t> descriptor;
};

// Every raw HID node present, in node-number order. False (with a reason)
// when the device directory exists but cannot be listed; a system without
// raw HID support has no devices and answers true.
bool HidRawEnumerate(std::vector<HidRawDevice>* out, std::string* error);

// Reads one input report into buffer. >0: the report's length; 0: none is
// waiting; -1: the device is gone or failed (errno's text in error).
long HidRawRead(int fd, uint8_t* buffer, size_t size, std::string* error);

void HidRawClose(int fd);

// The transport name of a bus type ("USB", "Bluetooth", ...).
const char* HidRawBusName(int bus);

// Tells when raw HID nodes are created or removed. Cheap to ask every
// frame: one non-blocking read of a kernel notification descriptor.
class HidRawWatch {
public:
    HidRawWatch();
    ~HidRawWatch();
    HidRawWatch(const HidRawWatch&) = delete;
    HidRawWatch& operator=(const HidRawWatch&) = delete;
    // True once a raw HID node came, went or had its permissions changed
    // since the last call.
    bool Changed();

private:
    int fd_ = -1;
};
