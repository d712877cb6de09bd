// The drive image builder is shared with the demo package's image generator
// (sim/images), so tests and demo build images one way.
#ifndef KESTRUN_TESTS_DRIVE_IMAGE_BUILDER_H
#define KESTRUN_TESTS_DRIVE_IMAGE_BUILDER_H

#include "sim/images/DriveImageBuilder.h"

namespace testing_support {
using image_builders::DriveImageBuilder;
using image_builders::fnv1a64;
}  // namespace testing_support

#endif
