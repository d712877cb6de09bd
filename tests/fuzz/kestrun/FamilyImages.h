// The fuzz input of the family image targets and the seeds their generator
// writes: a family index, then one length-prefixed file for each image name
// that family loads, then the device answers' script.
//
//   byte 0            family index into familyImageSets()
//   per image name    2-byte little-endian length, then that many bytes
//   rest              script of the scripted StoreLib stand-in
#ifndef KESTRUN_FUZZ_FAMILY_IMAGES_H
#define KESTRUN_FUZZ_FAMILY_IMAGES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzing {

struct FamilyImageSet {
    const char* name;
    int family;                        // family code (the family's descriptor)
    std::vector<const char*> files;    // names that family's patterns take
};

inline const std::vector<FamilyImageSet>& familyImageSets()
{
    static const std::vector<FamilyImageSet> sets = {
        {"raid", -2, {"FWA1.rom"}},
        {"drive", -5, {"A.fwh"}},
        {"sas", -1, {"SASA.FW", "dllsasir.rom"}},
        {"sas2", -8, {"J866I.FW", "mptsas2.rom", "x64sas2.rom"}},
        {"expander", -9, {"u746_a.fw", "u746_a.bin"}},
        {"backplane", -3, {"bpflsh.bin"}},
        {"zt4666", -4, {"ZT4666_A.bin"}},
        {"zt4866", -7, {"ZT4866_A.bin"}},
    };
    return sets;
}

// Splits an input; false when it names no family.
struct FamilyInput {
    const FamilyImageSet* set = nullptr;
    std::vector<std::vector<uint8_t>> files;
    const uint8_t* script = nullptr;
    size_t scriptSize = 0;
};

inline bool splitFamilyInput(const uint8_t* data, size_t size, FamilyInput& input)
{
    if (size < 1 || data[0] >= familyImageSets().size())
        return false;
    input.set = &familyImageSets()[data[0]];
    size_t at = 1;
    for (size_t i = 0; i < input.set->files.size(); ++i) {
        size_t length = at + 2 <= size ? static_cast<size_t>(data[at] | data[at + 1] << 8) : 0;
        at = at + 2 <= size ? at + 2 : size;
        if (length > size - at)
            length = size - at;
        input.files.emplace_back(data + at, data + at + length);
        at += length;
    }
    input.script = data + at;
    input.scriptSize = size - at;
    return true;
}

inline std::vector<uint8_t> joinFamilyInput(uint8_t family, const std::vector<std::vector<uint8_t>>& files,
                                            const std::vector<uint8_t>& script)
{
    std::vector<uint8_t> out{family};
    for (const std::vector<uint8_t>& f : files) {
        const size_t length = f.size() < 0xFFFF ? f.size() : 0xFFFF;
        out.push_back(static_cast<uint8_t>(length));
        out.push_back(static_cast<uint8_t>(length >> 8));
        out.insert(out.end(), f.begin(), f.begin() + static_cast<long>(length));
    }
    out.insert(out.end(), script.begin(), script.end());
    return out;
}

}  // namespace fuzzing

#endif
