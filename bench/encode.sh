#!/usr/bin/env bash
# Encoder benchmark: TLameCoder.EncodeFiles (bench driver encode_bench) against the lame command
# line with the same settings, on one 400-second 44.1 kHz stereo WAVE, for CBR 128 and VBR
# quality 2. Runs are paired and interleaved (the order alternates within each pair) so that
# load from other processes falls on both sides alike; the figure is the median of the per-pair
# ratios of wall time, ours / lame (the ratio of user+sys CPU time, less sensitive to the load,
# is printed beside it). Peak memory (maximum resident set size, /usr/bin/time -v) of
# each side, and of ours on a 40-second file, shows whether memory grows with the input.
#
#   bench/encode.sh [pairs]   (default 7; BUILD_DIR picks the build folder, default build;
#                              BENCH_SECONDS shortens the file for a quick try)
# Target: ratio <= 1.03 for both settings; peak memory the same for 40 s and 400 s.
set -euo pipefail

# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"
bench_init encode
pairs=${1:-7}
seconds=${BENCH_SECONDS:-400} # a shorter file for a quick try of the script
bench_need lame /usr/bin/time

driver=$build/bench/encode_bench
if ! bench_build encode_bench; then
  [ -x "$driver" ] || { cat "$work/build.log" >&2; echo "encode.sh: encode_bench not built" >&2; exit 1; }
  echo "encode.sh: the build failed; timing the encode_bench already in $build" >&2
fi

"$driver" wav "$work/in.wav" "$seconds"
"$driver" wav "$work/short.wav" 40

# The component's settings spelled for the command line: stereo, CRC on, not marked original,
# the engine's default buffer constraint (strict ISO off), no ReplayGain analysis, VBR floor 128
# and ceiling 320, the LAME tag only with VBR.
common=(--quiet -m s -p -o --buffer-constraint default --noreplaygain)
# set_mode cbr|vbr: the two commands of one setting, in the arrays ours and ref.
set_mode() {
  case $1 in
  cbr)
    ours=("$driver" cbr 128 "$work/in.wav" "$work/ours.mp3")
    ref=(lame "${common[@]}" -b 128 -t "$work/in.wav" "$work/lame.mp3")
    ;;
  vbr)
    ours=("$driver" vbr 2 "$work/in.wav" "$work/ours.mp3")
    ref=(lame "${common[@]}" -V 2 -b 128 -B 320 "$work/in.wav" "$work/lame.mp3")
    ;;
  esac
}



# The settings really are the same: the two MP3 files of the last pair match byte for byte (the
# LAME tag included).
same_output() {
  cmp -s "$work/ours.mp3" "$work/lame.mp3" && echo "byte-identical" ||
    echo "DIFFERENT ($(stat -c %s "$work/ours.mp3") vs $(stat -c %s "$work/lame.mp3") bytes)"
}

printf 'encoder benchmark: %s s WAVE, %s paired runs, %s\n' "$seconds" "$pairs" "$(lame --version | head -n1)"
for mode in cbr vbr; do
  rm -f "$work/ours_$mode" "$work/lame_$mode" "$work/ratio_$mode"
  set_mode "$mode"
  for ((i = 0; i < pairs; i++)); do
    if ((i % 2 == 0)); then
      bench_run "ours_$mode" "${ours[@]}"
      bench_run "lame_$mode" "${ref[@]}"
    else
      bench_run "lame_$mode" "${ref[@]}"
      bench_run "ours_$mode" "${ours[@]}"
    fi
  done
  paste -d' ' "$work/ours_$mode" "$work/lame_$mode" | awk '{print $1 / $4}' >"$work/ratio_$mode"
  ratio=$(median <"$work/ratio_$mode")
  cpu_ratio=$(paste -d' ' "$work/ours_$mode" "$work/lame_$mode" | awk '{print $3 / $6}' | median)
  t_ours=$(awk '{print $1}' "$work/ours_$mode" | median)
  t_lame=$(awk '{print $1}' "$work/lame_$mode" | median)
  m_ours=$(awk '{print $2}' "$work/ours_$mode" | sort -g | tail -n1)
  m_lame=$(awk '{print $2}' "$work/lame_$mode" | sort -g | tail -n1)
  if [ "$mode" = cbr ]; then
    short=("$driver" cbr 128 "$work/short.wav" "$work/short.mp3")
  else
    short=("$driver" vbr 2 "$work/short.wav" "$work/short.mp3")
  fi
  rm -f "$work/short_$mode"
  bench_run "short_$mode" "${short[@]}"
  m_short=$(awk '{print $2}' "$work/short_$mode")
  label=$([ "$mode" = cbr ] && echo "CBR 128" || echo "VBR q2 ")
  printf '%s  wall-time ratio ours/lame median %.3f (pairs: %s)\n' "$label" "$ratio" \
    "$(awk '{printf "%.3f ", $1}' "$work/ratio_$mode")"
  printf '         cpu-time (user+sys) ratio median %.3f\n' "$cpu_ratio"
  printf '         wall median ours %.2f s, lame %.2f s; peak RSS ours %s KiB (40 s input: %s KiB), lame %s KiB; output %s\n' \
    "$t_ours" "$t_lame" "$m_ours" "$m_short" "$m_lame" "$(same_output)"
done
