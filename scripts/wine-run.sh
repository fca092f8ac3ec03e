#!/usr/bin/env bash
# Runs a Windows program of the build under Wine: wine-run.sh x86|x64 program.exe [args...]
set -euo pipefail
arch=$1; shift
. "$(dirname "$0")/wine-env.sh" "$arch"
sorvik_ensure_display
sorvik_ensure_prefix
trap sorvik_stop_display EXIT
status=0
wine "$@" || status=$?
exit $status
