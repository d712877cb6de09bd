// One whole program run in this process (wrapper created, run, deleted, as
// main does), timed for the benchmarks.
#ifndef KESTRUN_TESTS_BENCH_TIMED_RUN_H
#define KESTRUN_TESTS_BENCH_TIMED_RUN_H

#include "FWKWrapper.h"

#include "ArgumentVector.h"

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
    FWKWrapper* wrapper = new FWKWrapper;
    wrapper->runFwk(argv.argc(), argv.argv());
    run.rc = wrapper->getRC();
    delete wrapper;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return run;
}

}  // namespace testing_support

#endif
