// kestrun on a simulated server: the program itself, on a simulated host
// rooted in the working directory (the package directory). Nothing of the
// real machine is run, mounted or read.
#include "kestrun/Common/FWKWrapper.h"
#include "kestrun/Main/TelmoClientFactory.h"
#include "sim/host/SimulatedHost.h"

#include <unistd.h>

#include <string>

int main(int argc, char** argv)
{
    char cwd[4096];
    const std::string root = ::getcwd(cwd, sizeof cwd) ? cwd : ".";
    simhost::SimulatedHost host(root);
    repository::TelmoClientFactory repositoryClients(host);
    return runKestrun(argc, argv, host, repositoryClients);
}
