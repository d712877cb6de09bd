/*
 * Carries one calling-interface request to the BIOS and back. The setters fill a driver header, a
 * calling buffer and an optional data buffer; execute sends these through the transport, triggers
 * the interrupt, reads the answer over the same members and turns three negative statuses into
 * exceptions. Results are therefore meaningful after execute has returned. SmiFactoryImpl picks
 * the transport by its mode and gives it to the SMI object, which deletes it.
 */
#include "qbsetup/smbios/Smi.h"

#include <cstring>
#include <memory>

#include "qbsetup/platform/ProcessPlatform.h"
#include "qbsetup/smbios/Raise.h"

namespace smi
{
    namespace
    {
        const int32_t statusUnhandled = -3;
        const int32_t statusUnsupported = -2;
        const int32_t statusError = -1;
    }

    VarnCallingInterfaceSmiImpl::VarnCallingInterfaceSmiImpl(SmiStrategy *transport)
        : dataBuffer(nullptr), dataBufferSize(0), transport(transport)
    {
        std::memset(&callingBuffer, 0, sizeof callingBuffer);
        // Result 0 starts as "unhandled", so if the BIOS leaves a new request's buffer untouched,
        // execute reports that instead of success.
        callingBuffer.res[0] = static_cast<uint32_t>(statusUnhandled);
        for (int i = 0; i < 4; ++i)
        {
            argIsAddress[i] = false;
            argOffset[i] = 0;
        }
        std::memset(&driverHeader, 0, sizeof driverHeader);
        driverHeader.magic = driverMagic;
        driverHeader.secondMagic = driverSecondMagic;
    }

    VarnCallingInterfaceSmiImpl::~VarnCallingInterfaceSmiImpl()
    {
        delete[] dataBuffer;
        delete transport;
    }

    void VarnCallingInterfaceSmiImpl::setDataBufferSize(uint32_t size)
    {
        // Asking for the current size keeps the buffer and its contents. Another size discards
        // both, so a pointer taken earlier from getDataBuffer is no longer valid.
        if (size == dataBufferSize)
            return;
        delete[] dataBuffer;
        // Cleared before the allocation: if new throws, the destructor must not delete the old
        // buffer a second time.
        dataBuffer = nullptr;
        dataBufferSize = 0;
        if (size > 0)
        {
            dataBuffer = new uint8_t[size]();
            dataBufferSize = size;
        }
    }

    void VarnCallingInterfaceSmiImpl::setCommandIo(uint16_t address, uint8_t code)
    {
        driverHeader.commandAddress = address;
        driverHeader.commandCode = code;
    }

    void VarnCallingInterfaceSmiImpl::setArg(uint8_t index, uint32_t value)
    {
        if (index > 3)
            smbios::raise<ParameterErrorImpl>("Internal programming error. Argument must be in range 0..3");
        // This does not undo setArgToBuffer: an index marked there is overwritten with an address
        // at execute.
        callingBuffer.arg[index] = value;
    }

    uint32_t VarnCallingInterfaceSmiImpl::getRes(uint8_t index) const
    {
        if (index > 3)
            smbios::raise<ParameterErrorImpl>("Internal programming error. Result request must be in range 0..3");
        return callingBuffer.res[index];
    }

    void VarnCallingInterfaceSmiImpl::setArgToBuffer(uint8_t index, uint32_t offset)
    {
        if (index > 3)
            smbios::raise<ParameterErrorImpl>("Internal programming error. Argument must be in range 0..3");
        // Only the offset is kept, because the physical address is not asked for until execute has
        // sized the transport's buffer.
        argIsAddress[index] = true;
        argOffset[index] = offset;
    }

    void VarnCallingInterfaceSmiImpl::execute()
    {
        transport->acquire();
        transport->setBufferSize(static_cast<int>(dataBufferSize + requestHeaderLength));
        // Fetched on each execute, so address arguments follow the buffer of this call. The data
        // begins after 16 + 36 = 52 bytes: with base 0x100000 and offset 0 the argument becomes
        // 0x100034.
        const uint32_t base = static_cast<uint32_t>(transport->bufferPhysicalAddress());
        for (int i = 0; i < 4; ++i)
            if (argIsAddress[i])
                callingBuffer.arg[i] = base + argOffset[i] + requestHeaderLength;

        // Header, calling buffer, data: the order must agree with requestHeaderLength, on which
        // the address arguments rest, and the reads below repeat it.
        transport->writeRequest(reinterpret_cast<const uint8_t *>(&driverHeader), sizeof driverHeader);
        transport->writeRequest(reinterpret_cast<const uint8_t *>(&callingBuffer), sizeof callingBuffer);
        if (dataBuffer)
            transport->writeRequest(dataBuffer, static_cast<int>(dataBufferSize));
        transport->trigger();
        transport->readResult(reinterpret_cast<uint8_t *>(&driverHeader), sizeof driverHeader);
        transport->readResult(reinterpret_cast<uint8_t *>(&callingBuffer), sizeof callingBuffer);
        if (dataBuffer)
            transport->readResult(dataBuffer, static_cast<int>(dataBufferSize));
        // Released before the status is examined, so the exceptions below leave the transport
        // released.
        transport->release();

        // Results are unsigned, so the cast is needed for the match: 0xFFFFFFFF is -1. Other
        // nonzero values raise nothing here and are left for the caller to see through getRes(0).
        switch (static_cast<int32_t>(callingBuffer.res[0]))
        {
        case statusUnhandled:
            smbios::raise<UnhandledSmiImpl>("Unhandled SMI call.");
        case statusUnsupported:
            smbios::raise<UnsupportedSmiImpl>("Unsupported SMI call.");
        case statusError:
            smbios::raise<SmiExecutedWithErrorImpl>("BIOS returned error for SMI call.");
        default:
            break;
        }
    }

    SmiFactory *SmiFactory::instance()
    {
        return factory::TFactory<SmiFactory>::singleton<SmiFactoryImpl>();
    }

    SmiFactoryImpl::SmiFactoryImpl() : SmiFactoryImpl(qbplatform::processPlatform())
    {
    }

    // The driver is kept by reference and must outlive the factory.
    SmiFactoryImpl::SmiFactoryImpl(qbplatform::Platform &platform) : driver(platform.smiDriver())
    {
        setMode(0);
        setParameter("smiFile", std::string());
    }

    ISmi *SmiFactoryImpl::createSmi(int32_t smiType)
    {
        std::unique_ptr<SmiStrategy> transport;
        switch (getMode())
        {
        case 0:
            transport.reset(new SmiArchStrategy(driver));
            break;
        case 1:
            transport.reset(new SmiMockStrategy(getParameterString("smiFile")));
            break;
        default:
            // No transport to give the object: it could never work.
            smbios::raise<InvalidSmiModeImpl>("Unknown smi factory mode requested");
        }
        // The transport exists already at this point; the unique_ptr frees it when the type is
        // refused.
        if (smiType != 1)
            smbios::raise<InvalidSmiModeImpl>("Unknown smi factory mode requested");
        // The unique_ptr lets go only after construction, so a failed allocation still frees the
        // transport and a finished object is its single owner.
        ISmi *made = new VarnCallingInterfaceSmiImpl(transport.get());
        transport.release();
        return made;
    }
}
