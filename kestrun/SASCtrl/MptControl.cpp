/*
 * Hands callers one current control driver, by default the host's own open, ioctl and close, which
 * a ScopedMptControl can replace until its scope ends.
 */
#include "kestrun/SASCtrl/MptControl.h"

#include "kestrun/Platform/SystemSeams.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace mpt {
namespace {

class HostControlDriver : public ControlDriver {
public:
    int open(const std::string& node) override { return ::open(sys::systemPath(node).c_str(), O_RDWR | O_CLOEXEC); }
    int ioctl(int handle, unsigned long request, void* record) override { return ::ioctl(handle, request, record); }
    void close(int handle) override { ::close(handle); }
};

HostControlDriver hostDriver;
ControlDriver* current = &hostDriver;

}  // namespace

ControlDriver& controlDriver()
{
    return *current;
}

ScopedMptControl::ScopedMptControl(ControlDriver* driver) : m_saved(current)
{
    // A null driver keeps the current one.
    if (driver)
        current = driver;
}

ScopedMptControl::~ScopedMptControl()
{
    // Nested scopes must end in reverse order, or the wrong driver comes back.
    current = m_saved;
}

}  // namespace mpt
