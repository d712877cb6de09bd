/*
 * Assembles a RAID firmware image from independently adjustable parts. The setters record values,
 * and build() settles the file size first, then writes the header, the environment block and
 * finally the patches into a filled buffer. Building leaves the recorded values unchanged.
 */
#include "sim/images/RaidImageBuilder.h"

#include <cstdio>

namespace image_builders {

namespace {
const long HEADER_SIZE = 48, HEADER_NAME = 16, HEADER_ENVIRONMENT = 40;
}

RaidImageBuilder& RaidImageBuilder::headerAt(long position) { m_header = position; return *this; }
RaidImageBuilder& RaidImageBuilder::checkWord(const std::string& word) { m_checkWord = word; return *this; }
RaidImageBuilder& RaidImageBuilder::name(const std::string& name) { m_name = name; return *this; }
RaidImageBuilder& RaidImageBuilder::environmentOffset(uint32_t offset) { m_environmentOffset = offset; return *this; }
// The flag lets an empty text count as a choice: build() then writes no environment block, and
// version and PCI id settings have no effect.
RaidImageBuilder& RaidImageBuilder::environment(const std::string& text)
{
    m_customEnvironment = true;
    m_environment = text;
    return *this;
}
RaidImageBuilder& RaidImageBuilder::version(const std::string& text) { m_version = text; return *this; }
RaidImageBuilder& RaidImageBuilder::pciIds(const std::string& text) { m_pciIds = text; return *this; }
RaidImageBuilder& RaidImageBuilder::noVersionTag() { m_versionTag = false; return *this; }
RaidImageBuilder& RaidImageBuilder::noPciIdTag() { m_pciIdTag = false; return *this; }
RaidImageBuilder& RaidImageBuilder::size(long bytes) { m_size = bytes; return *this; }
RaidImageBuilder& RaidImageBuilder::fill(uint8_t byte) { m_fill = byte; return *this; }
RaidImageBuilder& RaidImageBuilder::patch(long offset, const std::string& bytes)
{
    m_patches.emplace_back(offset, bytes);
    return *this;
}

std::string RaidImageBuilder::environmentText() const
{
    if (m_customEnvironment)
        return m_environment;
    std::string text;
    // The terminator is appended as a counted string, because adding the literal "\0" would append
    // nothing.
    if (m_versionTag)
        text += "PACKAGE=" + m_version + std::string(1, '\0');
    if (m_pciIdTag)
        text += "Flashable=" + m_pciIds + std::string(1, '\0');
    return text;
}

std::vector<uint8_t> RaidImageBuilder::build() const
{
    const std::string env = environmentText();
    long size = m_size;
    const bool header = !m_checkWord.empty();
    // Summed in long long, since a 32-bit long could overflow with a large offset.
    const long long envStart = static_cast<long long>(m_header) + m_environmentOffset;
    if (header && m_header + HEADER_SIZE > size)
        size = m_header + HEADER_SIZE;
    // The default block is 49 bytes at 0x100 and ends at 0x131, inside the default 0x400; with
    // size(0x100) the file would grow to 0x131.
    if (header && !env.empty() && envStart + static_cast<long long>(env.size()) > size)
        size = static_cast<long>(envStart + static_cast<long long>(env.size()));
    std::vector<uint8_t> image(static_cast<size_t>(size), m_fill);
    // Bytes falling before the start or past the end are dropped, so a patch never changes the
    // file size.
    auto put = [&image](long at, const std::string& bytes) {
        for (size_t i = 0; i < bytes.size() && at + static_cast<long>(i) < static_cast<long>(image.size()); ++i)
            if (at + static_cast<long>(i) >= 0)
                image[static_cast<size_t>(at) + i] = static_cast<uint8_t>(bytes[i]);
    };
    if (header) {
        // Clears the fill byte from the header before its fields go in.
        put(m_header, std::string(HEADER_SIZE, '\0'));
        put(m_header, m_checkWord.substr(0, 4));
        put(m_header + HEADER_NAME, m_name.substr(0, 4));
        std::string offset;
        // Stored low byte first: 0x100 becomes 00 01 00 00.
        for (int i = 0; i < 4; ++i)
            offset += static_cast<char>(m_environmentOffset >> (8 * i) & 0xFF);
        put(m_header + HEADER_ENVIRONMENT, offset);
        if (!env.empty())
            put(static_cast<long>(envStart), env);
    }
    // Patches come last to override everything above; where they overlap, the later one wins.
    for (const auto& p : m_patches)
        put(p.first, p.second);
    return image;
}

std::string RaidImageBuilder::text() const
{
    std::vector<uint8_t> image = build();
    return std::string(image.begin(), image.end());
}

std::string simDigestOf(const std::vector<uint8_t>& data)
{
    uint32_t hash = 0x811C9DC5u;
    for (uint8_t byte : data) {
        hash ^= byte;
        hash *= 0x01000193u;
    }
    char text[12];
    // Zero padding keeps the digest at eight digits even for small hashes.
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(hash));
    return text;
}

}  // namespace image_builders
