// Raw HID over Linux hidraw: nodes listed from /sys/class/hidraw, identity
// and report descriptor from the hidraw ioctls, the USB strings from the
// USB device's sysfs folder above the node, reports by read(2) (one report
// per read), and an inotify watch on /dev for hidraw nodes. The watch also
// takes attribute changes: a new node may be opened only once its
// permissions are set, a moment after it appears.
#include "platform/hid/hidraw.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

constexpr const char* kClassDir = "/sys/class/hidraw";

// The node number of "hidrawN", or -1.
long NodeNumber(const char* name)
{
    if (std::strncmp(name, "hidraw", 6) != 0 || !name[6])
        return -1;
    char* end = nullptr;
    long n = std::strtol(name + 6, &end, 10);
    return *end == '\0' && n >= 0 ? n : -1;
}

// The first line of a small sysfs file, or "" when it cannot be read.
std::string ReadLine(const std::string& path)
{
    FILE* fp = std::fopen(path.c_str(), "r");
    if (!fp)
        return {};
    char line[256] = {};
    if (!std::fgets(line, sizeof line, fp))
        line[0] = '\0';
    std::fclose(fp);
    line[std::strcspn(line, "\r\n")] = '\0';
    return line;
}

// The USB device folder holds "idVendor"; it sits a few levels above the
// node's "device" link. Fills the strings and the version found there.
void ReadUsbStrings(long node, HidRawDevice* d)
{
    std::string link = std::string(kClassDir) + "/hidraw" + std::to_string(node) + "/device";
    char* real = realpath(link.c_str(), nullptr);
    if (!real)
        return;
    std::string dir = real;
    std::free(real);
    for (int up = 0; up < 4 && dir.size() > 1; ++up) {
        if (!ReadLine(dir + "/idVendor").empty()) {
            d->manufacturer = ReadLine(dir + "/manufacturer");
            d->productName = ReadLine(dir + "/product");
            if (d->serial.empty())
                d->serial = ReadLine(dir + "/serial");
            d->version = std::strtol(ReadLine(dir + "/bcdDevice").c_str(), nullptr, 16);
            return;
        }
        dir.erase(dir.find_last_of('/'));
    }
}

// A string ioctl into a buffer of 256, terminated whatever the driver wrote.
std::string StringIoctl(int fd, unsigned long request)
{
    char text[256] = {};
    if (ioctl(fd, request, text) < 0)
        return {};
    text[sizeof text - 1] = '\0';
    return text;
}

bool QueryDevice(HidRawDevice* d)
{
    hidraw_devinfo info{};
    if (ioctl(d->fd, HIDIOCGRAWINFO, &info) < 0)
        return false;
    d->bus = static_cast<int>(info.bustype);
    d->vendor = static_cast<uint16_t>(info.vendor);
    d->product = static_cast<uint16_t>(info.product);
    d->name = StringIoctl(d->fd, HIDIOCGRAWNAME(256));
    d->phys = StringIoctl(d->fd, HIDIOCGRAWPHYS(256));
    d->serial = StringIoctl(d->fd, HIDIOCGRAWUNIQ(256));
    int size = 0;
    if (ioctl(d->fd, HIDIOCGRDESCSIZE, &size) < 0)
        return false;
    if (size < 0 || static_cast<size_t>(size) > kHidRawMaxDescriptor) {
        errno = EMSGSIZE;
        return false;
    }
    auto* desc = new hidraw_report_descriptor{};
    desc->size = static_cast<uint32_t>(size);
    bool ok = ioctl(d->fd, HIDIOCGRDESC, desc) >= 0;
    if (ok)
        d->descriptor.assign(desc->value, desc->value + size);
    delete desc;
    return ok;
}

HidRawDevice OpenNode(long node)
{
    HidRawDevice d;
    d.path = "/dev/hidraw" + std::to_string(node);
    d.location = node;
    d.fd = open(d.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (d.fd < 0) {
        d.openError = errno;
        return d;
    }
    if (!QueryDevice(&d)) {
        d.openError = errno ? errno : EIO;
        close(d.fd);
        d.fd = -1;
        return d;
    }
    ReadUsbStrings(node, &d);
    return d;
}

}  // namespace

bool HidRawEnumerate(std::vector<HidRawDevice>* out, std::string* error)
{
    out->clear();
    DIR* dir = opendir(kClassDir);
    if (!dir) {
        if (errno == ENOENT)
            return true;
        if (error)
            *error = std::strerror(errno);
        return false;
    }
    std::vector<long> nodes;
    while (dirent* entry = readdir(dir)) {
        long n = NodeNumber(entry->d_name);
        if (n >= 0)
            nodes.push_back(n);
    }
    closedir(dir);
    std::sort(nodes.begin(), nodes.end());
    for (long n : nodes)
        out->push_back(OpenNode(n));
    return true;
}

long HidRawRead(int fd, uint8_t* buffer, size_t size, std::string* error)
{
    for (;;) {
        ssize_t n = read(fd, buffer, size);
        if (n > 0)
            return static_cast<long>(n);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return 0;
        if (error)
            *error = n == 0 ? "end of file" : std::strerror(errno);
        return -1;
    }
}

void HidRawClose(int fd)
{
    if (fd >= 0)
        close(fd);
}

const char* HidRawBusName(int bus)
{
    switch (bus) {
    case kHidRawBusUSB: return "USB";
    case kHidRawBusBluetooth: return "Bluetooth";
    case 0x01: return "PCI";
    case 0x06: return "Virtual";
    case 0x18: return "I2C";
    default: return "Unknown";
    }
}

HidRawWatch::HidRawWatch()
{
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0 && inotify_add_watch(fd_, "/dev", IN_CREATE | IN_DELETE | IN_ATTRIB) < 0) {
        close(fd_);
        fd_ = -1;
    }
}

HidRawWatch::~HidRawWatch() { HidRawClose(fd_); }

bool HidRawWatch::Changed()
{
    if (fd_ < 0)
        return false;
    alignas(inotify_event) char buffer[4096];
    bool changed = false;
    for (;;) {
        ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n <= 0)
            return changed;
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            if (e->len > 0 && std::strncmp(e->name, "hidraw", 6) == 0)
                changed = true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    }
}
