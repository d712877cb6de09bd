// The partition catalogue: one row per catalogue index, row 0 the drop box,
// row 22 the firmware-images partition.
#ifndef REPOSITORY_CATALOGUE_H
#define REPOSITORY_CATALOGUE_H

#include "TelmoConstants.h"

#include <cstdint>
#include <string>

struct TelmoPartition {
    uint16_t index = 0;
    std::string name;
    uint32_t count = 1;
    uint16_t sizeMB = 0;
    std::string volumeLabel;
    uint32_t typeCode = 0;
    uint8_t groupFlag = 0;
    std::string generation;
    std::string mountPoint; // "/tmp/<label>/" while attached
    uint16_t attachMask = 0; // 0x0100 << slot, 0 until reported
    uint8_t present = 0;     // reported by the controller in this run
    uint32_t sizeBytes = 0;
    uint32_t usedBytes = 0;
    uint32_t freeBytes = 0;
};

extern TelmoPartition telmoPartInfo[maxPartitions];

// The attach mask of a partition slot (0 to 7).
inline uint16_t slotMask(unsigned slot) { return static_cast<uint16_t>(0x0100u << slot); }
constexpr uint16_t allSlotsMask = 0xFF00;

// Back to the rows as the program starts: nothing reported, nothing
// attached. For tests that run several clients in one process.
void resetTelmoCatalogue();

#endif
