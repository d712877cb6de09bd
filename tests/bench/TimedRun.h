// One whole program run in this process (what main does) on the given host,
// timed for the benchmarks. The repository is that of a machine without
// the IPMI library.
#ifndef KESTRUN_TESTS_BENCH_TIMED_RUN_H
#define KESTRUN_TESTS_BENCH_TIMED_RUN_H

#include "kestrun/Common/FWKWrapper.h"

#include "tests/support/ArgumentVector.h"
#include "tests/support/ScriptedRepositoryClient.h"

#include <chrono>
#include <string>
#include <vector>

namespace testing_support {

struct TimedRun {
    int rc = -1;
    double seconds = 0;
};

inline TimedRun timedRun(platform::Platform& host, const std::vector<std::string>& args)
{
    ArgumentVector argv(args);
    UnavailableRepository repository;
    TimedRun run;
    const auto start = std::chrono::steady_clock::now();
    run.rc = runKestrun(argv.argc(), argv.argv(), host, repository);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return run;
}

}  // namespace testing_support

#endif
