#!/usr/bin/env bash
# Installs what is missing, builds all configurations and runs every test:
# native unit tests, the same tests with ASan+UBSan, the threaded ones with ThreadSanitizer,
# each fuzz target for a bounded time, and the portable and window tests cross-compiled and
# run under Wine for x86 and x64, in four prefixes (x86, x64 and both answering as Windows XP).
# Arguments go to CTest (-R window, say).
set -euo pipefail
. "$(dirname "$0")/build-root.sh"
root=$sorvik_root
cd "$root"
bash scripts/setup.sh
mkdir -p "$sorvik_build"

# A display for the tests that need no display of their own, and the four prefixes, made
# while the configurations build: making a prefix is mostly waiting on Wine. A test that
# needs a prefix before it is ready waits for it (sorvik_ensure_prefix).
. scripts/wine-env.sh x86
sorvik_ensure_display
prefixes=(x86 x64 x86-xp x64-xp)
sorvik_ensure_prefixes "${prefixes[@]}" >"$sorvik_build/prefixes.log" 2>&1 &
prefixes_pid=$!
# A set of test mounts for each window test, named as its prefix, so that the four run side by
# side (wine-run.sh takes the set that SORVIK_TEST_BED names).
. scripts/test-mounts.sh
end_test_bed() {
  wait "$prefixes_pid" 2>/dev/null || { cat "$sorvik_build/prefixes.log" >&2; echo "test: a Wine prefix could not be made" >&2; }
  sorvik_unmount_test_dirs
  sorvik_end_wine "${prefixes[@]}"
  sorvik_stop_display
}
trap end_test_bed EXIT
for set in "${prefixes[@]}"; do sorvik_mount_test_dirs "$set"; done

bash scripts/build.sh

# At least six tests at once (the four window tests and two more), more with more processors.
jobs=$(($(nproc) + 2))
[ "$jobs" -ge 6 ] || jobs=6
cd "$sorvik_build/native"
ctest --output-on-failure --no-tests=error -j "${SORVIK_TEST_JOBS:-$jobs}" --timeout 1800 "$@"
