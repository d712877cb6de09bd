// A 1 MiB physical-memory image file made once per fuzzing process. An
// input overwrites only the bytes it places, and whatever the previous input
// placed at the same address beyond them is zeroed again, so the file
// always holds the current input in an otherwise zero image without being
// rewritten whole.
#pragma once

#include "tests/qbsetup/smbios/support/SmbiosImage.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace smbiosfuzz {

class FuzzImage {
public:
    FuzzImage() {
        char pattern[] = "/tmp/smbios-fuzz-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            std::abort();
        dir = pattern;
        file = dir + "/memory.img";
        fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || ftruncate(fd, smbiostest::kImageSize) != 0)
            std::abort();
    }
    ~FuzzImage() {
        ::close(fd);
        unlink(file.c_str());
        rmdir(dir.c_str());
    }
    FuzzImage(const FuzzImage&) = delete;
    FuzzImage& operator=(const FuzzImage&) = delete;

    const std::string& path() const { return file; }

    void place(uint32_t address, const uint8_t* bytes, size_t size) {
        size_t& before = placed[address];
        if (size > 0 && pwrite(fd, bytes, size, address) != static_cast<ssize_t>(size))
            std::abort();
        if (before > size) {
            const std::vector<uint8_t> zeros(before - size, 0);
            if (pwrite(fd, zeros.data(), zeros.size(), address + size) != static_cast<ssize_t>(zeros.size()))
                std::abort();
        }
        before = size;
    }
    void place(uint32_t address, const std::vector<uint8_t>& bytes) { place(address, bytes.data(), bytes.size()); }

    // A structure table behind a valid entry point at kEntryAt, which the
    // table factory is then given as its offset.
    static constexpr uint32_t kEntryAt = 0xF0000;
    static constexpr uint32_t kTableAt = 0xF0020;
    void placeTable(const uint8_t* table, uint16_t length, uint16_t structureCount) {
        place(kEntryAt, smbiostest::entryPointBytes(smbiostest::EntryPointSettings(), kTableAt, length, structureCount));
        place(kTableAt, table, length);
    }

private:
    std::string dir;
    std::string file;
    int fd = -1;
    std::map<uint32_t, size_t> placed;
};

}  // namespace smbiosfuzz
