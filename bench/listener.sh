#!/usr/bin/env bash
# What the listener's options cost, measured through vozodaz-cli on a 20-track disc image written
# by make-test-disc (tracks of 30 s, 20 s taken from each, CBR 128):
#  1. --normalize --fade-in 50 --fade-out 1000 against the plain job. Target: ratio <= 1.10.
#  2. --start auto (which reads every track whole) against the plain job. Target: ratio <= 1.5.
#  Paired, interleaved runs; each figure is the median of the per-pair ratios of wall time.
#  3. Peak memory (maximum resident set size) of the job with every option on, 100 s segments of
#     40 tracks of 110 s. Target: under 32 MiB.
#
#   bench/listener.sh [pairs]   (default 7; BUILD_DIR picks the build folder, default build)
set -euo pipefail

# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"
bench_init listener
pairs=${1:-7}
bench_need /usr/bin/time
bench_build vozodaz-cli make-test-disc || { cat "$work/build.log" >&2; exit 1; }
cli=$build/cli/vozodaz-cli
mtd=$build/tools/make-test-disc

"$mtd" --tracks 20 --length 30s "$work/d20.cue" >/dev/null
"$mtd" --tracks 40 --length 110s "$work/d40.cue" >/dev/null
plain=("$cli" --quiet --image "$work/d20.cue" --folder "$work/out" --bitrate 128)
timed() { local t0 t1; t0=$(now); "$@" >/dev/null; t1=$(now); awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.4f\n", b - a}'; }

# compare <label> <target> <extra options...>: paired runs of the plain job and the job with them.
compare() {
  local label=$1 target=$2 a b
  shift 2
  : >"$work/ratios"; : >"$work/a"; : >"$work/b"
  for i in $(seq 1 "$pairs"); do
    if [ $((i % 2)) -eq 1 ]; then a=$(timed "${plain[@]}" "$@"); b=$(timed "${plain[@]}"); else b=$(timed "${plain[@]}"); a=$(timed "${plain[@]}" "$@"); fi
    echo "$a" >>"$work/a"; echo "$b" >>"$work/b"
    awk -v a="$a" -v b="$b" 'BEGIN {printf "%.4f\n", a / b}' >>"$work/ratios"
  done
  echo "$label: with $(median <"$work/a") s, plain $(median <"$work/b") s," \
    "median ratio $(median <"$work/ratios") (target <= $target)"
}

compare "1. --normalize --fade-in 50 --fade-out 1000" 1.10 --normalize --fade-in 50 --fade-out 1000
compare "2. --start auto" 1.5 --start auto

/usr/bin/time -f %M -o "$work/mem" "$cli" --quiet --image "$work/d40.cue" --folder "$work/out" \
  --length 100 --normalize --fade-in 50 --fade-out 1000 --start auto >/dev/null
echo "3. Peak memory, every option on, 40 x 100 s: $(awk '{printf "%.1f", $1 / 1024}' "$work/mem") MiB (target < 32 MiB)"
