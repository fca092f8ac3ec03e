#!/usr/bin/env bash
# Runs one fuzz target of the fuzz build for a bounded time over its seed corpus.
# New inputs go to a scratch folder, never into the repository.
set -euo pipefail
name=$1
. "$(dirname "$0")/build-root.sh"
root=$sorvik_root
seconds=${SORVIK_FUZZ_SECONDS:-30}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
seeds="$root/fuzz/corpus/${name%_fuzz}"
mkdir -p "$scratch/found"
args=("$scratch/found")
[ -d "$seeds" ] && args+=("$seeds")
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
cd "$scratch"
"$sorvik_build/fuzz/$name" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=64 -print_final_stats=1 "${args[@]}" 2>&1 | tail -n 25
exit "${PIPESTATUS[0]}"
