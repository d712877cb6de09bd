// The repository's file digest over a 256 MiB file beside md5sum and
// "openssl dgst -md5" on the same file in the same run; a benchmark run by
// hand, not a test. Each tool runs five times and its best time counts, so
// all of them see the file in the page cache.
#include "repository/Md5Wrapper.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

const size_t kFileSize = 256u << 20;
const int kRuns = 5;

// Reads the clock itself, so the call belongs directly behind the timed work; steady_clock does
// not jump when the system time is set.
double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Runs the tool with an argument vector (no shell) and returns the first
// 32 characters it prints, the digest in both tools' output forms.
bool runTool(const std::vector<std::string>& args, std::string& digest)
{
    int out[2];
    if (pipe(out) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The tool's standard output becomes the pipe's write end; its copy of the read end is closed
    // as it has no use for it.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    // The entries point into args, which outlives the spawn; the null pointer ends the list.
    argv.push_back(nullptr);
    pid_t pid;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its own write end before reading, or read would never report end of
    // file and the loop below would hang.
    close(out[1]);
    std::string text;
    char buf[256];
    ssize_t n;
    // Reads until the tool closes its output, so it cannot block on a full pipe before waitpid
    // collects it. A failed spawn skips the loop.
    while (rc == 0 && (n = read(out[0], buf, sizeof buf)) > 0)
        text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    // A tool missing from the PATH can show as a nonzero rc or as a child that exits with 127;
    // both give false.
    if (rc != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    // md5sum: "<digest>  <path>"; openssl: "MD5(<path>)= <digest>".
    const size_t eq = text.find("= ");
    // In "MD5(/tmp/x)= 0123..." the match is at the equals sign, so the digest starts two
    // characters later; without a match it starts at 0.
    digest = text.substr(eq == std::string::npos ? 0 : eq + 2, 32);
    return true;
}

// One contender's line in the table. A best of 0 means no time yet; ok turns true with the first
// successful run and later failures leave it so.
struct Row {
    std::string name;
    double best = 0;
    std::string digest;
    bool ok = false;
};

} // namespace

int main(int argc, char** argv)
{
    std::string dir = argc > 1 ? argv[1] : "/tmp";
    std::string path = dir + "/md5-bench-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0) {
        std::perror("mkstemp");
        return 1;
    }
    {
        std::vector<unsigned char> block(1 << 20);
        // Xorshift generator: the fixed seed gives the same file content in every run, and it must
        // not be zero, since zero would only yield zeros.
        uint32_t x = 2463534242u;
        // The file size is a whole number of 1 MiB blocks, so 256 rounds write it exactly.
        for (size_t written = 0; written < kFileSize; written += block.size()) {
            for (unsigned char& b : block) {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                b = static_cast<unsigned char>(x);
            }
            if (write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) {
                std::perror("write");
                return 1;
            }
        }
        close(fd);
    }

    std::vector<Row> rows(3);
    rows[0].name = "md5wrapper::getHashFromFile";
    rows[1].name = "md5sum";
    rows[2].name = "openssl dgst -md5";
    md5wrapper md5;
    for (int run = 0; run < kRuns; run++) {
        for (size_t r = 0; r < rows.size(); r++) {
            Row& row = rows[r];
            std::string digest;
            // For the two tools the time includes starting the process and reading its output; the
            // wrapper runs in this process.
            const auto start = std::chrono::steady_clock::now();
            bool ok;
            if (r == 0) {
                digest = md5.getHashFromFile(path);
                ok = digest.size() == 32;
            } else if (r == 1) {
                ok = runTool({"md5sum", path}, digest);
            } else {
                ok = runTool({"openssl", "dgst", "-md5", path}, digest);
            }
            const double t = seconds(start);
            if (!ok)
                continue;
            row.ok = true;
            row.digest = digest;
            if (row.best == 0 || t < row.best)
                row.best = t;
        }
    }
    unlink(path.c_str());

    const double mib = static_cast<double>(kFileSize) / (1 << 20);
    double fastestTool = 0;
    // Starts at 1 to leave the wrapper out; a tool that never succeeded has no time to divide by
    // and is passed over.
    for (size_t r = 1; r < rows.size(); r++)
        if (rows[r].ok && mib / rows[r].best > fastestTool)
            fastestTool = mib / rows[r].best;
    std::printf("%-30s %10s %10s  %s\n", "digest of 256 MiB", "best s", "MiB/s", "digest");
    int rc = 0;
    for (const Row& row : rows) {
        if (!row.ok) {
            std::printf("%-30s %10s\n", row.name.c_str(), "not run");
            continue;
        }
        std::printf("%-30s %10.3f %10.1f  %s\n", row.name.c_str(), row.best, mib / row.best, row.digest.c_str());
        // Only rows that ran get here, so a missing tool does not fail the benchmark, while a
        // differing digest does.
        if (row.digest != rows[0].digest)
            rc = 1;
    }
    // Above 1 the wrapper is faster: 0.4 s is 640 MiB/s, against 512 MiB/s for a tool at 0.5 s the
    // ratio is 1.25.
    if (fastestTool > 0)
        std::printf("ratio to the faster tool: %.2f\n", (mib / rows[0].best) / fastestTool);
    if (rc)
        std::printf("DIGESTS DIFFER\n");
    return rc;
}
