#!/bin/sh
# Builds everything with sanitizers in a tree of its own and runs the tests there; the first report fails
# the run.
#
#   tools/sanitize.sh                    address and undefined behaviour, leaks detected, every test (build-asan)
#   tools/sanitize.sh thread             ThreadSanitizer, the tests labelled threads (build-tsan)
#
# Further arguments go to ctest, e.g. tools/sanitize.sh thread -R test_serial_link.
set -e
cd "$(dirname "$0")/.."
sanitizers=${1:-address,undefined}
[ $# -gt 0 ] && shift
suppressions=$PWD/tests/sanitizers
case $sanitizers in
thread)
    tree=build-tsan
    set -- -L threads "$@"
    # Qt is not instrumented: its own C library calls (copies, allocations, frees) are not counted as memory
    # accesses, as the sanitizer cannot see the atomics that order them; its locks still order the threads.
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1:suppressions=$suppressions/tsan.supp"
    ;;
*)
    tree=build-asan
    export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1
    export LSAN_OPTIONS="suppressions=$suppressions/lsan.supp"
    export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
    ;;
esac
cmake -S . -B "$tree" -G Ninja -DKELDRO_SANITIZE="$sanitizers" -DKELDRO_BENCH=OFF
cmake --build "$tree"
# The tests wait for conditions, never for set times, so they may share the processors.
ctest --test-dir "$tree" --output-on-failure --parallel "$(nproc)" "$@"
