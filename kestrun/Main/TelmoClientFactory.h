// Binds the repository client to the rollback step's interface.
#ifndef KESTRUN_MAIN_TELMO_CLIENT_FACTORY_H
#define KESTRUN_MAIN_TELMO_CLIENT_FACTORY_H

#include "kestrun/Common/RepositoryClient.h"

namespace platform {
class Platform;
}

namespace repository {

// Each client is a new secureTelmo on the factory's host; deleting it is the
// client's teardown.
class TelmoClientFactory : public RepositoryClientFactory {
public:
    explicit TelmoClientFactory(platform::Platform& host) : m_host(host) {}
    std::unique_ptr<RepositoryClient> create() override;

private:
    platform::Platform& m_host;
};

} // namespace repository

#endif
