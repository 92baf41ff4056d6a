#!/usr/bin/env bash
# The whole intro job, measured through vozodaz-cli on disc images written by make-test-disc:
#  1. Time: 20 s of each of 20 tracks at CBR 128 against the lame command line encoding the
#     equivalent 400-second WAV with the same settings; paired, interleaved runs; the figure is the
#     median of the per-pair ratios of wall time, job / lame. Target <= 1.10.
#  2. Peak memory (maximum resident set size) of vozodaz-cli on a 5-track and on a 40-track disc.
#     Target: under 32 MiB, and the two within 2 MiB.
#  3. Cancel latency: from SIGINT to the end of the process, in the capture and in the encoding
#     (median of several runs). Target < 0.2 s.
#
#   bench/job.sh [pairs]   (default 7; BUILD_DIR picks the build folder, default build)
set -euo pipefail

# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"
bench_init job
pairs=${1:-7}
bench_need lame /usr/bin/time
bench_build vozodaz-cli make-test-disc || { cat "$work/build.log" >&2; exit 1; }
cli=$build/cli/vozodaz-cli
mtd=$build/tools/make-test-disc

# Discs: 20 tracks of 30 s for the timing; 5 and 40 tracks for memory.
"$mtd" --tracks 20 --length 30s "$work/d20.cue" >/dev/null
"$mtd" --tracks 5 --length 30s "$work/d5.cue" >/dev/null
"$mtd" --tracks 40 --length 30s "$work/d40.cue" >/dev/null
# The WAV the job encodes: 20 s of each track, i.e. the first 20 s of each track of the disc.
"$mtd" --tracks 20 --length 20s "$work/equiv.cue" >/dev/null
bench_wav_of_bin "$work/equiv.bin" "$work/equiv.wav"

# The component's CBR settings spelled for the command line: stereo, CRC on, no LAME tag.
job=("$cli" --quiet --image "$work/d20.cue" --folder "$work/out" --bitrate 128)
ref=(lame --quiet -m s -p -b 128 -t --noreplaygain "$work/equiv.wav" "$work/ref.mp3")

echo "1. Whole job (20 tracks x 20 s, CBR 128) against lame on the 400 s WAV, $pairs pairs"
: >"$work/ratios"
for i in $(seq 1 "$pairs"); do
  if [ $((i % 2)) -eq 1 ]; then a=$(bench_timed "${job[@]}"); b=$(bench_timed "${ref[@]}"); else b=$(bench_timed "${ref[@]}"); a=$(bench_timed "${job[@]}"); fi
  echo "$a" >>"$work/job"; echo "$b" >>"$work/ref"
  awk -v a="$a" -v b="$b" 'BEGIN {printf "%.4f\n", a / b}' >>"$work/ratios"
done
echo "   job median $(median <"$work/job") s, lame median $(median <"$work/ref") s," \
  "median ratio $(median <"$work/ratios") (target <= 1.10)"

echo "2. Peak memory of vozodaz-cli (20 s of every track, CBR 128)"
for n in 5 40; do
  /usr/bin/time -f %M -o "$work/mem$n" "$cli" --quiet --image "$work/d$n.cue" --folder "$work/out" >/dev/null
  echo "   $n tracks: $(awk '{printf "%.1f", $1 / 1024}' "$work/mem$n") MiB"
done
awk -v a="$(cat "$work/mem5")" -v b="$(cat "$work/mem40")" \
  'BEGIN {d = (b - a) / 1024; printf "   difference %.1f MiB (targets: under 32 MiB, within 2 MiB)\n", d}'

echo "3. Cancel latency (SIGINT to exit), median of 5"
# cancel_once <stderr line to wait for>: prints the seconds from SIGINT to the process's end.
cancel_once() {
  local marker=$1 log=$work/err.log
  : >"$log"
  "$cli" --image "$work/d40.cue" --folder "$work/out" --length 30 2>"$log" >/dev/null &
  local pid=$!
  until grep -q "$marker" "$log"; do sleep 0.005; done
  local t0; t0=$(now)
  kill -INT "$pid"
  wait "$pid" || true
  local t1; t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.4f\n", b - a}'
}
for stage in "Capturing track 3" "Encoding 10%"; do
  : >"$work/lat"
  for _ in 1 2 3 4 5; do cancel_once "$stage" >>"$work/lat"; done
  echo "   at '$stage': $(median <"$work/lat") s (target < 0.2 s)"
done
