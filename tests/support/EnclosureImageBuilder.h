// The enclosure image builders are shared with the demo package's image
// generator (sim/images), so tests and demo build images one way.
#ifndef KESTRUN_TESTS_ENCLOSURE_IMAGE_BUILDER_H
#define KESTRUN_TESTS_ENCLOSURE_IMAGE_BUILDER_H

#include "sim/images/EnclosureImageBuilder.h"

namespace testing_support {
using image_builders::crc32Bzip2;
using image_builders::EnclosureImageBuilder;
using image_builders::tavikImage;
}  // namespace testing_support

#endif
