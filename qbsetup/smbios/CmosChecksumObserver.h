#ifndef QBSETUP_SMBIOS_CMOSCHECKSUMOBSERVER_H
#define QBSETUP_SMBIOS_CMOSCHECKSUMOBSERVER_H

#include <cstdint>
#include <string>

#include "qbsetup/smbios/CmosRW.h"
#include "qbsetup/smbios/Observer.h"

namespace smbios
{
    // Keeps the checksum of one CMOS range right: every write the accessor
    // announces makes it recompute the checksum and store it (fix mode), or
    // compare it with the stored one (verify mode, a pointer to false as the
    // announcement's argument).
    class CmosRWChecksumObserver : public observer::IObserver
    {
    public:
        CmosRWChecksumObserver(const std::string &description, cmos::ICmosRW *accessor, int checksumType,
                               uint32_t indexPort, uint32_t dataPort, uint32_t firstOffset, uint32_t lastOffset,
                               uint32_t checksumOffset);
        // The copy is attached to the same accessor, so it is told as well.
        CmosRWChecksumObserver(const CmosRWChecksumObserver &source);
        // Copies the values; attachments stay as they are.
        CmosRWChecksumObserver &operator=(const CmosRWChecksumObserver &source);
        ~CmosRWChecksumObserver() override;

        void update(observer::IObservable *subject, void *argument) override;

    private:
        struct Algorithm;
        // Raises for a type outside 0 to 3.
        static const Algorithm &algorithmOf(int checksumType);

        bool describesNoRange() const;
        uint32_t compute(const cmos::ICmosRW &cmos, const Algorithm &algorithm) const;
        uint32_t storedChecksum(const cmos::ICmosRW &cmos, unsigned width) const;
        void storeChecksum(cmos::ICmosRW &cmos, uint32_t value, unsigned width) const;
        [[noreturn]] void reportMismatch(const cmos::ICmosRW &cmos, const Algorithm &algorithm, uint32_t stored,
                                         uint32_t computed) const;

        std::string description;
        cmos::ICmosRW *accessor;
        int checksumType;
        uint32_t indexPort;
        uint32_t dataPort;
        uint32_t firstOffset;
        uint32_t lastOffset;
        uint32_t checksumOffset;
    };

    uint16_t byteChecksum(const cmos::ICmosRW *cmos, uint32_t first, uint32_t last, uint32_t indexPort,
                          uint32_t dataPort);
    uint16_t wordChecksum(const cmos::ICmosRW *cmos, uint32_t first, uint32_t last, uint32_t indexPort,
                          uint32_t dataPort, bool negate);
    uint16_t wordCrc(const cmos::ICmosRW *cmos, uint32_t first, uint32_t last, uint32_t indexPort,
                     uint32_t dataPort);
}

#endif
