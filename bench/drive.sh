#!/usr/bin/env bash
# The whole intro job on a CD drive: vozodaz-cli reads the emulated drive (tests/emulated-drive,
# preloaded) at 16x with its seek and spin-up times, through libcdio's Linux driver and
# libcdio-paranoia, as a real drive is read. The disc has 10 tracks of 60 s (a sine with a noise
# floor, make-test-disc --hiss, so paranoia's matching has real audio to work on); the job takes
# 20 s from the start of each track with the default options (CBR 128).
#
# The figure is the job's wall time (/usr/bin/time, median of the runs) against the drive's
# minimum for the same work: the segments' sectors read once at 16x, one seek per track in
# proportion to the full stroke (from the end of a segment to the start of the next), and one
# spin-up. Target <= 1.3. The drive's log gives the sectors read, how many of them were read more
# than once (a clean disc is read once, but for the sector each read shares with the one before;
# paranoia verifies every sector against a second read only after trouble), and those past the
# segments. The same job on the disc image (no drive) is timed too: the part of the wall time that
# is the program's own work (encoding included) rather than the drive's; the job's time less that
# part, against the drive's minimum, is what the reading costs, whatever else the machine runs.
#
#   bench/drive.sh [runs]   (default 3; BUILD_DIR picks the build folder, default build)
set -euo pipefail

# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"
bench_init drive
runs=${1:-3}
bench_need /usr/bin/time
bench_build vozodaz-cli make-test-disc vozodaz-emulated-drive || { cat "$work/build.log" >&2; exit 1; }
cli=$build/cli/vozodaz-cli
mtd=$build/tools/make-test-disc
drive=$build/tools/libvozodaz-emulated-drive.so

tracks=10 track_s=60 segment_s=20 speed=16 seek_ms=150 spinup_ms=2000
"$mtd" --tracks "$tracks" --length "${track_s}s" --hiss 40 "$work/disc.cue" >/dev/null

# run_job LOG: one job on the emulated drive; prints its wall time in seconds.
run_job() {
  rm -rf "$work/out" "$1"
  VOZODAZ_EMULATED_DRIVES="/dev/sr0=$work/disc.cue,speed=$speed,seek=$seek_ms,spinup=$spinup_ms" \
    VOZODAZ_EMULATED_DRIVE_LOG=$1 LD_PRELOAD=$drive \
    ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 \
    /usr/bin/time -f %e -o "$work/wall" "$cli" --quiet --folder "$work/out" >/dev/null
  cat "$work/wall"
}

echo "Whole job on the emulated drive ($tracks tracks x $track_s s, $segment_s s of each, ${speed}x," \
  "seek $seek_ms ms, spin-up $spinup_ms ms), $runs runs"
: >"$work/walls"
for i in $(seq 1 "$runs"); do run_job "$work/drive$i.log" >>"$work/walls"; done
wall=$(median <"$work/walls")

# The drive's minimum: 75 sectors a second at 1x.
minimum=$(awk -v n="$tracks" -v t="$track_s" -v s="$segment_s" -v x="$speed" -v seek="$seek_ms" \
  -v spin="$spinup_ms" 'BEGIN {
    read = n * s / x; moves = (n - 1) * seek / 1000 * (t - s) / (n * t)
    printf "%.3f", spin / 1000 + read + moves }')
echo "   job median $wall s, drive minimum $minimum s," \
  "ratio $(awk -v a="$wall" -v b="$minimum" 'BEGIN {printf "%.2f", a / b}') (target <= 1.3)"

# What the drive read in the first run: sectors, sectors read more than once, sectors outside the
# segments (the segments are the first segment_s * 75 sectors of every track); and the time the
# drive took for those reads by its model (the reads at speed, the seeks, one spin-up), which the
# machine's load does not change.
awk -v len=$((track_s * 75)) -v seg=$((segment_s * 75)) -v n="$tracks" -v x="$speed" \
  -v seek="$seek_ms" -v spin="$spinup_ms" -v minimum="$minimum" '
  $2 == "read" {
    for (s = $3; s < $3 + $4; ++s) { if (seen[s]++) again++; else distinct++; if (s % len >= seg) outside++ }
    total += $4; reads++
    d = $3 - head; if (d < 0) d = -d; if (d > n * len) d = n * len
    moving += seek / 1000 * d / (n * len); head = $3 + $4 }
  END {
    need = n * seg
    printf "   sectors read %d for %d needed (%.2fx): %d read more than once, %d outside the segments\n",
      total, need, total / need, again, outside
    busy = spin / 1000 + total / (75 * x) + moving
    printf "   the drive busy %.2f s by its model (%d reads, %.2f s of seeks), ratio %.2f\n",
      busy, reads, moving, busy / minimum }' "$work/drive1.log"

: >"$work/own"
for i in $(seq 1 "$runs"); do
  /usr/bin/time -f %e -o "$work/wall" "$cli" --quiet --image "$work/disc.cue" --folder "$work/out" >/dev/null
  cat "$work/wall" >>"$work/own"
done
own=$(median <"$work/own")
echo "   the same job on the disc image: $own s (the program's own work)"
echo "   the job less its own work: $(awk -v a="$wall" -v o="$own" 'BEGIN {printf "%.2f", a - o}') s," \
  "ratio $(awk -v a="$wall" -v o="$own" -v b="$minimum" 'BEGIN {printf "%.2f", (a - o) / b}')" \
  "(the reading's share)"
