// The drive family's kernel check over any answer of "uname -r": the first
// input byte is the command's exit status, the rest its output. The check
// ends in success, a failed read or a kernel too old, and only a VMware
// service-console release can be too old.
#include "kestrun/Common/FWKStoreLibTalker.h"
#include "kestrun/SASHDD/SASHardDriveFWKDevice.h"
#include "kestrun/Common/StatusCodes.h"

#include "tests/support/FakePlatform.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int exitStatus = data[0] % 4 == 0 ? 0 : data[0];
    const std::string release(reinterpret_cast<const char*>(data) + 1, size - 1);

    testing_support::FakePlatform host;
    host.runner.script("uname -r", exitStatus, release);
    FWKStoreLibTalker talker(host);
    SASHardDriveFWKDevice family(&talker);
    const int status = family.checkFamilySystemDep();

    if (status != static_cast<int>(family.getUpdateStatus()))
        std::abort();
    const bool unreadable = exitStatus != 0 || release.empty();
    if (unreadable != (status == STATUS_LINUX_VERSION_FAILED))
        std::abort();
    const std::string examined = release.substr(0, 80).c_str();
    const bool vmware = examined.find("vmnix") != std::string::npos || examined.find("ESX") != std::string::npos;
    if (status == STATUS_LINUX_TOO_OLD && (!vmware || !family.isAbortError()))
        std::abort();
    if (status != STATUS_SUCCESS && status != STATUS_LINUX_VERSION_FAILED && status != STATUS_LINUX_TOO_OLD)
        std::abort();
    if (!unreadable && !vmware && status != STATUS_SUCCESS)
        std::abort();
    return 0;
}
