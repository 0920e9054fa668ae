#pragma once

#include <cstdio>

// The first line of every benchmark: the build it measures. Figures from an unoptimised tree are not those of
// the program users run, so such a run says so loudly.
inline void print_build_line() {
    std::printf("build: %s, %s\n", KELDRO_BENCH_BUILD_TYPE, KELDRO_BENCH_OPTIMISATION);
#ifndef __OPTIMIZE__
    std::printf("WARNING: UNOPTIMISED BUILD. These figures are not those of the program users run; configure "
                "with -DCMAKE_BUILD_TYPE=RelWithDebInfo or Release.\n");
#endif
    std::fflush(stdout);
}
