// qbsetup on the real machine: the one place that builds the real platform
// and gives it to the process, before anything else runs.
#include "qbsetup/package/QBProgram.h"
#include "qbsetup/platform/ProcessPlatform.h"
#include "qbsetup/platform/RealPlatform.h"

int main(int argc, char** argv)
{
    qbplatform::RealPlatform platform;
    qbplatform::installProcessPlatform(platform);
    return runQbsetup(argc, argv);
}
