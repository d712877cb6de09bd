/*
 * Supplies the port access behind ioPorts(): the processor's own port instructions, unless
 * bindIoPorts has set another object.
 */
#include "qbsetup/smbios/IoPorts.h"

#include <sys/io.h>

namespace cmos
{
    namespace
    {
        class ProcessorIoPorts : public IIoPorts
        {
        public:
            // Linux refuses iopl(3) to a process without the raw I/O capability, and the result is
            // then false.
            bool raisePrivilege() override { return iopl(3) == 0; }
            void outByte(uint8_t value, uint16_t port) override { outb(value, port); }
            uint8_t inByte(uint16_t port) override { return inb(port); }
        };

        ProcessorIoPorts processorPorts;
        IIoPorts *boundPorts = nullptr;
    }

    IIoPorts &ioPorts()
    {
        return boundPorts ? *boundPorts : processorPorts;
    }

    void bindIoPorts(IIoPorts *ports)
    {
        boundPorts = ports;
    }
}
