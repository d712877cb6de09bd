// Builds SAS adapter images: first- and second-generation firmware images
// (an MPI firmware header with its signatures, version text and version word,
// an extended-image chain with an NVDATA image carrying the configuration
// directory and product-id block) and adapter BIOS images ("@(#)" tag and
// version text). The firmware's word sum is balanced to 0 unless a test
// spoils it; each part can be left out or spoiled to exercise one check.
#ifndef SIM_IMAGES_ADAPTER_IMAGE_BUILDER_H
#define SIM_IMAGES_ADAPTER_IMAGE_BUILDER_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace image_builders {

class AdapterFirmwareBuilder {
public:
    // The 11-byte version text at offset 74 (first generation).
    AdapterFirmwareBuilder& versionText(const std::string& text);
    // The version word at offset 28, given from its most significant byte
    // (second generation: 7, 15, 0, 0 reads "07.15.00.00").
    AdapterFirmwareBuilder& versionWord(uint8_t b31, uint8_t b30, uint8_t b29, uint8_t b28);
    AdapterFirmwareBuilder& productId(const std::string& text);  // 16 bytes, blank padded
    AdapterFirmwareBuilder& vendorId(const std::string& text);   // 8 bytes, blank padded
    AdapterFirmwareBuilder& nvdataVersion(uint16_t version);
    AdapterFirmwareBuilder& noSignatures();
    AdapterFirmwareBuilder& noExtendedImages();
    // An extended image of another type ahead of the NVDATA image.
    AdapterFirmwareBuilder& otherImageFirst();
    // The NVDATA image is there but carries another image type.
    AdapterFirmwareBuilder& noNvdataImage();
    AdapterFirmwareBuilder& directorySignature(uint32_t signature);
    AdapterFirmwareBuilder& productSignature(uint32_t signature);
    // Total size (default 0x400); not a multiple of 4 spoils the word sum.
    AdapterFirmwareBuilder& size(long bytes);
    AdapterFirmwareBuilder& badChecksum();
    // Raw bytes over the built image at `offset` (before the sum is balanced).
    AdapterFirmwareBuilder& patch(long offset, const std::string& bytes);
    AdapterFirmwareBuilder& patch32(long offset, uint32_t value);

    std::vector<uint8_t> build() const;
    std::string text() const;

    static const long FIRST_EXTENDED = 0x100;
    static const long NVDATA_WITH_OTHER_FIRST = 0x180;

private:
    std::string m_versionText = "00.10.51.00";
    uint8_t m_versionWord[4] = {7, 15, 0, 0};
    std::string m_productId = "SAS7IRA";
    std::string m_vendorId = "VENDOR";
    uint16_t m_nvdataVersion = 0x2A;
    bool m_signatures = true;
    bool m_extended = true;
    bool m_otherFirst = false;
    bool m_nvdataType = true;
    uint32_t m_dirSignature = 0x4E69636B;
    uint32_t m_prodSignature = 0x4672617A;
    long m_size = 0x400;
    bool m_badChecksum = false;
    std::vector<std::pair<long, std::string>> m_patches;
};

class AdapterBiosBuilder {
public:
    // The text placed 12 bytes behind the tag (default "6.12.00.00 "):
    // the version runs up to its first blank.
    AdapterBiosBuilder& afterTag(const std::string& bytes);
    AdapterBiosBuilder& noTag();
    // Where the tag starts (default 0x40); "@" bytes ahead of it are noise.
    AdapterBiosBuilder& tagAt(long offset);
    AdapterBiosBuilder& size(long bytes);  // default 0x200
    std::string text() const;

private:
    std::string m_afterTag = "6.12.00.00 ";
    bool m_tag = true;
    long m_tagAt = 0x40;
    long m_size = 0x200;
};

}  // namespace image_builders

#endif
