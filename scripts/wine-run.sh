#!/usr/bin/env bash
# Runs a Windows program of the build under Wine, in the prefix of an architecture:
#   wine-run.sh x86|x64|x86-xp|x64-xp[-shardK] program.exe [args...]
# SORVIK_TEST_BED (set for each window test) gives the program a test bed of its own, so that
# window tests run side by side: the test mounts of that set (test-mounts.sh) and a display of
# its own, since the clipboard and the focus belong to a display. A Wine server left in the
# prefix by an earlier run is waited for, so that none of its processes stays on another display.
set -euo pipefail
arch=$1; shift
. "$(dirname "$0")/wine-env.sh" "$arch"
if [ -n "${SORVIK_TEST_BED:-}" ]; then
  . "$(dirname "$0")/test-mounts.sh"
  sorvik_use_test_dirs "$SORVIK_TEST_BED"
  sorvik_own_display
else
  sorvik_ensure_display
fi
sorvik_ensure_prefix
sorvik_hold_prefix
[ -z "${SORVIK_TEST_BED:-}" ] || wineserver -w 8>&-
trap sorvik_stop_display EXIT
status=0
wine "$@" 8>&- || status=$?
exit $status
