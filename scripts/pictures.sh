#!/usr/bin/env bash
# Takes the README pictures: builds the x86 program and the driver (scripts/pictures-driver.cpp),
# starts sorvik.exe on Wine's virtual desktop in a private Xvfb, runs a File job (with an .md5
# file beside the input) and a Text job and opens the About box through the driver, and writes
# docs/file-page.png, docs/text-page.png and docs/about-box.png.
set -euo pipefail
. "$(dirname "$0")/build-root.sh"
root=$sorvik_root
cd "$root"
broot=$sorvik_build
SORVIK_BUILD_TARGET="sorvik sorvik_pictures_driver" bash scripts/build.sh x86 >/dev/null

. scripts/wine-env.sh x86
work=$(mktemp -d)
desktop_pid=
cleanup() {
  [ -n "$desktop_pid" ] && kill "$desktop_pid" 2>/dev/null || true
  sorvik_stop_display
  rm -f "$WINEPREFIX/dosdevices/d:"
  rm -rf "$work"
}
trap cleanup EXIT

# A display of its own, so that the picture shows nothing else.
sorvik_own_display
sorvik_ensure_prefix
cp "$broot/x86/sorvik_pictures_driver.exe" "$work/pictures-driver.exe"

# The input file with its checksum file beside it, so that the File page shows a verification.
cp "$broot/x86/sorvik.exe" "$work/sorvik.exe"
head -c 3000000 /dev/urandom > "$work/ubuntu-24.04-desktop.iso"
printf '%s *ubuntu-24.04-desktop.iso\r\n' "$(md5sum "$work/ubuntu-24.04-desktop.iso" | cut -d' ' -f1)" \
  > "$work/ubuntu-24.04-desktop.md5"
# The input sits on a drive D: of its own, so that the picture shows a plain path.
ln -sfn "$work" "$WINEPREFIX/dosdevices/d:"
winpath='D:\ubuntu-24.04-desktop.iso'
winprogram=$(winepath -w "$work/sorvik.exe" 2>/dev/null)
winresult=$(winepath -w "$work/result.txt" 2>/dev/null)
windriver=$(winepath -w "$work/pictures-driver.exe" 2>/dev/null)

# Runs the driver on the program's desktop and waits for its result file (close writes none).
drive() { # driver arguments...
  rm -f "$work/result.txt"
  wine explorer /desktop=shot,900x600 "$windriver" "$winresult" "$winprogram" "$@" >/dev/null 2>&1
  [ "$1" = close ] && return 0
  for _ in $(seq 1 900); do [ -s "$work/result.txt" ] && break; sleep 0.1; done
}

shoot() { # name, driver arguments...
  local name=$1; shift
  wine explorer /desktop=shot,900x600 "$work/sorvik.exe" "$winpath" >/dev/null 2>&1 &
  desktop_pid=$!
  # The driver finds the window itself; this only lets the desktop settle first.
  sleep 2
  drive "$@"
  local x y w h state
  read -r x y w h state < "$work/result.txt" || { echo "pictures: no window for $name" >&2; return 1; }
  state=${state%$'\r'}   # the driver writes a text file: CR LF
  [ "$state" = done ] || echo "pictures: the $name job did not finish in time" >&2
  mkdir -p docs
  import -window root "$work/root.png"
  convert "$work/root.png" -crop "${w}x${h}+${x}+${y}" +repage "docs/$name.png"
  echo "docs/$name.png ${w}x${h}"
  drive close x
  # The desktop ends with its last window; it is ended by its id only if it lingers.
  for _ in $(seq 1 50); do kill -0 "$desktop_pid" 2>/dev/null || break; sleep 0.1; done
  kill "$desktop_pid" 2>/dev/null || true
  wait "$desktop_pid" 2>/dev/null || true
  desktop_pid=
}

shoot file-page file "$winpath"
shoot text-page text "The quick brown fox jumps over the lazy dog"
shoot about-box about x
