// What the result documents show of a device that is one component of its
// own (a drive, an expander): its product text and installed firmware. The
// writer asks a device for it instead of knowing the device classes.
#ifndef KESTRUN_COMPONENT_DEVICE_H
#define KESTRUN_COMPONENT_DEVICE_H

#include <string>

class ComponentDevice {
public:
    virtual const std::string& getFirmwareVersion() const = 0;
    virtual const std::string& getProductID() const = 0;
    // The update message names the library's error code.
    virtual bool showsLibraryError() const = 0;

protected:
    ~ComponentDevice() = default;
};

#endif
