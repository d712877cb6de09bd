/*
 * Makes the CMOS accessor that the factory's mode asks for and keeps one shared instance, created
 * on first use.
 */
#include "qbsetup/smbios/CmosRWFactory.h"

#include "qbsetup/platform/ProcessPlatform.h"
#include "qbsetup/smbios/Raise.h"

namespace cmos
{
    ICmosRW *CmosRWFactoryImpl::_cmosPtr = nullptr;

    CmosRWFactory *CmosRWFactory::instance()
    {
        return factory::TFactory<CmosRWFactory>::singleton<CmosRWFactoryImpl>();
    }

    CmosRWFactoryImpl::CmosRWFactoryImpl() : CmosRWFactoryImpl(qbplatform::processPlatform())
    {
    }

    CmosRWFactoryImpl::CmosRWFactoryImpl(qbplatform::Platform &platform) : ports(platform.ioPorts())
    {
        // Port access is the default; mode 1 needs cmosMapFile set as well.
        setMode(0);
        setParameter("cmosMapFile", std::string());
    }

    CmosRWFactoryImpl::~CmosRWFactoryImpl()
    {
        // Pointers handed out by sharedCmosRW end here.
        delete _cmosPtr;
        _cmosPtr = nullptr;
    }

    ICmosRW *CmosRWFactoryImpl::sharedCmosRW()
    {
        // Mode and file name are read when the shared accessor is first made; later changes affect
        // createCmosRW but not the accessor already shared.
        if (!_cmosPtr)
            _cmosPtr = createCmosRW();
        return _cmosPtr;
    }

    ICmosRW *CmosRWFactoryImpl::createCmosRW()
    {
        switch (getMode())
        {
        case 0:
            return new CmosRWIo(ports);
        case 1:
            return new CmosRWFile(getParameterString("cmosMapFile"));
        default:
            smbios::raise<InvalidCmosRWModeImpl>("CmosRW Factory has been set to an invalid mode.");
        }
    }
}
