#!/usr/bin/env bash
# The whole intro job in each format other than MP3, through vozodaz-cli on a disc image written
# by make-test-disc (20 s of each of 20 tracks, tags on), against the ffmpeg command line encoding
# the equivalent 400-second WAV with the same settings (codec, rate, bitrate or quality, as the
# table in formats/IntroFormat.h maps --bitrate 128 and --vbr 2). Paired, interleaved runs; the
# figure is the median of the per-pair ratios of wall time, job / ffmpeg. Target <= 1.10 each.
# Peak memory (maximum resident set size, /usr/bin/time -f %M) of both sides.
#
#   bench/formats.sh [pairs]   (default 5; BUILD_DIR picks the build folder, default build)
# Time it on a Release build (the sanitizer build of CI costs the job 1.3-2.2x and its memory
# grows several-fold): cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release
# -DVOZODAZ_BUILD_TESTS=OFF, then BUILD_DIR=$PWD/build-rel bench/formats.sh.
set -euo pipefail

# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"
bench_init formats
pairs=${1:-5}
bench_need ffmpeg /usr/bin/time
bench_build vozodaz-cli make-test-disc || { cat "$work/build.log" >&2; exit 1; }
cli=$build/cli/vozodaz-cli
mtd=$build/tools/make-test-disc

"$mtd" --tracks 20 --length 30s "$work/d20.cue" >/dev/null
# The WAV the job encodes: the first 20 s of each track.
"$mtd" --tracks 20 --length 20s "$work/equiv.cue" >/dev/null
bench_wav_of_bin "$work/equiv.bin" "$work/equiv.wav"

# case: <label> <vozodaz-cli options> | <ffmpeg options> <extension>
cases=(
  "opus CBR 128|--format opus --bitrate 128|-c:a libopus -b:a 128k -vbr constrained -ar 48000|opus"
  "opus VBR 2|--format opus --vbr 2|-c:a libopus -b:a 128k -vbr on -ar 48000|opus"
  "aac CBR 128|--format aac --bitrate 128|-c:a aac -b:a 128k|m4a"
  "flac|--format flac|-c:a flac|flac"
  "vorbis CBR 128|--format vorbis --bitrate 128|-c:a libvorbis -b:a 128k|ogg"
  "vorbis VBR 2|--format vorbis --vbr 2|-c:a libvorbis -q:a 6|ogg"
)
timed() { # timed <file for peak KiB> <command...>: prints the wall time
  local out=$1 t0 t1
  shift
  t0=$(now)
  /usr/bin/time -f %M -o "$out" "$@" >/dev/null
  t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.4f\n", b - a}'
}

echo "Whole job (20 tracks x 20 s, tags on) against ffmpeg on the 400 s WAV, $pairs pairs; $(ffmpeg -version | head -n1 | cut -d' ' -f1-3)"
for c in "${cases[@]}"; do
  IFS='|' read -r label ours theirs ext <<<"$c"
  # shellcheck disable=SC2206
  job=("$cli" --quiet --image "$work/d20.cue" --folder "$work/out" $ours)
  # shellcheck disable=SC2206
  ref=(ffmpeg -v error -y -i "$work/equiv.wav" $theirs "$work/ref.$ext")
  : >"$work/ratios"; : >"$work/job"; : >"$work/ref"; : >"$work/mj"; : >"$work/mr"
  for i in $(seq 1 "$pairs"); do
    if [ $((i % 2)) -eq 1 ]; then
      a=$(timed "$work/m1" "${job[@]}"); b=$(timed "$work/m2" "${ref[@]}")
    else
      b=$(timed "$work/m2" "${ref[@]}"); a=$(timed "$work/m1" "${job[@]}")
    fi
    echo "$a" >>"$work/job"; echo "$b" >>"$work/ref"
    cat "$work/m1" >>"$work/mj"; cat "$work/m2" >>"$work/mr"
    awk -v a="$a" -v b="$b" 'BEGIN {printf "%.4f\n", a / b}' >>"$work/ratios"
  done
  printf '%-15s job %6.2f s, ffmpeg %6.2f s, ratio %.3f (target <= 1.10); peak RSS job %s KiB, ffmpeg %s KiB; sizes %s / %s bytes\n' \
    "$label" "$(median <"$work/job")" "$(median <"$work/ref")" "$(median <"$work/ratios")" \
    "$(sort -g "$work/mj" | tail -n1)" "$(sort -g "$work/mr" | tail -n1)" \
    "$(stat -c %s "$work/out/cd-intro.$ext")" "$(stat -c %s "$work/ref.$ext")"
done
