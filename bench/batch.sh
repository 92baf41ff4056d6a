#!/usr/bin/env bash
# A batch of disc images through vozodaz-cli --batch with --jobs 2 against --jobs 1, on the same
# six images (10 tracks of 30 s, 20 s of each taken, CBR 128): paired, interleaved runs; the
# figure is the median of the per-pair ratios of wall time, jobs 2 / jobs 1. Target <= 0.6 on two
# idle cores (what two processes at once can give over one, less the batch's own work).
#
#   bench/batch.sh [pairs]   (default 3; BUILD_DIR picks the build folder, a release build is
#                             what counts)
set -euo pipefail

# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"
bench_init batch
pairs=${1:-3}
bench_build vozodaz-cli make-test-disc || { cat "$work/build.log" >&2; exit 1; }
cli=$build/cli/vozodaz-cli
mtd=$build/tools/make-test-disc
mkdir -p "$work/images"
for k in 1 2 3 4 5 6; do
  "$mtd" --tracks 10 --length 30s --title "Album $k" --performer Band "$work/images/$k.cue" >/dev/null
done
run() { rm -rf "$work/out"; bench_timed "$cli" --quiet --batch "$work/images" --folder "$work/out" --jobs "$1" --bitrate 128 2>/dev/null; }

echo "batch of 6 images (10 x 30 s tracks, 20 s each), --jobs 2 against --jobs 1, $pairs pairs, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
: >"$work/ratios"
for i in $(seq 1 "$pairs"); do
  if [ $((i % 2)) -eq 1 ]; then one=$(run 1); two=$(run 2); else two=$(run 2); one=$(run 1); fi
  echo "$one" >>"$work/one"; echo "$two" >>"$work/two"
  awk -v a="$two" -v b="$one" 'BEGIN {printf "%.4f\n", a / b}' >>"$work/ratios"
done
echo "wall median --jobs 1: $(median <"$work/one") s, --jobs 2: $(median <"$work/two") s"
echo "ratio jobs 2 / jobs 1, median $(median <"$work/ratios") (pairs: $(tr '\n' ' ' <"$work/ratios")) target <= 0.6"
