#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop gets: every file in its
# place (and the test tool left out), the menu entry and metainfo passing their validators when
# those are installed, manual pages covering every option, and a completion that parses.
# Usage: check-install.sh <build dir>
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

fail=0
expected=(
  bin/vozodaz
  bin/vozodaz-cli
  share/applications/org.example.vozodaz.desktop
  share/metainfo/org.example.vozodaz.metainfo.xml
  share/icons/hicolor/scalable/apps/vozodaz.svg
  share/man/man1/vozodaz.1.gz
  share/man/man1/vozodaz-cli.1.gz
  share/bash-completion/completions/vozodaz-cli
  share/doc/vozodaz/LICENSE
  share/vozodaz/translations/vozodaz_en.qm
)
for size in 16 24 32 48 64 128 256; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/vozodaz.png")
done
for f in "${expected[@]}"; do
  [ -s "$prefix/$f" ] || { echo "missing: $f"; fail=1; }
done
installed=$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)
unexpected=$(comm -13 <(printf '%s\n' "${expected[@]}" | sort) <(echo "$installed"))
[ -z "$unexpected" ] || { echo "not expected: $unexpected"; fail=1; }

if command -v desktop-file-validate >/dev/null; then
  out=$(desktop-file-validate "$prefix/share/applications/org.example.vozodaz.desktop" 2>&1) || true
  if [ -n "$out" ]; then
    echo "desktop-file-validate: $out"
    fail=1
  fi
else
  echo "desktop-file-validate not installed: skipped"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net --pedantic \
    "$prefix/share/metainfo/org.example.vozodaz.metainfo.xml" >/dev/null 2>&1 ||
    { appstreamcli validate --no-net --pedantic \
        "$prefix/share/metainfo/org.example.vozodaz.metainfo.xml"; fail=1; }
else
  echo "appstreamcli not installed: skipped"
fi

# Every option of --help is in the manual page, beside the sections added to it.
for program in vozodaz-cli vozodaz; do
  page=$(zcat "$prefix/share/man/man1/$program.1.gz")
  options=$(LC_ALL=C QT_QPA_PLATFORM=offscreen "$prefix/bin/$program" --help |
    grep -oE '^ +(-[a-z], )?--[a-z-]+' | grep -oE -- '--[a-z-]+$')
  [ -n "$options" ] || { echo "$program --help lists no option"; fail=1; }
  for option in $options; do
    grep -q -- "${option//-/\\\\-}" <<<"$page" || { echo "$program.1 lacks $option"; fail=1; }
  done
  for section in "EXIT STATUS" ENVIRONMENT FILES VOZODAZ_DISC_IMAGES; do
    grep -q "$section" <<<"$page" || { echo "$program.1 lacks $section"; fail=1; }
  done
done
# The pages are in English, made of what the programs say in English, and name no folder of the
# machine that built them (help2man writes a path's '-' as '\-').
build_path=$(cd "$build" && pwd)
for program in vozodaz-cli vozodaz; do
  page=$(zcat "$prefix/share/man/man1/$program.1.gz")
  if LC_ALL=C grep -qE '\?{3,}|[^[:print:][:space:]]' <<<"$page"; then
    echo "$program.1 has text that is not plain English: $(LC_ALL=C grep -m1 -E '\?{3,}|[^[:print:][:space:]]' <<<"$page")"
    fail=1
  fi
  for path in "$build_path" "${build_path//-/\\-}"; do
    if grep -qF -- "$path" <<<"$page"; then
      echo "$program.1 names the build folder: $(grep -m1 -F -- "$path" <<<"$page")"
      fail=1
    fi
  done
  grep -q "^Usage: $program \|^\\fB$program\\fR \[\|^\.B $program" <<<"$page" ||
    { echo "$program.1 does not show the usage by the program's name"; fail=1; }
done
bash -n "$prefix/share/bash-completion/completions/vozodaz-cli" || fail=1

[ $fail -eq 0 ] && echo "install: ${#expected[@]} files in place"
exit $fail
