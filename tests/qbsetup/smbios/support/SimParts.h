// The simulated host's CMOS, systems-management driver and BIOS for the
// library's tests; the driver keeps its files in a scratch directory of
// its own, removed with it.
#ifndef QBSETUP_SMBIOS_TESTS_SIMPARTS_H
#define QBSETUP_SMBIOS_TESTS_SIMPARTS_H

#include "sim/qbhost/SimCmos.h"
#include "sim/qbhost/SimSmiDriver.h"
#include "tests/qbsetup/smbios/support/ScratchDir.h"

using qbsim::SimBios;
using qbsim::SimCmos;
using qbsim::SimSmiRequest;
using qbsim::tagBytes;

namespace smbiostest {

struct ScratchDirectory {
    ScratchDir scratch;
};

class ScratchSmiDriver : private ScratchDirectory, public qbsim::SimSmiDriver {
public:
    ScratchSmiDriver() : qbsim::SimSmiDriver(scratch.path() + "/") {}
};

}  // namespace smbiostest

using smbiostest::ScratchSmiDriver;

#endif
