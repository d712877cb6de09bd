// qbsetup on a simulated server: the program itself, with the simulated
// host rooted in the working directory (the package directory) as its
// platform. Nothing of the real machine is run, read or touched.
#include "qbsetup/package/QBProgram.h"
#include "qbsetup/platform/ProcessPlatform.h"
#include "sim/qbhost/SimulatedHost.h"

#include <unistd.h>

#include <string>

int main(int argc, char** argv)
{
    char cwd[4096];
    const std::string root = ::getcwd(cwd, sizeof cwd) ? cwd : ".";
    qbsim::SimulatedHost host(root);
    qbplatform::installProcessPlatform(host);
    return runQbsetup(argc, argv);
}
