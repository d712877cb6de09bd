// qbsetup -m on result documents and qbsetup -i on inventories of 1,000 to
// 16,000 devices: wall time per run and the growth from 4,000 to 16,000
// devices (linear work gives about 4). A program run by hand, not a test.
#include "tests/qbsetup/package/ProgramRun.h"
#include "tests/qbsetup/package/bench/BenchDocuments.h"

#include "tests/qbsetup/support/FakePlatform.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace {

using bench_documents::resultDocument;
using program_testing::runIn;

std::string inventory(int devices)
{
    std::string text = "<KRXInventory lang=\"en\">";
    for (int i = 0; i < devices; ++i) {
        const std::string n = std::to_string(i);
        text += "<Device componentID=\"" + n + "\" display=\"Disk " + n +
                "\"><Application componentType=\"FRMW\" version=\"1.0\" display=\"Disk " + n + " firmware\"/></Device>";
    }
    return text + "</KRXInventory>";
}

double secondsOf(const std::string& dir, const std::vector<std::string>& arguments, std::size_t& bytes)
{
    const auto start = std::chrono::steady_clock::now();
    const program_testing::Outcome outcome = runIn(dir, QBSETUP_PROGRAM, arguments);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    bytes = outcome.output.size();
    return took.count();
}

}  // namespace

int main()
{
    // The recording fake is the process's platform: nothing reaches the machine.
    qbtest::processFake();
    program_testing::PackageDir dir;
    dir.write("package.xml", bench_documents::smallPackage());
    const int sizes[] = {1000, 4000, 16000};
    double message[3], complete[3];
    std::printf("%8s %12s %12s %14s %12s\n", "devices", "-m seconds", "-m output", "-i seconds", "-i output");
    for (int k = 0; k < 3; ++k) {
        dir.write("result.xml", resultDocument(sizes[k]));
        dir.write("inv.xml", inventory(sizes[k]));
        std::size_t messageBytes = 0, inventoryBytes = 0;
        message[k] = secondsOf(dir.path(), {"-m", "result.xml"}, messageBytes);
        complete[k] = secondsOf(dir.path(), {"-i", "0B1D", "-b", "A07"}, inventoryBytes);
        std::printf("%8d %12.3f %12zu %14.3f %12zu\n", sizes[k], message[k], messageBytes, complete[k], inventoryBytes);
    }
    std::printf("16k/4k: -m %.2f, -i %.2f\n", message[2] / message[1], complete[2] / complete[1]);
    return 0;
}
