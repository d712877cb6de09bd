// The rollback copy of images of 8, 32 and 128 MiB: the image queued (its
// digest taken) and carried through the drop-box passes with their
// manifests, on a drop box in a temporary directory. The system's cp and
// mkdir that the passes run are done in-process by the file system's own
// copy, which holds no file data in the process, so the figures are the
// transfer's own. Each case runs in a child of its own, which first loads
// the image into memory as an update run has it; the figures are the time
// of the step, the child's peak resident size above the same child that
// only loads the image, and the read calls and bytes the step made (the
// queue digest, the copy and each chunk's digest in the drop box).
// A benchmark run by hand, not a test.
#include "kestrun/Platform/RealPlatform.h"
#include "repository/CopyQueue.h"
#include "repository/secureTelmo.h"
#include "tests/bench/IoCounters.h"
#include "tests/support/FakePlatform.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// cp and mkdir as the passes ask for them; every other command (sync)
// does nothing.
class CopyingRunner : public platform::Processes {
public:
    int run(const std::vector<std::string>& argv, const platform::ProcessOptions&) override
    {
        std::error_code ec;
        if (argv.size() == 3 && argv[0] == "/bin/cp") {
            std::filesystem::path to = argv[2];
            if (std::filesystem::is_directory(to))
                to /= std::filesystem::path(argv[1]).filename();
            std::filesystem::copy_file(argv[1], to, std::filesystem::copy_options::overwrite_existing, ec);
        } else if (!argv.empty() && (argv[0] == "mkdir" || argv[0] == "/bin/mkdir")) {
            std::filesystem::create_directories(argv.back(), ec);
        }
        return ec ? 1 : 0;
    }
    int runCapture(const std::vector<std::string>&, std::string&, bool) override { return 0; }
};

class NoSleep : public platform::Clock {
public:
    void sleepSeconds(unsigned) override {}
    long processorTicks() override { return m_ticks += 10; }
    long ticksPerSecond() override { return 100; }

private:
    long m_ticks = 0;
};

void writeImage(const std::string& path, size_t size)
{
    std::ofstream out(path, std::ios::binary);
    std::vector<char> block(1 << 20);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i * 131 + 7);
    for (size_t done = 0; done < size; done += block.size())
        out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), size - done)));
}

// In the child: load the image, then (unless onlyLoad) run the passes.
int child(const std::string& dir, const std::string& image, bool onlyLoad)
{
    // The machine's files, no system command run, no wait.
    CopyingRunner runner;
    NoSleep sleeper;
    platform::RealPlatform machine;
    testing_support::ComposedPlatform host(machine);
    host.withProcesses(runner).withClock(sleeper);
    struct stat st {};
    ::stat(image.c_str(), &st);
    std::vector<char> loaded(static_cast<size_t>(st.st_size));
    std::ifstream in(image, std::ios::binary);
    in.read(loaded.data(), static_cast<std::streamsize>(loaded.size()));
    if (onlyLoad)
        return loaded.empty() ? 1 : 0;

    const std::string box = dir + "/box/";
    std::filesystem::remove_all(box);
    ::mkdir(box.c_str(), 0755);
    const bench::IoCounters before = bench::ioCounters();
    const auto start = std::chrono::steady_clock::now();
    secureTelmo client(host);
    client.StartCopyFile();
    client.AddFile(image, "tlm022/4711/current/image.bin", filecopy);
    const uint32_t granted = copyTransferSize(client.copyEntries());
    unsigned position = 0, passes = 0;
    while (position < client.copyEntries().size()) {
        std::ostringstream manifest;
        AddCfgHdr(&manifest);
        if (!client.populateDynPart(box, &manifest, position, granted))
            return 2;
        AddCfgFtr(&manifest);
        writeWholeFile(host.files(), box + "update.xml", manifest.str());
        ++passes;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const bench::IoCounters after = bench::ioCounters();
    std::printf("%u %.3f %u %llu %llu\n", passes, seconds, granted, after.readCalls - before.readCalls,
                after.bytesRead - before.bytesRead);
    return loaded.empty() ? 1 : 0;
}

struct Result {
    std::string line;
    long peakKiB = 0;
};

Result runChild(const char* self, const std::string& dir, const std::string& image, bool onlyLoad)
{
    int pipeFd[2];
    if (::pipe(pipeFd) != 0)
        std::exit(1);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFd[1], 1);
        ::close(pipeFd[0]);
        execl(self, self, "--child", dir.c_str(), image.c_str(), onlyLoad ? "load" : "copy", static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(pipeFd[1]);
    Result r;
    char buf[256];
    ssize_t n;
    while ((n = ::read(pipeFd[0], buf, sizeof buf)) > 0)
        r.line.append(buf, static_cast<size_t>(n));
    ::close(pipeFd[0]);
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    r.peakKiB = usage.ru_maxrss;
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::string(argv[1]) == "--child")
        return child(argv[2], argv[3], std::string(argv[4]) == "load");

    char templ[] = "/tmp/rollback-bench-XXXXXX";
    const char* dir = ::mkdtemp(templ);
    if (!dir)
        return 1;
    const std::pair<const char*, size_t> cases[] = {
        {"8 MiB image", 8u << 20}, {"32 MiB image", 32u << 20}, {"128 MiB image", 128u << 20}};
    std::printf("%-14s %10s %6s %8s %8s %10s %10s %10s %10s %8s\n", "case", "bytes", "passes", "seconds", "MiB/s",
                "drop box B", "peak KiB", "above load", "reads", "read MiB");
    for (const auto& c : cases) {
        const std::string image = std::string(dir) + "/image.bin";
        writeImage(image, c.second);
        const Result load = runChild(argv[0], dir, image, true);
        const Result copy = runChild(argv[0], dir, image, false);
        unsigned passes = 0, granted = 0;
        double seconds = 0;
        unsigned long long reads = 0, readBytes = 0;
        std::sscanf(copy.line.c_str(), "%u %lf %u %llu %llu", &passes, &seconds, &granted, &reads, &readBytes);
        std::printf("%-14s %10zu %6u %8.3f %8.1f %10u %10ld %10ld %10llu %8.1f\n", c.first, c.second, passes,
                    seconds, seconds > 0 ? c.second / seconds / 1048576.0 : 0.0, granted, copy.peakKiB,
                    copy.peakKiB - load.peakKiB, reads, readBytes / 1048576.0);
        ::unlink(image.c_str());
    }
    std::printf("one chunk of the largest drop box: %u KiB\n", (maxDropBoxSize - eps) / 1024);
    std::filesystem::remove_all(dir);
    return 0;
}
