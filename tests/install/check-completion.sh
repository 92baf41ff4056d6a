#!/usr/bin/env bash
# The bash completion of vozodaz-cli in a plain bash, without the bash-completion package: each
# command line (the word under the cursor last) and the words it must offer, in order.
# Usage: check-completion.sh <completion file> <vozodaz-cli>
set -euo pipefail
completion=$1
program=$2
images=$(mktemp -d)
trap 'rm -rf "$images"' EXIT
# Two drives: the listing works on images that cannot be read too.
export VOZODAZ_DISC_IMAGES="$images/a.cue:$images/b.cue"
mkdir "$images/sub"
touch "$images/disc.cue" "$images/disc.bin" "$images/other.NRG" "$images/front.JPG" "$images/back.png"

fail=0
check() {
  local expected=$1
  shift
  local got
  # shellcheck disable=SC2016 # expanded by the inner bash
  got=$(env -i PATH="$PATH" VOZODAZ_DISC_IMAGES="$VOZODAZ_DISC_IMAGES" ASAN_OPTIONS="${ASAN_OPTIONS:-}" \
    bash --norc --noprofile -c '
      source "$1" || exit 1
      shift
      COMP_WORDS=("$@")
      COMP_CWORD=$(($# - 1))
      _vozodaz_cli "$0" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" || exit 1
      echo "${COMPREPLY[*]}"' "$program" "$completion" vozodaz-cli "$@" 2>&1) || true
  if [ "$got" != "$expected" ]; then
    echo "completion of '$*': got '$got', expected '$expected'"
    fail=1
  fi
}

check "offset sound auto chorus" --start ""
check "sound" --start s
check "opus" --format o
check "--page --paranoia --previews" --p
check "vertical" --video v
check "streaming" --loudness-target s
check "64 80 96 112 128 160 192 224 256 320" --bitrate ""
check "112 128 160 192" --bitrate = 1
check "0 1 2 3 4 5 6 7 8 9" --vbr ""
check "$("$program" --list-drives 2>/dev/null | cut -f1 | tr '\n' ' ' | sed 's/ $//')" --drive ""
check "--length --list-drives --lookup --loudness-target" --l
check "" --offset ""
check "" --tracks ""
check "" --at ""
check "--at" --a
check "--tracks" --tr
check "$images/disc.cue $images/other.NRG $images/sub" --image "$images/"
check "$images/sub" --folder "$images/"
check "$images/back.png $images/front.JPG $images/sub" --cover "$images/"
# Every option once, the short ones too.
options=$(LC_ALL=C "$program" --help | grep -cE '^ +(-[a-z], )?--[a-z]')
# shellcheck disable=SC2016 # expanded by the inner bash
got=$(env -i PATH="$PATH" bash --norc --noprofile -c '
  source "$1"; COMP_WORDS=(vozodaz-cli --); COMP_CWORD=1
  _vozodaz_cli "$0" -- vozodaz-cli; printf "%s\n" "${COMPREPLY[@]}"' "$program" "$completion")
if [ "$(sort -u <<<"$got" | wc -l)" -ne "$(wc -l <<<"$got")" ] || [ "$(wc -l <<<"$got")" -ne "$options" ]; then
  echo "completion of '--': $(tr '\n' ' ' <<<"$got")(expected each of the $options options once)"
  fail=1
fi

[ $fail -eq 0 ] && echo "completion: all cases complete as expected"
exit $fail
