#!/usr/bin/env bash
# Installs what building and testing need, builds everything, and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
say() { echo "test.sh: $*"; }
say "checking the Debian packages building and testing need (scripts/install-deps build test)"
scripts/install-deps build test
say "building everything into build/ (programs, tests, benchmarks, manual pages)"
scripts/build
# Leak reports from inside the windowing and font libraries are not ours (scripts/lsan.supp).
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
say "running every test (ctest in build/)"
(cd build && ctest --output-on-failure -j"$(nproc)")
# Every fuzz target briefly over its seed corpus (its own clang build in build-fuzz/).
say "fuzz targets: a clang build of their own in build-fuzz/, then each over its seeds for 2 s"
fuzz/run
say "done"
