#!/bin/sh
# Builds the libFuzzer targets of tests/fuzz in build-fuzz (clang, with the address and undefined-behaviour
# sanitizers) and runs each for SECONDS seconds (default 15) on its seed corpus and every regression input.
# New inputs the runs find go to build-fuzz/corpus, never into the repository; a failing input is written to
# build-fuzz/artifacts and the script fails.
#
#   tools/fuzz.sh [SECONDS [TARGET...]]      e.g. tools/fuzz.sh 3600 fuzz_command_file
set -e
cd "$(dirname "$0")/.."
seconds=${1:-15}
[ $# -gt 0 ] && shift
targets=${*:-fuzz_command_file fuzz_answer fuzz_entry_number fuzz_sim_command}

tools/install-deps.sh
cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKELDRO_FUZZ=ON -DKELDRO_SANITIZE=address,undefined \
    -DBUILD_TESTING=OFF
cmake --build build-fuzz --target $targets

mkdir -p build-fuzz/artifacts
for target in $targets; do
    name=${target#fuzz_}
    found=build-fuzz/corpus/$name
    mkdir -p "$found"
    set -- "$found" "tests/fuzz/corpus/$name"
    [ -d "tests/fuzz/regressions/$name" ] && set -- "$@" "tests/fuzz/regressions/$name"
    dictionary=""
    [ -f "tests/fuzz/$name.dict" ] && dictionary="-dict=tests/fuzz/$name.dict"
    echo "== $target for ${seconds}s"
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 "build-fuzz/tests/fuzz/$target" -max_total_time="$seconds" \
        -timeout=60 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="build-fuzz/artifacts/$target-" \
        $dictionary "$@"
done
