// The platform of the running process, for the calls whose form the package
// framework fixes without an object that could carry it: the running
// system's OS information, the root and terminal tests and the restart of
// the port layer, its loader and directory search, the logger's clock and
// system log events, the child-process runner, and the factories the SMBIOS
// library makes on first use. main gives it once, before anything runs; it
// is never replaced. Objects that can be given a platform (the factories,
// the memory reader, the CMOS and SMI transports) take theirs at creation.
#ifndef QBSETUP_PLATFORM_PROCESSPLATFORM_H
#define QBSETUP_PLATFORM_PROCESSPLATFORM_H

#include "qbsetup/platform/Platform.h"

namespace qbplatform {

// Gives the process its platform, which must outlive every use; a second
// call throws std::logic_error.
void installProcessPlatform(Platform& platform);

// std::logic_error when main gave none: nothing falls back to the real
// machine unasked.
Platform& processPlatform();

}  // namespace qbplatform

#endif
