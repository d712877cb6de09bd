// The SAS adapter image builders are shared with the demo package's image
// generator (sim/images), so tests and demo build images one way.
#ifndef KESTRUN_TESTS_ADAPTER_IMAGE_BUILDER_H
#define KESTRUN_TESTS_ADAPTER_IMAGE_BUILDER_H

#include "sim/images/AdapterImageBuilder.h"

namespace testing_support {
using image_builders::AdapterBiosBuilder;
using image_builders::AdapterFirmwareBuilder;
}  // namespace testing_support

#endif
