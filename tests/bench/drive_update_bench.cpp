// Time and peak memory of one drive update (image load, checks, WRITE BUFFER
// download through the stand-in libraries) against the image size, up to the
// largest ".fwh" image: 255 model entries and a payload of 0xFFFFFF bytes,
// the most one WRITE BUFFER's 24-bit length and offset can carry. Each size
// runs in a freshly started process of this program so that its peak
// resident size is its own; the image is written by the parent, so building
// it does not count. The host is the recording fake platform (uname says
// a plain kernel; sleeps are recorded, not slept). Not a test: run it by hand
// (kestrun_drive_update_bench).
#include "tests/support/DriveImageBuilder.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/SimPackage.h"
#include "tests/bench/TimedRun.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using nlohmann::json;
using testing_support::DriveImageBuilder;

namespace {

const size_t MAX_PAYLOAD = 0xFFFFFF;
const int MAX_MODELS = 255;
const char DRIVE_ID[] = "15315";

long peakKiB()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

json server()
{
    json drive = {{"id", 10}, {"scsiDevType", 0}, {"interface", "SAS"},
                  {"inquiry", {{"vendor", "VELDRA"}, {"product", "VLD300SA656"}, {"revision", "HS0B"}}},
                  {"vpd", {{"dc", {{"componentId", DRIVE_ID}}}}}};
    json controller = {{"id", "0x01000000"},
                       {"info", {{"vendorId", "0x1000"}, {"deviceId", "0x7E58"}, {"subVendorId", "0x1028"},
                                 {"subDeviceId", "0x1F10"}, {"productName", "SQ7 SAS Adapter"},
                                 {"packageVersion", "00.25.47.00"}}},
                       {"pci", {{"bus", 5}, {"device", 0}, {"function", 0}}},
                       {"driverVersion", "3.04.07"},
                       {"devices", json::array({drive})}};
    return {{"libraries", {{"libstorelibir.so", {{"controllers", json::array({controller})}}}}}};
}

// The drive's model comes last in a full table, so the check walks it all.
std::vector<uint8_t> imageWithPayload(size_t payload)
{
    DriveImageBuilder builder;
    builder.version("HS0C");
    for (int n = 1; n < MAX_MODELS; ++n)
        builder.model(std::to_string(20000 + n), "OTHER MODEL");
    builder.model(DRIVE_ID, "VLD300SA656");
    builder.payloadOfSize(payload);
    return builder.build();
}

// Bytes WRITE BUFFER delivered, and transfers, from the stand-ins' journal.
void downloaded(unsigned long long& bytes, int& transfers)
{
    std::ifstream in("storelib-sim.drives");
    bytes = 0;
    transfers = 0;
    for (std::string line; std::getline(in, line);) {
        const std::string::size_type at = line.find(" length=");
        if (line.find(" wb ") == std::string::npos || at == std::string::npos)
            continue;
        bytes += std::strtoull(line.c_str() + at + 8, nullptr, 10);
        ++transfers;
    }
}

// Child: one update run in the package directory; prints its table row.
int measure(const std::string& dir, const std::string& label, size_t imageBytes, size_t payload)
{
    testing_support::ScopedChdir cwd(dir);
    testing_support::FakePlatform host;
    host.runner.script("uname -r", 0, "2.6.18-8.el5\n");
    const long before = peakKiB();
    const testing_support::TimedRun run = testing_support::timedRun(host, {"-u", "-s", "images", "-o", "result.xml"});
    const int rc = run.rc;
    const double seconds = run.seconds;
    const long peak = peakKiB();

    unsigned long long bytes = 0;
    int transfers = 0;
    downloaded(bytes, transfers);
    const bool ok = rc == 0 && bytes == payload && transfers == (payload ? 1 : 0);
    const double grownKiB = static_cast<double>(peak - before);
    std::printf("%-6s %10zu %10zu %9.3f %10ld %10ld %10.0f %9.2f %9d %4d %s\n", label.c_str(), imageBytes, payload,
                seconds, before, peak, grownKiB, grownKiB * 1024.0 / static_cast<double>(imageBytes), transfers, rc,
                ok ? "ok" : "FAILED");
    std::fflush(stdout);
    return ok ? 0 : 1;
}

// Parent: lays out a package with the image and runs this program on it.
bool runSize(const char* self, const std::string& label, size_t payload)
{
    testing_support::SimPackage package;
    package.describe(server());
    size_t imageBytes = 0;
    {
        const std::vector<uint8_t> image = imageWithPayload(payload);
        imageBytes = image.size();
        package.tempDir().write("images/HS0C.fwh", std::string(image.begin(), image.end()));
    }
    const std::string sizes[] = {std::to_string(imageBytes), std::to_string(payload)};
    const pid_t pid = fork();
    if (pid == 0) {
        execl(self, self, "--run", package.dir().c_str(), label.c_str(), sizes[0].c_str(), sizes[1].c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 6 && std::string(argv[1]) == "--run")
        return measure(argv[2], argv[3], std::strtoul(argv[4], nullptr, 10), std::strtoul(argv[5], nullptr, 10));

    std::printf("%-6s %10s %10s %9s %10s %10s %10s %9s %9s %4s\n", "size", "image B", "payload B", "seconds",
                "rss0 KiB", "peak KiB", "grown KiB", "grown/img", "transfers", "rc");
    std::fflush(stdout);
    int failures = 0;
    const std::pair<const char*, size_t> sizes[] = {{"tiny", 1000},
                                                    {"1/8", MAX_PAYLOAD / 8},
                                                    {"1/4", MAX_PAYLOAD / 4},
                                                    {"1/2", MAX_PAYLOAD / 2},
                                                    {"full", MAX_PAYLOAD}};
    for (const auto& size : sizes)
        if (!runSize("/proc/self/exe", size.first, size.second))
            ++failures;
    return failures == 0 ? 0 : 1;
}
