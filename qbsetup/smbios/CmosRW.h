#ifndef QBSETUP_SMBIOS_CMOSRW_H
#define QBSETUP_SMBIOS_CMOSRW_H

#include <cstdint>
#include <string>

#include "qbsetup/platform/Platform.h"
#include "qbsetup/smbios/Observer.h"

namespace cmos
{
    // Holds announcements back while a run of bytes is written, so that a
    // value of several bytes is announced once, after its last byte.
    //
    // An announcement settles in rounds: each round tells every observer
    // once, and an announcement made while a round is under way (a checksum
    // observer storing its new checksum announces it) is not made from
    // inside that round but asks for one more round after it. The rounds
    // end after one in which nobody announced, or after one more round than
    // there are observers, whichever comes first: enough for every chain of
    // ranges that covers the checksums of others, while ranges that can
    // never all be right (one covering its own checksum, two covering each
    // other's) end there with the bytes as they stand.
    class Suppressable : public observer::IObservable
    {
    public:
        Suppressable() : suspended(false) {}
        void suspendNotify(bool flag = true) { suspended = flag; }
        void resumeNotify(bool notifyNow = true);
        bool isNotifySuspended() const { return suspended; }

        void notify(void *argument) override;

    private:
        bool suspended;
        bool announcing = false;
        bool announcedAgain = false;
    };

    // The bytes first to last (none when first is above last) must lie in
    // one index port's bank of 256: past its end the ports wrap to the
    // bank's first bytes and a map file holds the next port's bank. A run
    // that would leave its bank is refused with smbios::InternalError before
    // anything is written.
    void requireWithinBank(uint32_t first, uint32_t last);

    // One CMOS byte is named by its index port, its data port and its offset.
    class ICmosRW
    {
    public:
        virtual uint8_t readByte(uint32_t indexPort, uint32_t dataPort, uint32_t offset) const = 0;
        // Afterwards the observers are told, unless announcements are held back.
        virtual void writeByte(uint32_t indexPort, uint32_t dataPort, uint32_t offset, uint8_t value) = 0;
        virtual ~ICmosRW() {}
    };

    // The CMOS behind the platform's I/O ports.
    class CmosRWIo : public ICmosRW, public Suppressable
    {
    public:
        explicit CmosRWIo(qbplatform::IoPorts &ports) : ports(ports) {}
        uint8_t readByte(uint32_t indexPort, uint32_t dataPort, uint32_t offset) const override;
        void writeByte(uint32_t indexPort, uint32_t dataPort, uint32_t offset, uint8_t value) override;

    private:
        void raisePrivilege() const;
        qbplatform::IoPorts &ports;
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
