/*
 * Keeps the process's one platform as a plain pointer, set once and handed out by reference;
 * nothing here owns or frees it.
 */
#include "qbsetup/platform/ProcessPlatform.h"

#include <stdexcept>

namespace qbplatform {

namespace {

Platform* installed = nullptr;

}  // namespace

void installProcessPlatform(Platform& platform)
{
    if (installed != nullptr)
        throw std::logic_error("the process platform is given once");
    installed = &platform;
}

Platform& processPlatform()
{
    if (installed == nullptr)
        throw std::logic_error("no platform was given to this process");
    return *installed;
}

}  // namespace qbplatform
