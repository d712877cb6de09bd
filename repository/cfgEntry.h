// One queued entry of the copy and change-log operations.
#ifndef REPOSITORY_CFG_ENTRY_H
#define REPOSITORY_CFG_ENTRY_H

#include "RepositoryClient.h"

#include <cstdint>
#include <string>

struct cfgEntry {
    int32_t order = 0;
    exmlMode mode = filecopy;
    std::string hashAlgorithm;
    int32_t fileStatus = 0;
    uint32_t size = 0;
    std::string source;
    std::string destination;
    std::string hash;
};

#endif
