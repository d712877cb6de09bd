/*
 * Gives the interfaces' virtual destructors their definitions, so an implementation can be
 * destroyed through its interface.
 */
#include "qbsetup/platform/Platform.h"

namespace qbplatform {

void StreamClose::operator()(std::FILE* stream) const
{
    // The owning pointer skips null itself; this check covers a direct call.
    if (stream != nullptr)
        std::fclose(stream);
}

Processes::~Processes() {}
Kernel::~Kernel() {}
Machine::~Machine() {}
Clock::~Clock() {}
SystemLog::~SystemLog() {}
Libraries::~Libraries() {}
DirectoryListing::~DirectoryListing() {}
Directories::~Directories() {}
IoPorts::~IoPorts() {}
MemoryDevice::~MemoryDevice() {}
PhysicalMemory::~PhysicalMemory() {}
SmiDriver::~SmiDriver() {}
Platform::~Platform() {}

}  // namespace qbplatform
