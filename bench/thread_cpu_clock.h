#pragma once

#include <time.h>

// Seconds of CPU time the calling thread has used. A single-threaded path and its limit are both
// timed with it, so that time slices lost to other work on a shared machine count for neither.
inline double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}
