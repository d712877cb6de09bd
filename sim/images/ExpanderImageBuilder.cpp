/*
 * Supplies two patterned images and their file names for one expander kind. The kind chosen in the
 * constructor indexes both name tables; the size setters regenerate an image with its own seed, so
 * the two contents stay different.
 */
#include "sim/images/ExpanderImageBuilder.h"


namespace image_builders {
namespace {

const char* const FIRMWARE_NAMES[] = {"sasxfwz.fw", "w546_", "u346_", "u746_"};
const char* const MANUFACTURING_NAMES[] = {"mfgpages.bin", "w546_", "u346_", "u746_"};

std::vector<uint8_t> pattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 8) + seed);
    return bytes;
}

}  // namespace

// A kind outside 0 to 3 becomes 3, which keeps the table lookups in range.
ExpanderImageBuilder::ExpanderImageBuilder(int kind, const std::string& tag)
    : m_kind(kind < 0 || kind > 3 ? 3 : kind), m_tag(tag), m_firmware(pattern(1000, 0x11)),
      m_manufacturing(pattern(300, 0x5C))
{
}

ExpanderImageBuilder& ExpanderImageBuilder::firmwareSize(size_t size)
{
    m_firmware = pattern(size, 0x11);
    return *this;
}

ExpanderImageBuilder& ExpanderImageBuilder::manufacturingSize(size_t size)
{
    m_manufacturing = pattern(size, 0x5C);
    return *this;
}

std::string ExpanderImageBuilder::firmwareName() const
{
    // Kind 0 has a fixed name and ignores the tag; kind 3 with "a03" gives "u746_a03.fw".
    return m_kind == 0 ? FIRMWARE_NAMES[0] : FIRMWARE_NAMES[m_kind] + m_tag + ".fw";
}

std::string ExpanderImageBuilder::manufacturingName() const
{
    return m_kind == 0 ? MANUFACTURING_NAMES[0] : MANUFACTURING_NAMES[m_kind] + m_tag + ".bin";
}

}  // namespace image_builders
