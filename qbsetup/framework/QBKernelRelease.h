// The running kernel's release text (what uname reports), behind a narrow
// interface: the program asks the kernel, tests bind a fixed release or a
// failure so that nothing depends on the machine the tests run on.
#ifndef QBSETUP_FRAMEWORK_QBKERNELRELEASE_H
#define QBSETUP_FRAMEWORK_QBKERNELRELEASE_H

#include <string>

namespace qbsystem {

class KernelRelease {
public:
    virtual ~KernelRelease();
    // The release text; false when the kernel cannot be asked.
    virtual bool read(std::string& release) = 0;
};

// The bound implementation; the real one unless a test bound its own.
KernelRelease& kernelRelease();
// Binds an implementation (null restores the real one); returns the
// previous binding.
KernelRelease* bindKernelRelease(KernelRelease* implementation);

// For tests: a fixed release, or a failure, and how often it was asked.
class FixedKernelRelease : public KernelRelease {
public:
    explicit FixedKernelRelease(const std::string& release) : text(release) {}
    static FixedKernelRelease failing()
    {
        FixedKernelRelease failure("");
        failure.fails = true;
        return failure;
    }
    bool read(std::string& release) override
    {
        ++reads;
        if (fails)
            return false;
        release = text;
        return true;
    }

    std::string text;
    bool fails = false;
    int reads = 0;
};

// Binds an implementation for the life of the scope.
class ScopedKernelRelease {
public:
    explicit ScopedKernelRelease(KernelRelease& implementation)
        : m_previous(bindKernelRelease(&implementation)) {}
    ~ScopedKernelRelease() { bindKernelRelease(m_previous); }
    ScopedKernelRelease(const ScopedKernelRelease&) = delete;
    ScopedKernelRelease& operator=(const ScopedKernelRelease&) = delete;

private:
    KernelRelease* m_previous;
};

}  // namespace qbsystem

#endif
