#pragma once
// CPU time for the benchmarks: the machine is shared, and wall time would
// mostly measure the neighbours. Peers run in other processes are timed the
// same way.
#include <time.h>

namespace kavoskop::bench {

// CPU seconds of the whole process (all its threads).
inline double cpuZeit() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// CPU seconds of the calling thread only.
inline double threadCpuZeit() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

}  // namespace kavoskop::bench
