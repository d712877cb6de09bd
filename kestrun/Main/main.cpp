#include "kestrun/Common/FWKWrapper.h"
#include "kestrun/Common/RepositoryClient.h"
#include "kestrun/Main/TelmoClientFactory.h"

int main(int argc, char** argv)
{
    // The rollback step talks to the management controller's repository.
    repository::TelmoClientFactory repositoryClients;
    repository::ScopedClientFactory boundClients(&repositoryClients);

    return runKestrun(argc, argv);
}
