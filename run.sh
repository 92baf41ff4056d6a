#!/usr/bin/env bash
# Installs what building and running need, builds the programs, writes the demo disc image and
# runs the main job on it: the window when a display is there, else the command line into
# build/demo-out/.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps build
scripts/build --programs

demo_dir=build/demo-disc
demo="$PWD/$demo_dir/demo.cue"
if [ ! -f "$demo" ]; then
  mkdir -p "$demo_dir"
  build/tools/make-test-disc --lengths 45s,32s,58s,40s,36s,51s,30s,60s,44s,38s "$demo" >/dev/null
fi
echo "Demo disc: $demo (10 tracks, 30-60 s each)"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "Opening the window with the demo disc in the drive list..."
  VOZODAZ_DISC_IMAGES="$demo${VOZODAZ_DISC_IMAGES:+:$VOZODAZ_DISC_IMAGES}" exec build/app/vozodaz
fi

echo "No display: running the command line on the demo disc."
echo "Drives:"
build/cli/vozodaz-cli --image "$demo" --list-drives | sed 's/^/  /'
mp3=$(build/cli/vozodaz-cli --image "$demo" --folder build/demo-out --name demo-intro | tail -n 1)
echo "Made $mp3 ($(stat -c %s "$mp3") bytes): 20 s of each of the 10 tracks at 128 kbit/s."
echo "With a display, the window opens with:"
echo "  VOZODAZ_DISC_IMAGES=$demo build/app/vozodaz"
