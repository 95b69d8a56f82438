// The clock of the side-by-side benchmarks: CPU seconds of the whole
// process (all its threads), so time the machine gives to other processes
// does not count against either side.
#ifndef BENCH_BENCHCLOCK_H
#define BENCH_BENCHCLOCK_H

#include <ctime>

inline double BenchCpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

#endif
