#include "kestrun/Common/RepositoryClient.h"

namespace {

// What the real client reports without the IPMI library: no repository,
// and code 16 for a library that is absent with its install script.
const int c_NoRepository = 0;
const U8 c_LibraryAbsent = 16;

// Stands for the repository client on a machine without the IPMI library:
// never ready, so the rollback step reports the code and the update goes on.
class UnavailableRepositoryClient : public RepositoryClient {
public:
    bool isReady() const override { return false; }
    U8 getVRIMError() override { return c_LibraryAbsent; }
    int IsTelmoPresent() override { return c_NoRepository; }
    bool secureTelmoInit() override { return false; }
    bool StartCopyFile() override { return false; }
    bool AddNFile(std::string) override { return false; }
    bool CompleteCopyFile() override { return false; }
    bool EndCopyFile() override { return false; }
    bool UpdateTWL(std::string, int, std::string) override { return false; }
    int regPowerCycle() override { return -1; }
};

class UnavailableClientFactory : public RepositoryClientFactory {
public:
    std::unique_ptr<RepositoryClient> create() override
    {
        return std::unique_ptr<RepositoryClient>(new UnavailableRepositoryClient);
    }
};

RepositoryClientFactory*& bound()
{
    static UnavailableClientFactory program;
    static RepositoryClientFactory* current = &program;
    return current;
}

}  // namespace

namespace repository {

RepositoryClientFactory& clientFactory() { return *bound(); }

ScopedClientFactory::ScopedClientFactory(RepositoryClientFactory* factory) : m_saved(bound())
{
    if (factory)
        bound() = factory;
}

ScopedClientFactory::~ScopedClientFactory() { bound() = m_saved; }

}  // namespace repository
