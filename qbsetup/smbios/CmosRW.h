#ifndef QBSETUP_SMBIOS_CMOSRW_H
#define QBSETUP_SMBIOS_CMOSRW_H

#include <cstdint>
#include <string>

#include "IoPorts.h"
#include "Observer.h"

namespace cmos
{
    // Holds announcements back while a run of bytes is written, so that a
    // value of several bytes is announced once, after its last byte.
    class Suppressable : public observer::IObservable
    {
    public:
        Suppressable() : suspended(false) {}
        void suspendNotify(bool flag = true) { suspended = flag; }
        void resumeNotify(bool notifyNow = true);
        bool isNotifySuspended() const { return suspended; }

    private:
        bool suspended;
    };

    // One CMOS byte is named by its index port, its data port and its offset.
    class ICmosRW
    {
    public:
        virtual uint8_t readByte(uint32_t indexPort, uint32_t dataPort, uint32_t offset) const = 0;
        // Afterwards the observers are told, unless announcements are held back.
        virtual void writeByte(uint32_t indexPort, uint32_t dataPort, uint32_t offset, uint8_t value) = 0;
        virtual ~ICmosRW() {}
    };

    // The real CMOS, through the I/O ports.
    class CmosRWIo : public ICmosRW, public Suppressable
    {
    public:
        explicit CmosRWIo(IIoPorts &ports = ioPorts()) : ports(ports) {}
        uint8_t readByte(uint32_t indexPort, uint32_t dataPort, uint32_t offset) const override;
        void writeByte(uint32_t indexPort, uint32_t dataPort, uint32_t offset, uint8_t value) override;

    private:
        void raisePrivilege() const;
        IIoPorts &ports;
    };

    // A CMOS image file: the byte of index port P and offset O lies at file
    // position P * 256 + O. The file is opened for every byte, so it may be
    // replaced between any two accesses.
    class CmosRWFile : public ICmosRW, public Suppressable
    {
    public:
        explicit CmosRWFile(const std::string &fileName) : fileName(fileName) {}
        uint8_t readByte(uint32_t indexPort, uint32_t dataPort, uint32_t offset) const override;
        void writeByte(uint32_t indexPort, uint32_t dataPort, uint32_t offset, uint8_t value) override;

    private:
        std::string fileName;
    };

    void readBytes(const ICmosRW &cmos, uint32_t indexPort, uint32_t dataPort, uint32_t firstOffset,
                   uint8_t *buffer, uint32_t count);
    // Writes the run with announcements held back and announces it once at
    // the end (also for a run of no bytes).
    void writeBytes(ICmosRW &cmos, uint32_t indexPort, uint32_t dataPort, uint32_t firstOffset,
                    const uint8_t *bytes, uint32_t count);
}

#endif
