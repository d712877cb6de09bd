// The demo package's image directories (build/demo/images/<family>/), one
// per device family that can be flashed. Each family describes its images in
// a demo_images_<name>.cpp file (related families share one), which the
// generator picks up:
//
//   static const demo_images::RegisterFamily raid("raid", raidImages);
//
// The images must fit the demo server (sim/demo/storelib-sim.json): ids the
// family checks, and versions newer than the described ones, so that
// `./kestrun -u -s images/<family>` in build/demo flashes something.
#ifndef SIM_IMAGES_DEMO_IMAGE_FAMILY_H
#define SIM_IMAGES_DEMO_IMAGE_FAMILY_H

#include <cstdint>
#include <string>
#include <vector>

namespace demo_images {

struct Image {
    std::string name;  // file name inside the family's directory
    std::vector<uint8_t> bytes;
};

typedef std::vector<Image> (*ImageSet)();

struct Family {
    std::string directory;
    ImageSet images;
};

struct RegisterFamily {
    RegisterFamily(const char* directory, ImageSet images);
};

// Every registered family, ordered by directory name.
std::vector<Family> families();

}  // namespace demo_images

#endif
