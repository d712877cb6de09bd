// The partition catalogue: one row per catalogue index, row 0 the drop box,
// row 22 the firmware-images partition.
#ifndef REPOSITORY_CATALOGUE_H
#define REPOSITORY_CATALOGUE_H

#include "repository/TelmoConstants.h"

#include <cstdint>
#include <string>

struct spartInfo {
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
    uint16_t spare = 0;
};
using TelmoPartition = spartInfo;

extern spartInfo telmoPartInfo[maxPartitions];
// Declared with the catalogue; nothing fills or reads it.
extern spartInfo telmoDynPartInfo[maxPartitions];

// The drop box's row; its label is dynDriveName (CopyQueue.h).
constexpr uint16_t dynPartSlot = 0;

// The attach mask of a partition slot (0 to 7).
inline uint16_t slotMask(unsigned slot) { return static_cast<uint16_t>(0x0100u << slot); }
constexpr uint16_t allSlotsMask = 0xFF00;

// Partition attributes of a creation request.
constexpr uint8_t FLOPPY = 0x00;
constexpr uint8_t RESERVED = 0x20;
constexpr uint8_t READONLY = 0x00;
constexpr uint8_t READWRITE = 0x08;

// Back to the rows as the program starts: nothing reported, nothing
// attached, nothing measured. For tests that run several clients in one
// process.
void resetTelmoCatalogue();

// The figures of a partition measurement (LxGetVolNameInfo).
extern uint32_t lpTotalNumberOfBytes;
extern uint32_t lpTotalNumberOfFreeBytes;
extern uint32_t lpUsedBytes;

#endif
