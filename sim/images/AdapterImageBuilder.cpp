/*
 * Composes binary adapter images in memory from settings that each have a usable default. The
 * firmware setters only record values; build() lays them out in a fixed order: header fields,
 * extended images, patches and last the balancing word, which must see the final bytes. text()
 * returns the same bytes as a string. The BIOS builder works the same way on a simpler image, a
 * filler with one tagged version text. Writes past the end of a small image are dropped byte by
 * byte, so short images can be built as well.
 */
#include "sim/images/AdapterImageBuilder.h"

#include <algorithm>
#include <cstring>

namespace image_builders {
namespace {

// Stores the value least significant byte first: 0x5AEAA55A at offset 4 gives the bytes 5A A5 EA
// 5A at 4 to 7. Bytes outside the image are skipped one by one, so a word across the end is cut.
void put32(std::vector<uint8_t>& image, long offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        if (offset + i >= 0 && offset + i < static_cast<long>(image.size()))
            image[static_cast<size_t>(offset + i)] = static_cast<uint8_t>(value >> (8 * i));
}

// Fills exactly `field` bytes: longer text is cut and shorter text padded, so "SAS7IRA" in 16
// bytes is followed by nine blanks. Only the upper end is checked, so the offset must not be
// negative.
void putText(std::vector<uint8_t>& image, long offset, const std::string& text, size_t field, char pad)
{
    for (size_t i = 0; i < field; ++i)
        if (offset + static_cast<long>(i) < static_cast<long>(image.size()))
            image[static_cast<size_t>(offset) + i] = static_cast<uint8_t>(i < text.size() ? text[i] : pad);
}

// Distance from the start of an extended image to the data behind its header.
const long EXT_SIZE = 24;

}  // namespace

// Like the other setters, it returns the builder so that calls can be chained; nothing is written
// before build().
AdapterFirmwareBuilder& AdapterFirmwareBuilder::versionText(const std::string& text) { m_versionText = text; return *this; }
AdapterFirmwareBuilder& AdapterFirmwareBuilder::versionWord(uint8_t b31, uint8_t b30, uint8_t b29, uint8_t b28)
{
    m_versionWord[0] = b31;
    m_versionWord[1] = b30;
    m_versionWord[2] = b29;
    m_versionWord[3] = b28;
    return *this;
}
AdapterFirmwareBuilder& AdapterFirmwareBuilder::productId(const std::string& text) { m_productId = text; return *this; }
AdapterFirmwareBuilder& AdapterFirmwareBuilder::vendorId(const std::string& text) { m_vendorId = text; return *this; }
AdapterFirmwareBuilder& AdapterFirmwareBuilder::nvdataVersion(uint16_t v) { m_nvdataVersion = v; return *this; }
AdapterFirmwareBuilder& AdapterFirmwareBuilder::noSignatures() { m_signatures = false; return *this; }
AdapterFirmwareBuilder& AdapterFirmwareBuilder::noExtendedImages() { m_extended = false; return *this; }
AdapterFirmwareBuilder& AdapterFirmwareBuilder::otherImageFirst() { m_otherFirst = true; return *this; }
AdapterFirmwareBuilder& AdapterFirmwareBuilder::noNvdataImage() { m_nvdataType = false; return *this; }
AdapterFirmwareBuilder& AdapterFirmwareBuilder::directorySignature(uint32_t s) { m_dirSignature = s; return *this; }
AdapterFirmwareBuilder& AdapterFirmwareBuilder::productSignature(uint32_t s) { m_prodSignature = s; return *this; }
AdapterFirmwareBuilder& AdapterFirmwareBuilder::size(long bytes) { m_size = bytes; return *this; }
AdapterFirmwareBuilder& AdapterFirmwareBuilder::badChecksum() { m_badChecksum = true; return *this; }
// Patches are kept in call order, so where two overlap the later one wins.
AdapterFirmwareBuilder& AdapterFirmwareBuilder::patch(long offset, const std::string& bytes)
{
    m_patches.emplace_back(offset, bytes);
    return *this;
}
// Uses the same byte order as put32(), so a patched word reads like a built one.
AdapterFirmwareBuilder& AdapterFirmwareBuilder::patch32(long offset, uint32_t value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
    return patch(offset, bytes);
}

std::vector<uint8_t> AdapterFirmwareBuilder::build() const
{
    // A negative size becomes an empty image instead of a huge unsigned one.
    std::vector<uint8_t> image(static_cast<size_t>(std::max<long>(m_size, 0)), 0);
    if (m_signatures) {
        put32(image, 4, 0x5AEAA55A);
        put32(image, 8, 0xA55AEAA5);
        put32(image, 12, 0x5AA55AEA);
    }
    // The first byte given goes to offset 31 and the last to 28: the default 7, 15, 0, 0 is stored
    // as 00 00 0F 07, the word 0x070F0000 when read least significant byte first.
    for (int i = 0; i < 4; ++i)
        if (31 - i < static_cast<int>(image.size()))
            image[static_cast<size_t>(31 - i)] = m_versionWord[i];
    // The default text is exactly 11 characters long and fills the field, so no zero byte within
    // it ends the text.
    putText(image, 74, m_versionText, 11, '\0');

    if (m_extended) {
        long nvdata = FIRST_EXTENDED;
        // The word at offset 48 leads to the first extended image, and each image's word at +12 to
        // the next. With another image first, the chain runs 48 to 0x100, then 0x10C to 0x180.
        put32(image, 48, static_cast<uint32_t>(FIRST_EXTENDED));
        if (m_otherFirst) {
            if (FIRST_EXTENDED < static_cast<long>(image.size()))
                image[FIRST_EXTENDED] = 1;
            put32(image, FIRST_EXTENDED + 12, static_cast<uint32_t>(NVDATA_WITH_OTHER_FIRST));
            nvdata = NVDATA_WITH_OTHER_FIRST;
        }
        if (nvdata < static_cast<long>(image.size()))
            image[static_cast<size_t>(nvdata)] = m_nvdataType ? 3 : 2;
        // With the NVDATA image at 0x100 the directory starts at 0x118 and the product block at
        // 0x118 + 36 = 0x13C, with the vendor text at 0x140 and the product text at 0x148.
        const long dir = nvdata + EXT_SIZE;
        put32(image, dir, m_dirSignature);
        if (dir + 9 < static_cast<long>(image.size())) {
            image[static_cast<size_t>(dir + 8)] = static_cast<uint8_t>(m_nvdataVersion);
            image[static_cast<size_t>(dir + 9)] = static_cast<uint8_t>(m_nvdataVersion >> 8);
        }
        const long prod = dir + 36;
        put32(image, prod, m_prodSignature);
        putText(image, prod + 4, m_vendorId, 8, ' ');
        putText(image, prod + 12, m_productId, 16, ' ');
    }
    // Patches go over the finished fields but before the sum, so a patched image still balances.
    // Where the sum is balanced, a patch on bytes 24 to 27 is overwritten below.
    for (const auto& p : m_patches)
        for (size_t i = 0; i < p.second.size(); ++i)
            if (p.first + static_cast<long>(i) < static_cast<long>(image.size()))
                image[static_cast<size_t>(p.first) + i] = static_cast<uint8_t>(p.second[i]);

    // Balance the word sum with the header's reserved word at offset 24.
    if (image.size() >= 28 && image.size() % 4 == 0) {
        // The word must be zero while adding up, or its old value would count in the sum.
        put32(image, 24, 0);
        uint32_t sum = 0;
        for (size_t at = 0; at < image.size(); at += 4)
            sum += static_cast<uint32_t>(image[at]) | static_cast<uint32_t>(image[at + 1]) << 8 |
                   static_cast<uint32_t>(image[at + 2]) << 16 | static_cast<uint32_t>(image[at + 3]) << 24;
        // Unsigned arithmetic wraps: a sum of 5 stores 0xFFFFFFFB and the total comes to 0. A bad
        // checksum stores one more, so the total is 1.
        put32(image, 24, (0u - sum) + (m_badChecksum ? 1u : 0u));
    }
    return image;
}

std::string AdapterFirmwareBuilder::text() const
{
    std::vector<uint8_t> image = build();
    return std::string(image.begin(), image.end());
}

AdapterBiosBuilder& AdapterBiosBuilder::afterTag(const std::string& bytes) { m_afterTag = bytes; return *this; }
AdapterBiosBuilder& AdapterBiosBuilder::noTag() { m_tag = false; return *this; }
AdapterBiosBuilder& AdapterBiosBuilder::tagAt(long offset) { m_tagAt = offset; return *this; }
AdapterBiosBuilder& AdapterBiosBuilder::size(long bytes) { m_size = bytes; return *this; }

std::string AdapterBiosBuilder::text() const
{
    std::string image(static_cast<size_t>(std::max<long>(m_size, 0)), 'x');
    // Lone "@" bytes that are no tag.
    if (image.size() > 20) {
        // The first "@" stands alone and the second is followed by "(", so a search has to compare
        // more than the tag's first two characters.
        image[4] = '@';
        image[10] = '@';
        image[11] = '(';
    }
    if (m_tag) {
        // Four tag characters and eight fillers put the version text 12 bytes behind the tag's
        // start, at 0x4C by default. What does not fit into the image is cut off.
        const std::string tag = "@(#)" + std::string(8, 'B') + m_afterTag;
        for (size_t i = 0; i < tag.size(); ++i)
            if (static_cast<size_t>(m_tagAt) + i < image.size())
                image[static_cast<size_t>(m_tagAt) + i] = tag[i];
    }
    return image;
}

}  // namespace image_builders
