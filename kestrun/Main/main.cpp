// kestrun on the machine it runs on: the real host, and the repository
// client on it for the rollback step, built once and handed down.
#include "kestrun/Common/FWKWrapper.h"
#include "kestrun/Main/TelmoClientFactory.h"
#include "kestrun/Platform/RealPlatform.h"

int main(int argc, char** argv)
{
    platform::RealPlatform host;
    repository::TelmoClientFactory repositoryClients(host);
    return runKestrun(argc, argv, host, repositoryClients);
}
