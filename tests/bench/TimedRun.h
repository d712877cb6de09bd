// One whole program run in this process (what main does), timed for the
// benchmarks.
#ifndef KESTRUN_TESTS_BENCH_TIMED_RUN_H
#define KESTRUN_TESTS_BENCH_TIMED_RUN_H

#include "kestrun/Common/FWKWrapper.h"

#include "tests/support/ArgumentVector.h"

#include <chrono>
#include <string>
#include <vector>

namespace testing_support {

struct TimedRun {
    int rc = -1;
    double seconds = 0;
};

inline TimedRun timedRun(const std::vector<std::string>& args)
{
    ArgumentVector argv(args);
    TimedRun run;
    const auto start = std::chrono::steady_clock::now();
    run.rc = runKestrun(argv.argc(), argv.argv());
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return run;
}

}  // namespace testing_support

#endif
