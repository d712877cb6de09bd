// Seeds for the family image targets: each family's images as the tests
// build them (valid by default), with a script of good answers and one that
// ends at once. family_images_seeds <dir>
#include "tests/fuzz/kestrun/FamilyImages.h"

#include "sim/images/AdapterImageBuilder.h"
#include "sim/images/DriveImageBuilder.h"
#include "sim/images/EnclosureImageBuilder.h"
#include "sim/images/ExpanderImageBuilder.h"
#include "sim/images/RaidImageBuilder.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// The order has to follow the set's file names: the family target writes the i-th image under the
// i-th name, so swapping two here would put one image's bytes in the other's file. The last return
// takes every name not matched above, so a new family set needs its own branch or it is seeded
// with the tavik image.
std::vector<std::vector<uint8_t>> imagesOf(const std::string& family)
{
    using namespace image_builders;
    if (family == "raid")
        return {RaidImageBuilder().build()};
    if (family == "drive")
        return {DriveImageBuilder().build()};
    if (family == "sas")
        return {AdapterFirmwareBuilder().build(), bytesOf(AdapterBiosBuilder().text())};
    if (family == "sas2")
        return {AdapterFirmwareBuilder().build(), bytesOf(AdapterBiosBuilder().text()),
                bytesOf(AdapterBiosBuilder().text())};
    if (family == "expander") {
        ExpanderImageBuilder builder(3);
        return {builder.firmware(), builder.manufacturing()};
    }
    if (family == "backplane")
        return {EnclosureImageBuilder().build()};
    if (family == "zt4666")
        return {EnclosureImageBuilder().version("A05").payloadOfSize(600).build()};
    return {tavikImage(2000, "A03")};
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: family_images_seeds <dir>\n");
        return 2;
    }
    const auto& sets = fuzzing::familyImageSets();
    for (size_t i = 0; i < sets.size(); ++i) {
        const std::vector<std::vector<uint8_t>> images = imagesOf(sets[i].name);
        // A script of 3000 zero bytes makes each result code taken from it 0 until it runs out;
        // the empty one makes the first device call fail.
        const struct {
            const char* suffix;
            std::vector<uint8_t> script;
        } scripts[] = {{"good", std::vector<uint8_t>(3000, 0)}, {"silent", {}}};
        for (const auto& s : scripts) {
            // The seed carries the set's index, not its name, so seeds must be written again when
            // the order of familyImageSets() changes.
            const std::vector<uint8_t> seed = fuzzing::joinFamilyInput(static_cast<uint8_t>(i), images, s.script);
            // A set named raid gives raid-good and raid-silent. The stream creates the file but
            // not the directory, which must exist beforehand.
            std::ofstream out(std::string(argv[1]) + "/" + sets[i].name + "-" + s.suffix, std::ios::binary);
            out.write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
        }
    }
    return 0;
}
