#ifndef QBSETUP_SMBIOS_SMISTRATEGY_H
#define QBSETUP_SMBIOS_SMISTRATEGY_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "qbsetup/platform/Platform.h"

namespace smi
{
    // Carries one request to the BIOS and its answer back. One request:
    // acquire, setBufferSize, bufferPhysicalAddress, writeRequest per part,
    // trigger, readResult per part, release.
    class SmiStrategy
    {
    public:
        virtual ~SmiStrategy() {}
        virtual void acquire() = 0;
        virtual void setBufferSize(int size) = 0;
        virtual uint64_t bufferPhysicalAddress() = 0;
        virtual void writeRequest(const uint8_t *bytes, int length) = 0;
        virtual void trigger() = 0;
        virtual void readResult(uint8_t *buffer, int length) = 0;
        virtual void release() = 0;
    };

    // The systems-management driver's files; the exclusive lock on the data
    // file keeps the requests of several processes apart.
    class SmiArchStrategy : public SmiStrategy
    {
    public:
        explicit SmiArchStrategy(qbplatform::SmiDriver &driver);
        ~SmiArchStrategy() override;
        SmiArchStrategy(const SmiArchStrategy &) = delete;
        SmiArchStrategy &operator=(const SmiArchStrategy &) = delete;

        void acquire() override;
        void setBufferSize(int size) override;
        uint64_t bufferPhysicalAddress() override;
        void writeRequest(const uint8_t *bytes, int length) override;
        void trigger() override;
        void readResult(uint8_t *buffer, int length) override;
        void release() override;

    private:
        qbplatform::Stream openDriverFile(const char *name, const char *mode);

        qbplatform::SmiDriver &driver;
        struct DriverFiles
        {
            qbplatform::Stream dataFile;
            qbplatform::Stream requestFile;
        };
        std::unique_ptr<DriverFiles> files;
    };

    // An ordinary file in place of the driver: a request's answer is the
    // request itself.
    class SmiMockStrategy : public SmiStrategy
    {
    public:
        explicit SmiMockStrategy(const std::string &fileName);
        ~SmiMockStrategy() override;
        SmiMockStrategy(const SmiMockStrategy &) = delete;
        SmiMockStrategy &operator=(const SmiMockStrategy &) = delete;

        void acquire() override {}
        void setBufferSize(int) override {}
        uint64_t bufferPhysicalAddress() override { return 0xDEADBEEF; }
        void writeRequest(const uint8_t *bytes, int length) override;
        void trigger() override;
        void readResult(uint8_t *buffer, int length) override;
        void release() override {}

    private:
        std::FILE *mockFile;
        std::string mockFileName;
    };
}

#endif
