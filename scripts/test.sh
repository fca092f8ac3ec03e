#!/usr/bin/env bash
# Installs what is missing, builds all configurations and runs every test:
# native unit tests, the same tests with ASan+UBSan, the threaded ones with ThreadSanitizer,
# each fuzz target for a bounded time, and the portable and window tests cross-compiled and
# run under Wine for x86 and x64.
set -euo pipefail
. "$(dirname "$0")/build-root.sh"
root=$sorvik_root
cd "$root"
bash scripts/setup.sh
bash scripts/build.sh native fuzz tsan x86 x64

# One display and both prefixes before the tests start, so that the runs can share them.
. scripts/wine-env.sh x86
sorvik_ensure_display
sorvik_ensure_prefix
for prefix in x64 x86-xp x64-xp; do
  . scripts/wine-env.sh $prefix
  sorvik_ensure_prefix
done
# A set of test mounts for each window test, named as its prefix, so that the four run side by
# side (wine-run.sh takes the set that SORVIK_TEST_BED names).
. scripts/test-mounts.sh
for set in x86 x64 x86-xp x64-xp; do sorvik_mount_test_dirs "$set"; done
sorvik_end_wine() {
  local arch
  for arch in x86 x64 x86-xp x64-xp; do WINEPREFIX="$sorvik_build/wine-$arch" wineserver -k 2>/dev/null || true; done
}
trap 'sorvik_unmount_test_dirs; sorvik_end_wine; sorvik_stop_display' EXIT

cd "$sorvik_build/native"
ctest --output-on-failure --no-tests=error -j "${SORVIK_TEST_JOBS:-6}" --timeout 1800 "$@"
