#!/usr/bin/env bash
# Runs a Windows program of the build under Wine: wine-run.sh x86|x64 program.exe [args...]
# With SORVIK_TEST_MOUNT_SET, the program gets the test mounts of that set (test-mounts.sh).
set -euo pipefail
arch=$1; shift
. "$(dirname "$0")/wine-env.sh" "$arch"
if [ -n "${SORVIK_TEST_MOUNT_SET:-}" ]; then
  . "$(dirname "$0")/test-mounts.sh"
  sorvik_use_test_dirs "$SORVIK_TEST_MOUNT_SET"
fi
sorvik_ensure_display
sorvik_ensure_prefix
trap sorvik_stop_display EXIT
status=0
wine "$@" || status=$?
exit $status
