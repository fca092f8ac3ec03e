#!/usr/bin/env bash
# Builds the program and starts it under Wine (in a private Xvfb when there is no display).
# Usage: run.sh [--x64] [sorvik arguments...]; an argument naming an existing Linux file or
# folder is passed as its Windows path. The exit code is the program's.
set -euo pipefail
. "$(dirname "$0")/build-root.sh"
root=$sorvik_root
arch=x86
if [ "${1:-}" = "--x64" ]; then arch=x64; shift; fi
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" "$arch" >/dev/null
. "$root/scripts/wine-env.sh" "$arch"
sorvik_ensure_display
sorvik_ensure_prefix
trap sorvik_stop_display EXIT
args=()
for a in "$@"; do
  if [ -e "$a" ]; then args+=("$(winepath -w "$a" 2>/dev/null)"); else args+=("$a"); fi
done
status=0
wine "$sorvik_build/$arch/sorvik.exe" "${args[@]}" || status=$?
exit $status
