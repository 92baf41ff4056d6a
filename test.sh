#!/usr/bin/env bash
# Installs what building and testing need, builds everything, and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps build test
scripts/build
# Leak reports from inside the windowing and font libraries are not ours (scripts/lsan.supp).
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
(cd build && ctest --output-on-failure -j"$(nproc)")
# Every fuzz target briefly over its seed corpus (its own clang build in build-fuzz/).
fuzz/run
