// The kernel's own count of this process's read calls and bytes, for the
// benchmarks that report how much a step reads.
#ifndef TESTS_BENCH_IO_COUNTERS_H
#define TESTS_BENCH_IO_COUNTERS_H

#include <fstream>
#include <string>

namespace bench {

struct IoCounters {
    unsigned long long readCalls = 0;
    unsigned long long bytesRead = 0;
};

inline IoCounters ioCounters()
{
    IoCounters c;
    std::ifstream in("/proc/self/io");
    std::string key;
    unsigned long long value;
    while (in >> key >> value) {
        if (key == "syscr:")
            c.readCalls = value;
        else if (key == "rchar:")
            c.bytesRead = value;
    }
    return c;
}

} // namespace bench

#endif
