// Finding an adapter's I/O controller at its Fusion-MPT control driver by
// PCI location, and the driver's hard reset of it. One finder per adapter
// generation; both adapter classes use these for findPort and
// ResetController.
#ifndef KESTRUN_MPT_PORT_FINDER_H
#define KESTRUN_MPT_PORT_FINDER_H

#include "kestrun/Platform/Platform.h"
#include "kestrun/SASCtrl/MptRecords.h"

#include <memory>
#include <string>

class DebugLog;

namespace mpt {

// Releasing a port closes its control node handle at the driver it was
// opened with and frees the record.
struct PortRelease {
    platform::MptControl* driver = nullptr;
    void operator()(MPT_PORT* port) const;
};
using PortPtr = std::unique_ptr<MPT_PORT, PortRelease>;

struct PciLocation {
    int bus;
    int device;
    int function;
};

// The IOC numbers a control driver is asked about: 0 to 31.
constexpr int MAX_IOC = 32;

// mptctl: only IOCs with a /proc/mpt/ioc<N> file, probed with the event
// query before the information request. Null when no IOC is at `adapter`
// or the control node cannot be opened; nothing stays open then.
PortPtr findFirstGenerationPort(platform::Platform& host, const PciLocation& adapter, DebugLog* log);
// mpt2ctl: every IOC number gets the information request.
PortPtr findSecondGenerationPort(platform::Platform& host, const PciLocation& adapter, DebugLog* log);

// Sends the hard reset for the port's IOC; true when the driver accepted it.
// The port is released either way. `prefix` leads the debug lines.
bool hardResetFirstGeneration(PortPtr port, const std::string& prefix, DebugLog* log);
bool hardResetSecondGeneration(PortPtr port, const std::string& prefix, DebugLog* log);

}  // namespace mpt

#endif
