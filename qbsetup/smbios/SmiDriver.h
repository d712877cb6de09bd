#ifndef QBSETUP_SMBIOS_SMIDRIVER_H
#define QBSETUP_SMBIOS_SMIDRIVER_H

#include <string>

namespace smi
{
    // Where the systems-management kernel driver offers its files, and the
    // moment it serves a request. The program binds the driver's own sysfs
    // directory, where the kernel performs the SMI inside the write of the
    // trigger; tests bind a directory of their own and a simulated driver
    // that answers at that moment.
    class ISmiDriver
    {
    public:
        virtual ~ISmiDriver() {}
        // The directory, ending in "/".
        virtual std::string directory() const = 0;
        // Called right after the trigger reached the request file.
        virtual void triggered() = 0;
    };

    ISmiDriver &smiDriver();
    // Binds the driver for transports used from now on; null binds the
    // kernel's again. The bound object stays owned by the caller.
    void bindSmiDriver(ISmiDriver *driver);
}

#endif
