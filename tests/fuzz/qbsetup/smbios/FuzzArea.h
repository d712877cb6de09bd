// How a fuzz input stands for the BIOS area: its bytes from 0xE0000 on in
// a 1 MiB image, the rest zero.
#pragma once

#include <cstdint>

namespace smbiosfuzz {
constexpr uint32_t kAreaStart = 0xE0000;
constexpr uint32_t kAreaSize = 0x20000;
}  // namespace smbiosfuzz
