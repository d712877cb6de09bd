// One queued entry of the copy and change-log operations, the record the
// manifest writers, the transfer and the verification share.
#ifndef REPOSITORY_CFG_ENTRY_H
#define REPOSITORY_CFG_ENTRY_H

#include "repository/TelmoConstants.h"

#include <cstdint>
#include <string>

// Bits 0-5 of the transfer status: the state of a file carried in chunks.
enum : uint16_t {
    XFER_STATE_MASK = 0x003F,
    XFER_DONE = 1,
    XFER_PARTIAL = 2,
    XFER_CHUNK_SHIFT = 6
};

struct cfgEntry {
    uint32_t order = 0;
    exmlMode mode = static_cast<exmlMode>(0);
    uint32_t hashAlgorithm = 0; // 0 SHA-1, 1 MD5
    uint32_t reserved1 = 0;
    uint32_t fileMode = 0;      // st_mode of the source for host-file modes
    uint32_t size = 0;          // source size in bytes for host-file modes
    uint32_t reserved2 = 0;
    int32_t bytesTransferred = 0;
    uint16_t partIndex = 0;
    uint16_t transferStatus = 0; // bits 0-5 state, 6-15 chunks written
    std::string source;
    std::string destination;
    std::string hash;

    uint16_t xferState() const { return transferStatus & XFER_STATE_MASK; }
    uint16_t chunkNumber() const { return static_cast<uint16_t>(transferStatus >> XFER_CHUNK_SHIFT); }
};

constexpr uint32_t HASH_SHA1 = 0;
constexpr uint32_t HASH_MD5 = 1;

#endif
