// The program's own figures at scale, each the median of seven runs taken
// in turn with the others (so that load on the machine falls on all of them
// alike): qbsetup -v on inventories of 16,000 devices against the 150 KB
// package (one in four devices a package device, then every one), -m on a
// result document of 16,000 devices, and -m on 4,000 devices with the
// 150 KB package against the same run with the 100-byte one. Wall time and
// peak resident memory per run; each output's size and hash, which must not
// change from run to run (nor from one version of the program to the next:
// the program to run may be named as the argument, the built one by
// default). A program run by hand, not a test.
#include "tests/qbsetup/package/ProgramRun.h"
#include "tests/qbsetup/package/bench/BenchDocuments.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using program_testing::Outcome;
using program_testing::PackageDir;

const int rounds = 7;

std::uint64_t fnv1a(const std::string& bytes)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string program = QBSETUP_PROGRAM;

struct Case {
    std::string name;
    const PackageDir* dir;
    std::vector<std::string> arguments;
    std::vector<double> seconds;
    std::vector<long> peaks;
    std::string output;
    int exitCode = -1;
    bool stable = true;
};

void runOnce(Case& c)
{
    const auto start = std::chrono::steady_clock::now();
    const Outcome outcome = program_testing::runIn(c.dir->path(), program, c.arguments);
    c.seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    c.peaks.push_back(outcome.peakKiB);
    if (c.seconds.size() == 1) {
        c.output = outcome.output;
        c.exitCode = outcome.exitCode;
    } else if (outcome.output != c.output || outcome.exitCode != c.exitCode) {
        c.stable = false;
    }
}

template <typename T>
T median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace bench_documents;
    if (argc > 1)
        program = argv[1];
    const std::string package = largePackage();
    // -v reads inv.xml: one package directory per inventory.
    PackageDir quarter;
    PackageDir all;
    const std::string quarterKnown = inventory(16000, 4);
    const std::string allKnown = inventory(16000, 1);
    quarter.write("inv.xml", quarterKnown);
    all.write("inv.xml", allKnown);
    for (const PackageDir* dir : {&quarter, &all}) {
        dir->write("package.xml", package);
        dir->write("qbconfig.xml", "<QBConfig/>");
    }
    PackageDir large;
    large.write("package.xml", package);
    large.write("result4k.xml", resultDocument(4000));
    PackageDir small;
    small.write("package.xml", smallPackage());
    small.write("result16k.xml", resultDocument(16000));
    small.write("result4k.xml", resultDocument(4000));

    std::vector<Case> cases = {
        {"-v 16k devices, 1 in 4 known", &quarter, {"-v"}, {}, {}, {}},
        {"-v 16k devices, all known", &all, {"-v"}, {}, {}, {}},
        {"-m 16k devices, 100 B package", &small, {"-m", "result16k.xml"}, {}, {}, {}},
        {"-m 4k devices, 150 KB package", &large, {"-m", "result4k.xml"}, {}, {}, {}},
        {"-m 4k devices, 100 B package", &small, {"-m", "result4k.xml"}, {}, {}, {}},
    };
    std::printf("package %zu bytes; inventories %zu and %zu bytes; -m documents %zu and %zu bytes\n",
                package.size(), quarterKnown.size(), allKnown.size(), small.read("result16k.xml").size(),
                small.read("result4k.xml").size());
    for (int round = 0; round < rounds; ++round) {
        for (Case& c : cases)
            runOnce(c);
    }
    std::printf("%-32s %10s %10s %5s %10s %16s\n", "case (median of 7)", "seconds", "peak MiB", "exit", "output B",
                "output hash");
    bool stable = true;
    for (const Case& c : cases) {
        std::printf("%-32s %10.3f %10.1f %5d %10zu %016llx%s\n", c.name.c_str(), median(c.seconds),
                    median(c.peaks) / 1024.0, c.exitCode, c.output.size(),
                    static_cast<unsigned long long>(fnv1a(c.output)), c.stable ? "" : " UNSTABLE");
        stable = stable && c.stable;
    }
    std::printf("-m 150 KB / 100 B package at 4k devices: %.2f\n", median(cases[3].seconds) / median(cases[4].seconds));
    return stable ? 0 : 1;
}
