#ifndef QBSETUP_SMBIOS_IOPORTS_H
#define QBSETUP_SMBIOS_IOPORTS_H

#include <cstdint>

namespace cmos
{
    // The machine's one-byte I/O ports as the CMOS accessor needs them. The
    // program binds the processor's own ports; tests bind a simulated CMOS,
    // so no test ever touches a real port.
    class IIoPorts
    {
    public:
        virtual ~IIoPorts() {}
        // Raises the process's I/O privilege level to 3; false when refused.
        virtual bool raisePrivilege() = 0;
        virtual void outByte(uint8_t value, uint16_t port) = 0;
        virtual uint8_t inByte(uint16_t port) = 0;
    };

    // The ports every new port accessor uses: the processor's unless a test
    // has bound its own.
    IIoPorts &ioPorts();
    // Binds the ports for accessors made from now on; null binds the
    // processor's again. The bound object stays owned by the caller.
    void bindIoPorts(IIoPorts *ports);
}

#endif
