// The seam to the Fusion-MPT control drivers: opening a control node and
// sending it requests. The program binds the real one (open(2)/ioctl(2) on
// the node below sys::systemPath); tests bind a recording fake with
// ScopedMptControl, so no test touches a real adapter.
#ifndef KESTRUN_MPT_CONTROL_H
#define KESTRUN_MPT_CONTROL_H

#include <string>

namespace mpt {

class ControlDriver {
public:
    virtual ~ControlDriver() = default;
    // Opens the absolute node path ("/dev/mptctl") read-write; a handle of
    // 0 or more, or -1.
    virtual int open(const std::string& node) = 0;
    // Sends one request with its record passed by address; 0 is success.
    virtual int ioctl(int handle, unsigned long request, void* record) = 0;
    virtual void close(int handle) = 0;
};

// The driver seam in force; the real host's until a test replaces it.
ControlDriver& controlDriver();

// Replaces the driver seam for its lifetime (null keeps the current one).
class ScopedMptControl {
public:
    explicit ScopedMptControl(ControlDriver* driver);
    ~ScopedMptControl();
    ScopedMptControl(const ScopedMptControl&) = delete;
    ScopedMptControl& operator=(const ScopedMptControl&) = delete;

private:
    ControlDriver* m_saved;
};

// An open control node, closed when it goes out of scope unless released.
class ControlHandle {
public:
    ControlHandle() = default;
    explicit ControlHandle(int handle) : m_handle(handle) {}
    ~ControlHandle() { reset(); }
    ControlHandle(const ControlHandle&) = delete;
    ControlHandle& operator=(const ControlHandle&) = delete;
    ControlHandle(ControlHandle&& other) noexcept : m_handle(other.release()) {}
    ControlHandle& operator=(ControlHandle&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_handle = other.release();
        }
        return *this;
    }

    bool isOpen() const { return m_handle >= 0; }
    int get() const { return m_handle; }
    // Gives up ownership; the caller closes it.
    int release()
    {
        int handle = m_handle;
        m_handle = -1;
        return handle;
    }
    void reset()
    {
        if (m_handle >= 0)
            controlDriver().close(m_handle);
        m_handle = -1;
    }

private:
    int m_handle = -1;
};

}  // namespace mpt

#endif
