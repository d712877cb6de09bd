/*
 * Keeps one process-wide pointer to the object that reports the kernel release, initially one
 * backed by uname. Binding null restores that object, so the pointer is never null. A bound object
 * is not owned and must outlive its binding.
 */
#include "qbsetup/framework/QBKernelRelease.h"

#include <sys/utsname.h>

namespace qbsystem {

KernelRelease::~KernelRelease() {}

namespace {

class RealKernelRelease : public KernelRelease {
public:
    bool read(std::string& release) override
    {
        struct utsname names;
        // On failure the caller's string is left untouched.
        if (::uname(&names) != 0)
            return false;
        release = names.release;
        return true;
    }
};

RealKernelRelease realKernelRelease;
KernelRelease* boundKernelRelease = &realKernelRelease;

}  // namespace

KernelRelease& kernelRelease() { return *boundKernelRelease; }

KernelRelease* bindKernelRelease(KernelRelease* implementation)
{
    KernelRelease* previous = boundKernelRelease;
    boundKernelRelease = implementation ? implementation : &realKernelRelease;
    return previous;
}

}  // namespace qbsystem
