// An open node of the Fusion-MPT control drivers (the platform's MptControl),
// closed when it goes out of scope unless released.
#ifndef KESTRUN_MPT_CONTROL_H
#define KESTRUN_MPT_CONTROL_H

#include "kestrun/Platform/Platform.h"

namespace mpt {

class ControlHandle {
public:
    ControlHandle() = default;
    ControlHandle(platform::MptControl& driver, int handle) : m_driver(&driver), m_handle(handle) {}
    ~ControlHandle() { reset(); }
    ControlHandle(const ControlHandle&) = delete;
    ControlHandle& operator=(const ControlHandle&) = delete;
    ControlHandle(ControlHandle&& other) noexcept : m_driver(other.m_driver), m_handle(other.release()) {}
    ControlHandle& operator=(ControlHandle&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_driver = other.m_driver;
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
        if (m_handle >= 0 && m_driver)
            m_driver->close(m_handle);
        m_handle = -1;
    }

private:
    platform::MptControl* m_driver = nullptr;
    int m_handle = -1;
};

}  // namespace mpt

#endif
