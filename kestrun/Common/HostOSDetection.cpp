// Placeholder: the release-file classifier is being written.
#include "HostOSDetection.h"

namespace hostos {
Classification classifyReleaseFiles() { return Classification(); }
}
