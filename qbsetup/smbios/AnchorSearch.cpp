/*
 * Looks for a four-byte signature at aligned offsets, letting memchr skip to the next place where
 * its first byte occurs.
 */
#include "qbsetup/smbios/AnchorSearch.h"

#include <cstring>

namespace smbios {

std::size_t findAnchor(const uint8_t* block, std::size_t from, std::size_t last, const char* anchor,
                       std::size_t step) {
    std::size_t at = (from + step - 1) / step * step;
    while (at <= last) {
        const void* hit = std::memchr(block + at, anchor[0], last - at + 1);
        if (hit == nullptr)
            break;
        at = static_cast<std::size_t>(static_cast<const uint8_t*>(hit) - block);
        if (at % step == 0 && std::memcmp(block + at, anchor, 4) == 0)
            return at;
        // With step 16, a hit at 20 resumes the search at 32.
        at = (at / step + 1) * step;
    }
    return last + 1;
}

}  // namespace smbios
