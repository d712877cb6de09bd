// The search for a structure's four-byte anchor in a block of BIOS memory
// read at once, shared by the entry-point search and the "_UP_" search.
#pragma once

#include <cstddef>
#include <cstdint>

namespace smbios {

// The first offset from `from` to `last` that is a multiple of `step` and
// at which the four bytes of `anchor` begin; last + 1 when there is none.
// The block holds at least last + 4 bytes. Only the places where the
// anchor's first byte lies are looked at.
std::size_t findAnchor(const uint8_t* block, std::size_t from, std::size_t last, const char* anchor,
                       std::size_t step);

}  // namespace smbios
