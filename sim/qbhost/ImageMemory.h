// Physical memory read from image files, byte N of a file standing for
// physical address N: a window is read from the file instead of mapped,
// and what lies past the image's end reads as zero. Every window's base is
// recorded.
#ifndef SIM_QBHOST_IMAGEMEMORY_H
#define SIM_QBHOST_IMAGEMEMORY_H

#include "qbsetup/platform/Platform.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qbsim {

class ImageMemory : public qbplatform::PhysicalMemory {
public:
    // The image file at that path.
    std::unique_ptr<qbplatform::MemoryDevice> openDevice(const std::string& path, int& error) override;
    std::uint32_t pageSize() override { return 4096; }

    std::vector<std::uint64_t> mappedBases;
};

}  // namespace qbsim

#endif
