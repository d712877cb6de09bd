#ifndef REPOSITORY_FATLABEL_H
#define REPOSITORY_FATLABEL_H

#include <cstdint>
#include <fcntl.h>
#include <memory>

// Reads the volume label of a FAT12, FAT16 or FAT32 file system straight from
// a raw device, without mounting it. All reads go through two caches of the
// handle: the head (the device's first bytes, grown by re-reading from
// offset 0) and a window onto one stretch anywhere else.
struct device {
    int fd;                       // descriptor of the device node
    unsigned char* head;          // kHeadSize bytes once used
    uint32_t headLength;          // valid head bytes from device offset 0
    unsigned char* window;        // kWindowSize bytes once used
    uint64_t windowOffset;        // device offset of the window's first byte
    uint32_t windowLength;        // valid window bytes
    char label[12];               // the last label found, zero-terminated
};

namespace fatlabel {
const uint32_t kHeadSize = 0x11000;
const uint32_t kWindowSize = 4096;
const unsigned kLabelLength = 11;

// How a device node is opened for reading its label: read-only and
// non-blocking.
const int kOpenFlags = O_RDONLY | O_NONBLOCK | O_LARGEFILE | O_CLOEXEC;
} // namespace fatlabel

// Opens the path read-only and non-blocking; null when it cannot be opened
// or the handle cannot be allocated.
device* open_dev(const char* path);
// A handle on a descriptor its caller opened with fatlabel::kOpenFlags,
// which it takes over; null for -1, or when the handle cannot be allocated
// (the descriptor is closed then).
device* wrap_dev(int fd);

// length bytes of the device from offset, or null when they cannot be read.
// Requests that do not lie within the head are cut to the window's size. The
// bytes stay valid until the next call on the same handle.
unsigned char* get_buffer(device* dev, uint64_t offset, uint32_t length);

// -1 when the boot sector at volumeOffset cannot be read or names an
// unusable sector size, 0 otherwise. When the root directory holds a
// volume-label entry, *label points to its 11 bytes (blank-padded as stored)
// followed by a zero byte, kept in the handle; otherwise *label is left as it
// was.
int getLabel(device* dev, uint64_t volumeOffset, char** label);

// Closes the descriptor and frees the handle with its buffers; null is fine.
void close_dev(device* dev);

struct DeviceCloser {
    void operator()(device* dev) const { close_dev(dev); }
};
// The handle for C++ callers: released however the caller leaves.
using DeviceHandle = std::unique_ptr<device, DeviceCloser>;

inline DeviceHandle openDevice(const char* path) { return DeviceHandle(open_dev(path)); }

#endif
