#ifndef QBSETUP_SMBIOS_CMOSRWFACTORY_H
#define QBSETUP_SMBIOS_CMOSRWFACTORY_H

#include "qbsetup/platform/Platform.h"
#include "qbsetup/smbios/CmosRW.h"
#include "qbsetup/smbios/Factory.h"

namespace cmos
{
    class CmosRWFactory : public virtual factory::IFactory
    {
    public:
        static CmosRWFactory *instance();
        // The accessor the whole library shares, owned by the factory.
        virtual ICmosRW *sharedCmosRW() = 0;
        // A new accessor owned by the caller.
        virtual ICmosRW *createCmosRW() = 0;
    };

    // Mode 0: the I/O ports of the platform the factory was given (the
    // process's when instance() makes it). Mode 1: the image file named by
    // "cmosMapFile".
    class CmosRWFactoryImpl : public factory::TFactory<CmosRWFactory>
    {
    public:
        CmosRWFactoryImpl();
        explicit CmosRWFactoryImpl(qbplatform::Platform &platform);
        ~CmosRWFactoryImpl() override;
        ICmosRW *sharedCmosRW() override;
        ICmosRW *createCmosRW() override;

        static ICmosRW *_cmosPtr;

    private:
        qbplatform::IoPorts &ports;
    };
}

#endif
