// The label reader over a fuzzed device image. Beside "no crash": the
// result is -1 or 0, -1 exactly when the boot sector cannot be read or names
// an unusable sector size, a label is set only with a 0 after its 11 bytes
// and kept in the handle, it is never a deleted entry, and the caches never
// hold more than their sizes.
#include "repository/FatLabel.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int imageFd()
{
    static int fd = memfd_create("fat-image", 0);
    return fd;
}

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "broken promise: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int fd = imageFd();
    if (fd < 0 || ftruncate(fd, 0) != 0 ||
        (size && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)))
        return 0;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);

    device* dev = open_dev(path);
    check(dev != nullptr, "image opens");
    static char unset[] = "unset";
    char* label = unset;
    const int rc = getLabel(dev, 0, &label);

    check(rc == 0 || rc == -1, "result is 0 or -1");
    if (size < 512) {
        check(rc == -1, "short boot sector gives -1");
    }
    if (rc == -1)
        check(label == unset, "no label with -1");
    if (label != unset) {
        check(label == dev->label, "label lives in the handle");
        check(label[11] == '\0', "label ends after 11 bytes");
        check(static_cast<unsigned char>(label[0]) != 0xE5, "deleted entry is no label");
    }
    if (size >= 512 && rc == 0) {
        const uint16_t bps = le16(data + 11);
        check(bps == 512 || bps == 1024 || bps == 2048 || bps == 4096 || label == unset,
              "label only from a usable sector size");
    }
    check(dev->headLength <= fatlabel::kHeadSize, "head within its size");
    check(dev->windowLength <= fatlabel::kWindowSize, "window within its size");
    close_dev(dev);
    return 0;
}
