// kestrun on a simulated server: the program itself, with every host seam
// bound to a simulated host rooted in the working directory (the package
// directory). Nothing of the real machine is run, mounted or read.
#include "kestrun/Common/FWKWrapper.h"
#include "kestrun/Common/RepositoryClient.h"
#include "sim/host/SimulatedHost.h"
#include "repository/HostCommands.h"
#include "kestrun/Main/TelmoClientFactory.h"

#include <unistd.h>

#include <string>

int main(int argc, char** argv)
{
    char cwd[4096];
    const std::string root = ::getcwd(cwd, sizeof cwd) ? cwd : ".";
    simhost::SimulatedHost host(root);
    sys::ScopedSeams seams(&host, &host, &host, &host);
    repository::ScopedLibraryLoader loader(&host);
    // The simulation's mount directories belong to the user it runs as.
    hostcmd::ScopedMountOwner owner(::geteuid());
    repository::TelmoClientFactory repositoryClients;
    repository::ScopedClientFactory boundClients(&repositoryClients);

    return runKestrun(argc, argv);
}
