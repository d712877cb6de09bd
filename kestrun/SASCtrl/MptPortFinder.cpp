/*
 * Locates the I/O controller at a given PCI position by asking a control driver about each IOC
 * number, and sends it a hard reset. A finder opens the control node, walks the IOC numbers and,
 * on a match, moves the open handle into a port record. The reset functions take that record by
 * value, so the handle is closed when they return, whatever the result. Without a match the handle
 * is closed and the caller gets a null port.
 */
#include "kestrun/SASCtrl/MptPortFinder.h"

#include "kestrun/Common/DebugLog.h"
#include "kestrun/SASCtrl/MptControl.h"

#include <cstdio>
#include <cstring>
#include <sstream>

namespace mpt {
namespace {

const char FINDPORTS[] = "SASControllerFWKDevice::findports: ";

// The minor number is kept as text because it is passed to mknod as an argument. It must belong to
// the same driver as the node and the module.
struct ControlDriverNames {
    const char* node;
    const char* module;
    const char* minor;
};

const ControlDriverNames FIRST = {"/dev/mptctl", "mptctl", "220"};
const ControlDriverNames SECOND = {"/dev/mpt2ctl", "mpt2ctl", "221"};

// The node may be missing until the driver module is loaded, and on hosts
// without udev the node has to be made by hand. The commands' own results
// say nothing; only the next open decides.
ControlHandle openControlNode(platform::Platform& host, const ControlDriverNames& names, DebugLog* log)
{
    platform::MptControl& driver = host.mptControl();
    ControlHandle handle(driver, driver.open(names.node));
    if (handle.isOpen())
        return handle;
    host.processes().run({"/sbin/modprobe", names.module}, platform::ProcessOptions());
    // Move assignment closes whatever the old handle still held before it takes over the new one.
    handle = ControlHandle(driver, driver.open(names.node));
    if (handle.isOpen())
        return handle;
    const std::string cannotOpen =
        std::string(FINDPORTS) + "Couldn't open //dev//" + names.module + " O_RDWR!";
    log->Log(cannotOpen);
    host.processes().run({"/bin/mknod", names.node, "c", "10", names.minor}, platform::ProcessOptions());
    handle = ControlHandle(driver, driver.open(names.node));
    if (!handle.isOpen())
        log->Log(cannotOpen);
    // May be a closed handle; callers test isOpen before use.
    return handle;
}

// Existence is judged by whether the file can be opened for input; its content is not read.
bool procFileExists(platform::Files& files, const std::string& path) { return files.input(path) != nullptr; }

// Word 0x0323 reads as bus 3, device 3, function 1: 0x0323 >> 8 is 3, the low five bits of 0x23
// are 3, and the next three bits are 1.
std::string locationText(const char* lead, U32 word)
{
    std::ostringstream line;
    line << lead << "bus=" << mptLocationBus(word) << " device=" << mptLocationDevice(word)
         << " function=" << mptLocationFunction(word);
    return line.str();
}

bool isAt(U32 word, const PciLocation& adapter)
{
    return static_cast<int>(mptLocationBus(word)) == adapter.bus &&
           static_cast<int>(mptLocationFunction(word)) == adapter.function &&
           static_cast<int>(mptLocationDevice(word)) == adapter.device;
}

// Takes over the handle. The driver goes into the deleter so that the handle is later closed by
// the driver that opened it.
PortPtr newPort(platform::MptControl& driver, int iocNumber, int handle, const std::string& name)
{
    PortPtr port(new MPT_PORT(), PortRelease{&driver});
    port->portNumber = iocNumber;
    std::snprintf(port->portName, sizeof port->portName, "%s", name.c_str());
    port->fileHandle = handle;
    port->ioctlValue = 0;
    return port;
}

}  // namespace

void PortRelease::operator()(MPT_PORT* port) const
{
    // A negative handle means nothing is open, but the record is freed all the same.
    if (port && port->fileHandle >= 0 && driver)
        driver->close(port->fileHandle);
    delete port;
}

PortPtr findFirstGenerationPort(platform::Platform& host, const PciLocation& adapter, DebugLog* log)
{
    platform::MptControl& driver = host.mptControl();
    ControlHandle node = openControlNode(host, FIRST, log);
    if (!node.isOpen())
        return PortPtr();

    mpt_ioctl_eventquery query;
    mpt_ioctl_iocinfo info;
    mpt_ioctl_iocinfo_rev1 shortInfo;
    std::memset(&query, 0, sizeof query);
    std::memset(&info, 0, sizeof info);
    std::memset(&shortInfo, 0, sizeof shortInfo);
    // Each request record announces its own size in the header. The records are reused for every
    // IOC, so this is set once and only the IOC number changes in the loop.
    query.hdr.maxDataSize = sizeof query;
    info.hdr.maxDataSize = sizeof info;
    shortInfo.hdr.maxDataSize = sizeof shortInfo;

    for (int ioc = 0; ioc < MAX_IOC; ++ioc) {
        char procPath[16];
        // The longest path, /proc/mpt/ioc31, takes 15 characters plus the terminator and just
        // fills the 16 bytes. MPT_PORT::portName has the same size, so a MAX_IOC above 100 would
        // need both enlarged.
        std::snprintf(procPath, sizeof procPath, "/proc/mpt/ioc%d", ioc);
        if (!procFileExists(host.files(), procPath)) {
            log->Log(std::string(FINDPORTS) + "could not open Port " + std::to_string(ioc));
            continue;
        }
        log->Log(std::string(FINDPORTS) + "opened Port " + std::to_string(ioc));

        query.hdr.iocnum = static_cast<U32>(ioc);
        // Acts as a probe: an IOC that does not answer the event query is skipped before any
        // information request. The returned events are not used.
        if (driver.ioctl(node.get(), MPTEVENTQUERY, &query) != 0)
            continue;

        info.hdr.iocnum = static_cast<U32>(ioc);
        if (driver.ioctl(node.get(), MPTIOCINFO, &info) == 0) {
            log->Log(locationText(FINDPORTS, info.pciInfo.word));
            if (isAt(info.pciInfo.word, adapter))
                return newPort(driver, ioc, node.release(), procPath);
            continue;
        }
        log->Log(std::string(FINDPORTS) + "status failed");
        // A driver that only knows the short record tells no PCI location.
        // What the long record still holds belongs to an earlier IOC (or is
        // zero), so such an IOC is logged but never taken for the adapter:
        // a reset must not hit another controller.
        shortInfo.hdr.iocnum = static_cast<U32>(ioc);
        if (driver.ioctl(node.get(), MPTIOCINFO1, &shortInfo) == 0)
            log->Log(locationText("SASControllerFWKDevice::findports: (2) ", info.pciInfo.word));
    }
    return PortPtr();
}

// Unlike the first generation there is no /proc check and no probe; an IOC number that does not
// exist simply fails the information request.
PortPtr findSecondGenerationPort(platform::Platform& host, const PciLocation& adapter, DebugLog* log)
{
    platform::MptControl& driver = host.mptControl();
    ControlHandle node = openControlNode(host, SECOND, log);
    if (!node.isOpen())
        return PortPtr();

    mpt2_ioctl_iocinfo info;
    std::memset(&info, 0, sizeof info);
    info.hdr.max_data_size = sizeof info;

    for (int ioc = 0; ioc < MAX_IOC; ++ioc) {
        info.hdr.ioc_number = static_cast<U32>(ioc);
        if (driver.ioctl(node.get(), MPT2IOCINFO, &info) == 0) {
            log->Log(std::string(FINDPORTS) + "Ioctl success :FileHandle=" + std::to_string(node.get()));
            // Read only after a successful request, since the record is shared by all rounds and
            // could otherwise still hold the previous IOC's location.
            const U32 word = info.pci_information.word;
            log->Log(locationText(FINDPORTS, word));
            if (isAt(word, adapter)) {
                log->Log("BDF matched");
                return newPort(driver, ioc, node.release(), "");
            }
        }
        log->Log("SASControllerFWKDevice::findports:Did not find a port");
    }
    node.reset();
    log->Log("SASControllerFWKDevice::findports:Returning NULL");
    return PortPtr();
}

namespace {

void setIoc(mpt_ioctl_diag_reset& record, int ioc) { record.hdr.iocnum = static_cast<U32>(ioc); }
void setIoc(mpt2_ioctl_diag_reset& record, int ioc) { record.hdr.ioc_number = static_cast<U32>(ioc); }

// The reset record is the header alone, with a maximum data size of 0.
template <class Record>
bool hardReset(PortPtr port, unsigned long request, const std::string& prefix, DebugLog* log)
{
    // A null port is the finders' answer for no match, so their result can be passed in directly.
    if (!port)
        return false;
    Record reset;
    std::memset(&reset, 0, sizeof reset);
    setIoc(reset, port->portNumber);
    // Uses the driver stored with the port, the one its file handle belongs to.
    const bool done = port.get_deleter().driver->ioctl(port->fileHandle, request, &reset) == 0;
    log->Log(prefix + (done ? "Reset successful" : "Reset NOT successful"));
    return done;
}

}  // namespace

bool hardResetFirstGeneration(PortPtr port, const std::string& prefix, DebugLog* log)
{
    return hardReset<mpt_ioctl_diag_reset>(std::move(port), MPTHARDRESET, prefix, log);
}

bool hardResetSecondGeneration(PortPtr port, const std::string& prefix, DebugLog* log)
{
    // Logged before the move below, which empties this port.
    if (port) {
        log->Log(prefix + "File Handle: Port Number" + std::to_string(port->fileHandle) + ":" +
                 std::to_string(port->portNumber));
    }
    return hardReset<mpt2_ioctl_diag_reset>(std::move(port), MPT2HARDRESET, prefix, log);
}

}  // namespace mpt
