#ifndef QBSETUP_SMBIOS_SMI_H
#define QBSETUP_SMBIOS_SMI_H

#include <cstdint>
#include <string>

#include "qbsetup/platform/Platform.h"
#include "qbsetup/smbios/Exception.h"
#include "qbsetup/smbios/Factory.h"
#include "qbsetup/smbios/SmiStrategy.h"

namespace smi
{
    // One request to the BIOS through a system management interrupt.
    class ISmi
    {
    public:
        virtual void execute() = 0;
        virtual uint8_t *getDataBuffer() const = 0;
        virtual void setDataBufferSize(uint32_t size) = 0;
        virtual void setCommandIo(uint16_t address, uint8_t code) = 0;
        virtual ~ISmi() {}
    };

    // The calling interface: a class and a select, four arguments in and
    // four results out, result 0 being the status.
    class IVarnCallingInterfaceSmi : virtual public ISmi
    {
    public:
        virtual void setClass(uint16_t cls) = 0;
        virtual void setSelect(uint16_t select) = 0;
        virtual void setArg(uint8_t index, uint32_t value) = 0;
        virtual uint32_t getRes(uint8_t index) const = 0;
        // The argument is sent as the physical address of that offset in the
        // data buffer, at every execute from now on.
        virtual void setArgToBuffer(uint8_t index, uint32_t offset) = 0;
    };

#pragma pack(push, 1)
    // The calling-interface buffer as the BIOS reads it.
    struct CallingBuffer
    {
        uint16_t smiClass;
        uint16_t smiSelect;
        uint32_t arg[4];
        uint32_t res[4];
    };

    // The kernel driver's command header that precedes it.
    struct DriverHeader
    {
        uint32_t magic;
        uint32_t headerExtra;
        uint32_t secondMagic;
        uint16_t commandAddress;
        uint8_t commandCode;
        uint8_t reserved;
    };
#pragma pack(pop)
    static_assert(sizeof(CallingBuffer) == 36, "calling-interface buffer is 36 bytes");
    static_assert(sizeof(DriverHeader) == 16, "driver command header is 16 bytes");

    const uint32_t driverMagic = 0x534D4931;
    const uint32_t driverSecondMagic = 0x42534931;
    // Header and calling-interface buffer together; the data buffer follows.
    const uint32_t requestHeaderLength = sizeof(DriverHeader) + sizeof(CallingBuffer);

    class VarnCallingInterfaceSmiImpl : virtual public IVarnCallingInterfaceSmi
    {
    public:
        // Takes ownership of the transport.
        explicit VarnCallingInterfaceSmiImpl(SmiStrategy *transport);
        ~VarnCallingInterfaceSmiImpl() override;
        VarnCallingInterfaceSmiImpl(const VarnCallingInterfaceSmiImpl &) = delete;
        VarnCallingInterfaceSmiImpl &operator=(const VarnCallingInterfaceSmiImpl &) = delete;

        void execute() override;
        uint8_t *getDataBuffer() const override { return dataBuffer; }
        void setDataBufferSize(uint32_t size) override;
        void setCommandIo(uint16_t address, uint8_t code) override;
        void setClass(uint16_t cls) override { callingBuffer.smiClass = cls; }
        void setSelect(uint16_t select) override { callingBuffer.smiSelect = select; }
        void setArg(uint8_t index, uint32_t value) override;
        uint32_t getRes(uint8_t index) const override;
        void setArgToBuffer(uint8_t index, uint32_t offset) override;

    private:
        CallingBuffer callingBuffer;
        bool argIsAddress[4];
        uint32_t argOffset[4];
        DriverHeader driverHeader;
        uint8_t *dataBuffer;
        uint32_t dataBufferSize;
        SmiStrategy *transport;
    };

    class SmiFactory : public virtual factory::IFactory
    {
    public:
        static SmiFactory *instance();
        // A new SMI object owned by the caller; type 1 is the calling
        // interface, the only type there is.
        virtual ISmi *createSmi(int32_t smiType) = 0;
    };

    // Mode 0: the systems-management driver of the platform the factory was
    // given (the process's when instance() makes it). Mode 1: the mock file
    // named by "smiFile".
    class SmiFactoryImpl : public factory::TFactory<SmiFactory>
    {
    public:
        SmiFactoryImpl();
        explicit SmiFactoryImpl(qbplatform::Platform &platform);
        ISmi *createSmi(int32_t smiType) override;

    private:
        qbplatform::SmiDriver &driver;
    };

    // The calling-interface SMI set up from the machine's 0xDA structure,
    // owned by the caller.
    IVarnCallingInterfaceSmi *makeCallingInterfaceSmi(uint16_t cls, uint16_t select, const uint32_t args[4]);
    void callingInterfaceCall(uint16_t cls, uint16_t select, const uint32_t args[4], uint32_t res[4]);

    bool getPasswordProperties(uint16_t passwordClass, uint8_t *out1, uint8_t *out2, uint8_t *out3);
    // The key that protected requests carry, for the given password.
    uint32_t verifyPassword(const std::string &password);
    uint32_t verifyPasswordInBuffer(const std::string &password);
    int queryPasswordEncoding();

    uint32_t classZeroCall(uint16_t select, uint32_t firstArgument, uint32_t *out2, uint32_t *out3);
    uint32_t classZeroSelect0(uint32_t firstArgument, uint32_t *out2, uint32_t *out3);
    uint32_t classZeroSelect1(uint32_t firstArgument, uint32_t *out2, uint32_t *out3);
    uint32_t classZeroSelect2(uint32_t firstArgument, uint32_t *out2, uint32_t *out3);
    uint32_t classZeroSelect3(uint32_t *out2);
    uint32_t classOneCall(const std::string &password, uint16_t select, uint32_t firstArgument,
                          uint32_t secondArgument, uint32_t *out2, uint32_t *out3);
    uint32_t classOneSelect0(const std::string &password, uint32_t firstArgument, uint32_t secondArgument,
                             uint32_t *out2, uint32_t *out3);
    uint32_t classOneSelect1(const std::string &password, uint32_t firstArgument, uint32_t secondArgument,
                             uint32_t *out2, uint32_t *out3);
    uint32_t classOneSelect2(const std::string &password, uint32_t firstArgument, uint32_t secondArgument,
                             uint32_t *out2, uint32_t *out3);
    void classFourSelect0(uint32_t *out1, uint32_t *out2, uint32_t *out3);
    void classFourSelect1(uint32_t *out1, uint32_t *out2);
    void classFourSelect2(uint32_t *out1);
    void classFourSelect3(uint32_t value);
    void readClass20Text(char *destination, uint32_t length);
    void writeClass20Text(const std::string &password, const char *source, uint32_t length);
}

#endif
