#include "FWKWrapper.h"
#include "RepositoryClient.h"
#include "repository/TelmoClientFactory.h"

int main(int argc, char** argv)
{
    // The rollback step talks to the management controller's repository.
    repository::TelmoClientFactory repositoryClients;
    repository::ScopedClientFactory boundClients(&repositoryClients);

    return runKestrun(argc, argv);
}
