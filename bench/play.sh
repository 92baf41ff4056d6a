#!/usr/bin/env bash
# Listening latency: the time from a click on a track's ▶ in the track dialog to the first sample
# handed to the sound output, on a disc image of 20 tracks of 60 s (bench driver play-bench, with
# an output that plays nothing, offscreen), each click 10 s into the next track, against the bare
# CD-layer work under it in the same run: open the track's stream, seek, read the first 0.1 s.
# Then the same through libcdio-paranoia, as a drive is read. Target: at most 0.3 s a click.
#
#   bench/play.sh [clicks]   (default 100; BUILD_DIR picks the build folder, default build)
# The figures are from a warm page cache: a real drive adds its seek and spin-up.
set -euo pipefail

# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"
bench_init play
runs=${1:-100}
bench_build play-bench make-test-disc || { cat "$work/build.log" >&2; exit 1; }
driver=$(find "$build" -name play-bench -type f -perm -u+x | head -n1)
tool=$build/tools/make-test-disc
if [ -z "$driver" ] || [ ! -x "$tool" ]; then
  echo "play.sh: the bench driver or make-test-disc is missing" >&2
  exit 1
fi
"$tool" --tracks 20 --length 60s "$work/disc.cue" >/dev/null
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
for mode in direct paranoia; do
  flag=()
  [ "$mode" = paranoia ] && flag=(--paranoia)
  echo "$mode:"
  "$driver" "${flag[@]}" "$work/disc.cue" "$runs" 2>/dev/null | tee "$work/$mode.txt" | sed 's/^/  /'
  awk -v mode="$mode" '/^click to first sample/ {
      if ($9 + 0 > 300) { printf "play.sh: %s: the slowest click took %s ms, over the 300 ms target\n", mode, $9; exit 1 }
    }' "$work/$mode.txt"
done
