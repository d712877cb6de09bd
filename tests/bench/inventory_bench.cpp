// Time and peak memory of enumeration plus inventory for the largest server
// the StoreLib records allow (3 libraries, 16 controllers each, 256 physical
// devices per controller) and for a quarter and a half of its devices. Each
// size runs in a child process so that its peak resident size is its own.
// Not a test: run it by hand (kestrun_inventory_bench).
#include "tests/support/DriveImageBuilder.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/SimPackage.h"
#include "tests/bench/TimedRun.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using nlohmann::json;
using testing_support::SimPackage;

namespace {

const int CONTROLLERS = 16;
const int FULL_DEVICES = 256;

json device(int id)
{
    if (id == 0)
        return {{"id", id}, {"scsiDevType", 13},
                {"inquiry", {{"vendor", "QORVA"}, {"product", "SAS/SATA BP"}, {"revision", "1.05"}}},
                {"diag", {{"4", {{"backplane", "1.05"}, {"driveBay", "2.10"}}}}}};
    if (id == 1)
        return {{"id", id}, {"scsiDevType", 0x0F},
                {"inquiry", {{"vendor", "QORVA"}, {"product", "SAS2 BP U746"}, {"revision", "1.02"}}}};
    if (id % 2 == 0)
        return {{"id", id}, {"scsiDevType", 0}, {"interface", "SAS"},
                {"inquiry", {{"vendor", "VELDRA"}, {"product", "VLD146SA356"}, {"revision", "HS09"}}},
                {"vpd", {{"dc", {{"componentId", "15314"}}}}}};
    return {{"id", id}, {"scsiDevType", 0}, {"interface", "SATA"},
            {"inquiry", {{"vendor", "ATA"}, {"product", "MRL ML1602ABQS"}, {"revision", "3B05"}}},
            {"ataLog99", {{"componentId", "11467"}}}};
}

json serverWith(int devicesPerController)
{
    static const char* const libraries[] = {"libstorelib.so", "libstorelibir.so", "libstorelibir-2.so"};
    json description = {{"libraries", json::object()}};
    for (int lib = 0; lib < 3; ++lib) {
        json controllers = json::array();
        for (int c = 0; c < CONTROLLERS; ++c) {
            json devices = json::array();
            for (int d = 0; d < devicesPerController; ++d)
                devices.push_back(device(d));
            controllers.push_back(
                {{"id", std::to_string((lib << 24) | c)},
                 {"info", {{"vendorId", "0x1000"}, {"deviceId", "0x0060"}, {"subVendorId", "0x1028"},
                           {"subDeviceId", "0x1F0C"}, {"productName", "Controller"}, {"packageVersion", "1.0"}}},
                 {"pci", {{"bus", c}, {"device", 0}, {"function", 0}}},
                 {"driverVersion", "1.0"},
                 {"devices", devices}});
        }
        description["libraries"][libraries[lib]] = {{"controllers", controllers}};
    }
    return description;
}

// One inventory run in this process; prints its table row.
int measure(int devicesPerController)
{
    SimPackage package;
    package.describe(serverWith(devicesPerController));
    testing_support::ScopedChdir cwd(package.dir());
    testing_support::FakePlatform host;
    const testing_support::TimedRun run = testing_support::timedRun(host, {"-i", "-o", "inventory.xml"});
    const int rc = run.rc;
    const double seconds = run.seconds;

    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    const std::string document = testing_support::readFile(package.tempDir().file("inventory.xml"));
    // The digest shows at a glance that a faster build writes the same bytes.
    const unsigned long long digest =
        testing_support::fnv1a64(reinterpret_cast<const uint8_t*>(document.data()), document.size());
    std::printf("%8d %8d %10.3f %12ld %12zu %4d  %016llx\n", devicesPerController,
                3 * CONTROLLERS * devicesPerController, seconds, usage.ru_maxrss, document.size(), rc, digest);
    std::fflush(stdout);
    return rc;
}

}  // namespace

// Sizes (devices per controller) may be given on the command line, for a
// profile of one size: kestrun_inventory_bench 256
int main(int argc, char** argv)
{
    std::vector<int> sizes = {FULL_DEVICES / 4, FULL_DEVICES / 2, FULL_DEVICES};
    if (argc > 1) {
        sizes.clear();
        for (int i = 1; i < argc; ++i)
            sizes.push_back(std::max(1, std::min(FULL_DEVICES, std::atoi(argv[i]))));
    }
    std::printf("%8s %8s %10s %12s %12s %4s  %s\n", "pd/ctrl", "devices", "seconds", "maxrss(KiB)", "doc bytes", "rc",
                "doc FNV-1a 64");
    std::fflush(stdout);
    int failures = 0;
    for (int devices : sizes) {
        const pid_t pid = fork();
        if (pid == 0)
            _exit(measure(devices) == 0 ? 0 : 1);
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            ++failures;
    }
    return failures == 0 ? 0 : 1;
}
