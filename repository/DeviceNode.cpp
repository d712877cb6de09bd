// Finding the host's disk of an attached partition: the controller's virtual
// drive shows up as a SCSI disk whose model names it; its node must exist
// and carry the partition's FAT volume label before it is used.
#include "repository/secureTelmo.h"

#include "repository/FatLabel.h"
#include "repository/HostCommands.h"
#include "kestrun/Platform/Platform.h"
#include "repository/TelmoLog.h"

#include <sys/stat.h>

#include <cstring>

namespace {

const unsigned c_ScanPasses = 60;
const unsigned c_PassWaitSeconds = 5;
const unsigned c_NodeWaits = 10;
const size_t c_DevPrefixLength = 5; // "/dev/"

bool nodeExists(platform::Files& files, const std::string& node)
{
    struct stat64 st;
    return files.stat(node, st) == 0;
}

enum class LabelCheck { CannotOpen, NoLabel, Mismatch, Match };

// Opens the node, reads its label and compares the expected label's length
// of it; the handle is released before returning.
LabelCheck checkLabel(platform::Files& files, const std::string& node, const std::string& expected, std::string& found)
{
    DeviceHandle dev(wrap_dev(files.open(node, fatlabel::kOpenFlags)));
    if (!dev)
        return LabelCheck::CannotOpen;
    char* label = nullptr;
    getLabel(dev.get(), 0, &label);
    if (!label)
        return LabelCheck::NoLabel;
    found = label;
    return found.compare(0, expected.size(), expected) == 0 && found.size() >= expected.size() ? LabelCheck::Match
                                                                                              : LabelCheck::Mismatch;
}

void logLabelChecked(const std::string& label)
{
    TELMO_LOG("Label: " + label);
    TELMO_LOG("Checking for correct Volume Label");
}

// The disk list of the fdisk scan; empty when fdisk cannot be started or
// lists nothing.
std::string listDisks(hostcmd::Host& host)
{
    std::vector<std::string> blockdev = {"/sbin/blockdev", "--report"};
    for (const std::string& disk : host.expandPrefix("/dev", "sd"))
        blockdev.push_back(disk);
    host.runQuiet(blockdev);
    // The limit applies to the list the disk names are taken from, not to
    // fdisk's own lines around them.
    const size_t c_FdiskOutputLimit = 1 << 20;
    std::string fdisk;
    if (host.runCapture({"/sbin/fdisk", "-l"}, fdisk, c_FdiskOutputLimit) == -1)
        return {};
    std::string listing = hostcmd::diskListing(fdisk);
    if (listing.size() > hostcmd::kCommandOutputLimit)
        listing.resize(hostcmd::kCommandOutputLimit);
    return listing;
}

// Returns true and the disk when a listed disk carries the label; the
// listing is used at all only when it is not empty.
bool scanDisks(secureTelmo& client, const std::string& label, int firstPartition, bool& listed, std::string& disk)
{
    client.cm_sleep(c_PassWaitSeconds);
    const std::string listing = listDisks(client.host());
    listed = !listing.empty();
    if (!listed)
        return false;
    TELMO_LOG("Found: " + listing);
    size_t start = 0;
    size_t end;
    while ((end = listing.find('\n', start)) != std::string::npos) {
        const std::string line = listing.substr(start, end - start);
        start = end + 1;
        // A line too short to hold "/dev/" and a name names no disk.
        if (line.size() <= c_DevPrefixLength)
            continue;
        const std::string name = line.substr(c_DevPrefixLength);
        TELMO_LOG("Drive: " + name);
        const std::string node = "/dev/" + name + (firstPartition ? "1" : "");
        std::string found;
        switch (checkLabel(client.platform().files(), node, label, found)) {
        case LabelCheck::CannotOpen:
            TELMO_LOG("Could not open dev node " + node);
            continue;
        case LabelCheck::NoLabel:
            TELMO_LOG("No Volume Label found at " + node);
            continue;
        case LabelCheck::Mismatch:
            logLabelChecked(found);
            TELMO_LOG("Incorrect Volume Label. Expected " + label + " got " + found);
            continue;
        case LabelCheck::Match:
            logLabelChecked(found);
            TELMO_LOG("Correct Volume Label found at " + node);
            disk = name;
            return true;
        }
    }
    TELMO_LOG("Volume Label NOT found. Bailing");
    return true;
}

// A node that did not show up is made from the disk's numbers, the first
// partition following the disk; the caller's next attempt finds it.
void createNode(hostcmd::Host& host, const std::string& name, const std::string& node)
{
    TELMO_LOG("dev node not found " + node);
    TELMO_LOG("creating dev node");
    std::string listing;
    if (host.runCapture({"ls", "-al", "/dev/" + name}, listing) == -1) {
        TELMO_LOG("Could not creat dev node");
        return;
    }
    const std::string columns = hostcmd::sizeColumns(listing);
    std::string major;
    unsigned long minor = 0;
    if (columns.empty() || !hostcmd::parseDeviceNumbers(columns, major, minor)) {
        TELMO_LOG("Could not find major/minor numbers. Bailing");
        return;
    }
    std::string shown = columns;
    if (!shown.empty() && shown.back() == '\n')
        shown.pop_back();
    TELMO_LOG("Major and Minor Numbers obtained (" + shown + ")");
    const std::string minorText = std::to_string(minor + 1);
    TELMO_LOG("Major = " + major + ", Minor = " + minorText);
    TELMO_LOG("mknod " + node + " b " + major + " " + minorText);
    if (host.runQuiet({"mknod", node, "b", major, minorText}) != 0)
        TELMO_LOG("Creation of dev node failed");
}

std::string sysfsScan(secureTelmo& client, const std::string& label, int firstPartition)
{
    platform::Files& files = client.platform().files();
    if (!files.exists("/sys/block"))
        return {};
    TELMO_LOG("Sysfs exists");
    std::string model;
    for (unsigned pass = 0; pass < c_ScanPasses && model.empty(); ++pass) {
        client.cm_sleep(c_PassWaitSeconds);
        TELMO_LOG("Finding if TWDRIVE is present");
        model = client.host().lastModelLine("TWDRIVE");
        if (!model.empty()) {
            TELMO_LOG("Model: " + model);
            break;
        }
        TELMO_LOG("not found");
        TELMO_LOG("Finding if " + label + " is present");
        TELMO_LOG("grep -r " + label + " /sys/block/sd*/device/model | tail -1");
        model = client.host().lastModelLine(label);
        if (!model.empty()) {
            TELMO_LOG("Model: " + model);
            break;
        }
        TELMO_LOG("not found");
    }
    if (model.empty()) {
        TELMO_LOG("Cannot locate device. Bailing");
        return {};
    }
    const std::string name = hostcmd::diskOfModelLine(model);
    if (name.empty())
        return {};
    TELMO_LOG("Drive: " + name);
    const std::string node = "/dev/" + name + (firstPartition ? "1" : "");

    TELMO_LOG("Waiting for dev node to show up");
    bool seen = false;
    for (unsigned wait = 0; wait < c_NodeWaits; ++wait) {
        client.cm_sleep(1);
        if (nodeExists(files, node)) {
            TELMO_LOG("dev node found");
            seen = true;
            break;
        }
        TELMO_LOG("dev node not found");
    }
    if (!nodeExists(files, node)) {
        createNode(client.host(), name, node);
        return {};
    }
    if (!seen) {
        TELMO_LOG("unable to open dev node " + node);
        return {};
    }
    TELMO_LOG("Trying to open dev node " + node);
    std::string found;
    switch (checkLabel(files, node, label, found)) {
    case LabelCheck::CannotOpen:
        TELMO_LOG("unable to open dev node " + node);
        return {};
    case LabelCheck::NoLabel:
        TELMO_LOG("No Volume Label found. Bailing");
        return {};
    case LabelCheck::Mismatch:
        logLabelChecked(found);
        TELMO_LOG("Incorrect Volume Label. Expected " + label + " got " + found);
        return {};
    case LabelCheck::Match:
        break;
    }
    logLabelChecked(found);
    TELMO_LOG("Correct Volume Label found at " + node);
    return name;
}

} // namespace

std::string secureTelmo::getDeviceNode(std::string label, int firstPartition, int method)
{
    TELMO_LOG("getDeviceNode");
    if (method == 1) {
        bool listed = false;
        std::string disk;
        if (scanDisks(*this, label, firstPartition, listed, disk))
            return disk;
        // Without a disk list the kernel's block devices are asked instead.
    }
    return sysfsScan(*this, label, firstPartition);
}
