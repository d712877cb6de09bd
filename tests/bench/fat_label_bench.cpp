// The volume label of a 2 GiB FAT32 volume (a sparse image whose FATs take
// more than 65,535 sectors, root directory over four clusters spread across
// the volume, label in the last): how many reads one label look-up makes,
// how many bytes they bring in, and how long it takes; a benchmark run by
// hand, not a test.
#include "repository/FatLabel.h"

#include "tests/bench/IoCounters.h"
#include "tests/repository/FatImageBuilder.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace fatimage;
using bench::IoCounters;
using bench::ioCounters;

int main(int argc, char** argv)
{
    const std::string dir = argc > 1 ? argv[1] : "/tmp";
    std::string path = dir + "/fat-label-bench-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0) {
        std::perror("mkstemp");
        return 1;
    }
    close(fd);

    const Geometry g = fat32Large();
    Image image(g);
    std::vector<std::string> full;
    for (uint32_t i = 0; i < image.clusterSize() / 32; i++)
        full.push_back(fileEntry("FILLER  BIN"));
    const std::vector<uint32_t> chain = {2, 1000003, 2500007, 4200000};
    image.setRootChain(chain, {full, full, full, {fileEntry("LAST    BIN"), labelEntry("TLM022")}});
    if (!image.writeTo(path)) {
        std::perror("write image");
        return 1;
    }

    // What reading /proc/self/io costs by itself.
    const IoCounters c0 = ioCounters();
    const IoCounters c1 = ioCounters();
    const IoCounters overhead{c1.readCalls - c0.readCalls, c1.bytesRead - c0.bytesRead};

    const IoCounters before = ioCounters();
    device* dev = open_dev(path.c_str());
    char* label = nullptr;
    const int rc = dev ? getLabel(dev, 0, &label) : -1;
    const IoCounters after = ioCounters();
    const std::string found = label ? label : "(none)";
    const uint32_t headLength = dev ? dev->headLength : 0;
    const uint32_t windowLength = dev ? dev->windowLength : 0;
    close_dev(dev);

    const int rounds = 2000;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; i++) {
        DeviceHandle d = openDevice(path.c_str());
        char* l = nullptr;
        if (!d || getLabel(d.get(), 0, &l) != 0 || !l) {
            std::printf("look-up %d failed\n", i);
            return 1;
        }
    }
    const double perLookup =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
    unlink(path.c_str());

    std::printf("image: %.2f GiB sparse FAT32, %u sectors per FAT x %u, root over %zu clusters\n",
                static_cast<double>(image.size()) / (1u << 30), g.sectorsPerFat, g.fatCount, chain.size());
    std::printf("result %d, label \"%s\"\n", rc, found.c_str());
    std::printf("%-34s %llu\n", "read calls", after.readCalls - before.readCalls - overhead.readCalls);
    std::printf("%-34s %llu\n", "bytes read", after.bytesRead - before.bytesRead - overhead.bytesRead);
    std::printf("%-34s %u + %u of %u + %u\n", "head + window bytes held", headLength, windowLength,
                fatlabel::kHeadSize, fatlabel::kWindowSize);
    std::printf("%-34s %.1f us\n", "open, label, release (page cache)", perLookup * 1e6);
    return rc == 0 && found == "TLM022     " ? 0 : 1;
}
