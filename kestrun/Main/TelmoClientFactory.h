// Binds the repository client to the rollback step's interface.
#ifndef REPOSITORY_TELMO_CLIENT_FACTORY_H
#define REPOSITORY_TELMO_CLIENT_FACTORY_H

#include "kestrun/Common/RepositoryClient.h"

namespace repository {

// Each client is a new secureTelmo; deleting it is the client's teardown.
class TelmoClientFactory : public RepositoryClientFactory {
public:
    std::unique_ptr<RepositoryClient> create() override;
};

} // namespace repository

#endif
