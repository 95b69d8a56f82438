// A device source of made-up HID devices: each is a report descriptor and
// a socket pair that delivers its input reports one message at a time, as
// a raw HID node does, so the device layer and the controller driver run
// without hardware.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "nq/input/hiddevice.h"

class FakeHIDSource : public HIDDeviceSource {
public:
    struct Device {
        HidRawDevice info;  // fd: the reading end the layer gets a copy of
        int writeFd = -1;
        bool present = true;
    };

    FakeHIDSource() { SetHIDDeviceSource(this); }
    ~FakeHIDSource() override
    {
        HIDReleaseDeviceList();
        SetHIDDeviceSource(nullptr);
        for (Device& d : devices)
            Close(d);
    }
    FakeHIDSource(const FakeHIDSource&) = delete;
    FakeHIDSource& operator=(const FakeHIDSource&) = delete;

    // Adds a device; returns its index.
    int Add(const std::vector<uint8_t>& descriptor, const std::string& name, long vendor = 0x1234,
            long product = 0x5678)
    {
        Device d;
        int pair[2] = {-1, -1};
        socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair);
        fcntl(pair[0], F_SETFL, fcntl(pair[0], F_GETFL) | O_NONBLOCK);
        d.info.fd = pair[0];
        d.writeFd = pair[1];
        d.info.path = std::string("/dev/hidraw").append(std::to_string(devices.size()));
        d.info.bus = kHidRawBusUSB;
        d.info.vendor = vendor;
        d.info.product = product;
        d.info.name = name;
        d.info.manufacturer = "Maker";
        d.info.serial = std::string("S").append(std::to_string(devices.size()));
        d.info.location = static_cast<long>(devices.size());
        d.info.descriptor = descriptor;
        devices.push_back(d);
        changed = true;
        return static_cast<int>(devices.size()) - 1;
    }

    // A device that cannot be opened.
    void AddUnopenable(int error)
    {
        Device d;
        d.info.path = std::string("/dev/hidraw").append(std::to_string(devices.size()));
        d.info.openError = error;
        d.writeFd = -1;
        devices.push_back(d);
    }

    // Sends one input report; false when it could not be sent.
    bool Send(int device, const std::vector<uint8_t>& report)
    {
        const Device& d = devices[device];
        return d.writeFd >= 0 && write(d.writeFd, report.data(), report.size()) == static_cast<ssize_t>(report.size());
    }

    // Unplugs a device: the layer then reads the end of its stream.
    void Remove(int device)
    {
        Close(devices[device]);
        devices[device].present = false;
        changed = true;
    }

    bool Enumerate(std::vector<HidRawDevice>* out, std::string* error) override
    {
        if (failEnumerate) {
            *error = "no device folder";
            return false;
        }
        out->clear();
        for (const Device& d : devices) {
            if (!d.present)
                continue;
            HidRawDevice copy = d.info;
            copy.fd = d.info.fd >= 0 ? dup(d.info.fd) : -1;
            out->push_back(copy);
        }
        changed = false;
        return true;
    }
    bool Changed() override
    {
        bool was = changed;
        changed = false;
        return was;
    }

    std::vector<Device> devices;
    bool changed = false;
    bool failEnumerate = false;

private:
    static void Close(Device& d)
    {
        if (d.info.fd >= 0)
            close(d.info.fd);
        if (d.writeFd >= 0)
            close(d.writeFd);
        d.info.fd = d.writeFd = -1;
    }
};
