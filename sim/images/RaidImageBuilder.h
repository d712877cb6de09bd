// Builds RAID controller firmware images ("FW*.rom"): a flash header at a
// chosen position with its check word, name and environment offset, and an
// environment block carrying the package version and PCI id tags. Each part
// can be left out or spoiled to exercise one check of the image parse.
#ifndef SIM_IMAGES_RAID_IMAGE_BUILDER_H
#define SIM_IMAGES_RAID_IMAGE_BUILDER_H

#include <cstdint>
#include <string>
#include <vector>

namespace image_builders {

class RaidImageBuilder {
public:
    static const long PAGE = 0x20000;

    // Position of the flash header from the start of the file (default 0).
    RaidImageBuilder& headerAt(long position);
    // Check word bytes in file order (default "DOB2"); empty writes no header.
    RaidImageBuilder& checkWord(const std::string& word);
    // The header's 4-byte name (default "APP ").
    RaidImageBuilder& name(const std::string& name);
    // environmentOffset as stored in the header (default 0x100).
    RaidImageBuilder& environmentOffset(uint32_t offset);
    // Environment text placed at header + environmentOffset (default
    // "PACKAGE=<version>\0Flashable=<ids>\0").
    RaidImageBuilder& environment(const std::string& text);
    RaidImageBuilder& version(const std::string& text);
    RaidImageBuilder& pciIds(const std::string& text);
    RaidImageBuilder& noVersionTag();
    RaidImageBuilder& noPciIdTag();
    // Total file size; grown when the parts need more (default 0x400).
    RaidImageBuilder& size(long bytes);
    // A byte that tells otherwise equal images apart.
    RaidImageBuilder& fill(uint8_t byte);
    // Raw bytes written over the built image at `offset` (never beyond it).
    RaidImageBuilder& patch(long offset, const std::string& bytes);

    std::vector<uint8_t> build() const;
    std::string text() const;

private:
    std::string environmentText() const;

    long m_header = 0;
    std::string m_checkWord = "DOB2";
    std::string m_name = "APP ";
    uint32_t m_environmentOffset = 0x100;
    bool m_customEnvironment = false;
    std::string m_environment;
    std::string m_version = "12.10.2-04";
    std::string m_pciIds = "1000:0060:1028:1F0A";
    bool m_versionTag = true;
    bool m_pciIdTag = true;
    long m_size = 0x400;
    uint8_t m_fill = 0;
    std::vector<std::pair<long, std::string>> m_patches;
};

// The digest the stand-in library journals for data it was handed (FNV-1a,
// 32 bits, eight lower-case hexadecimal digits).
std::string simDigestOf(const std::vector<uint8_t>& data);

}  // namespace image_builders

#endif
