#!/usr/bin/env bash
# Installs what is missing, builds all configurations and runs every test:
# native unit tests, the same tests with ASan+UBSan, the threaded ones with ThreadSanitizer,
# each fuzz target for a bounded time, and the portable and window tests cross-compiled and
# run under Wine for x86 and x64, in four prefixes (x86, x64 and both answering as Windows XP).
# Arguments go to CTest (-R window, say).
#
# SORVIK_CONFIGS, for a quicker loop, names a part of that: configurations (native fuzz tsan
# x86 x64) and Wine prefixes (x86 x64 x86-xp x64-xp; x86 and x64 name both the build and its
# prefix, x86-xp and x64-xp the XP prefix, which needs that build too), with spaces between.
# Only those are built, only those prefixes and their test mounts made, and CTest leaves out
# the tests of everything else. The native build is configured in any case, since CTest runs
# from there. SORVIK_CONFIGS=x64 builds x64, makes its prefix and runs its tests;
# SORVIK_CONFIGS="x64 x64-xp" adds its window tests as Windows XP.
#
# SORVIK_WINDOW_SHARDS=N splits each window test into N tests that run side by side, each with
# every N-th test of the program (GoogleTest's sharding), in a prefix, on a display and with test
# mounts of its own: window-wine-x64-shard1 in the prefix x64, window-wine-x64-shard2 in a copy
# of it (x64-shard2), and so on. The copies are made at the first run with that many shards.
set -euo pipefail
. "$(dirname "$0")/build-root.sh"
root=$sorvik_root
cd "$root"

# The tests of each part, as CTest names them (CMakeLists.txt).
tests_of() { # part
  case $1 in
    native) echo '^(unit-native|includes|includes-self-test)$' ;;
    fuzz) echo '^(unit-sanitized|fuzz-.*)$' ;;
    tsan) echo '^unit-tsan$' ;;
    x86 | x64) echo "-$1(-self-test|-shard[0-9]+)?\$" ;;
    x86-xp | x64-xp) echo "^window-wine-$1(-shard[0-9]+)?\$" ;;
    *) return 1 ;;
  esac
}

prefixes=(x86 x64 x86-xp x64-xp)
builds=()
exclude=
read -ra parts <<<"${SORVIK_CONFIGS:-}"
if [ ${#parts[@]} -gt 0 ]; then
  for part in "${parts[@]}"; do
    tests_of "$part" >/dev/null || { echo "test: SORVIK_CONFIGS: unknown part $part" >&2; exit 2; }
  done
  named() { [[ " ${parts[*]} " == *" $1 "* ]]; }
  # In the order of the default build, which deals them to its two streams.
  for config in x86 x64 fuzz native tsan; do
    if named "$config" || named "$config-xp"; then builds+=("$config"); fi
  done
  chosen=()
  for prefix in "${prefixes[@]}"; do named "$prefix" && chosen+=("$prefix"); done
  prefixes=(${chosen[@]+"${chosen[@]}"})
  for part in native fuzz tsan x86 x64 x86-xp x64-xp; do
    named "$part" || exclude+=${exclude:+|}$(tests_of "$part")
  done
fi

shards=${SORVIK_WINDOW_SHARDS:-1}
case $shards in
  *[!0-9]* | 0*) echo "test: SORVIK_WINDOW_SHARDS: not a number from 1 up: $shards" >&2; exit 2 ;;
esac
export SORVIK_WINDOW_SHARDS=$shards
# The copies of the prefixes for the shards after the first, which run in the prefix itself.
for prefix in ${prefixes[@]+"${prefixes[@]}"}; do
  for ((shard = 2; shard <= shards; shard++)); do prefixes+=("$prefix-shard$shard"); done
done

bash scripts/setup.sh
mkdir -p "$sorvik_build"

# A display for the tests that need no display of their own, and the prefixes, made while
# the configurations build: making a prefix is mostly waiting on Wine. A test that needs a
# prefix before it is ready waits for it (sorvik_ensure_prefix).
. scripts/wine-env.sh x86
prefixes_pid=
if [ ${#prefixes[@]} -gt 0 ]; then
  sorvik_ensure_display
  sorvik_ensure_prefixes "${prefixes[@]}" >"$sorvik_build/prefixes.log" 2>&1 &
  prefixes_pid=$!
fi
# A set of test mounts for each window test, named as its prefix, so that the four run side by
# side (wine-run.sh takes the set that SORVIK_TEST_BED names).
. scripts/test-mounts.sh
end_test_bed() {
  if [ -n "$prefixes_pid" ]; then
    wait "$prefixes_pid" 2>/dev/null || { cat "$sorvik_build/prefixes.log" >&2; echo "test: a Wine prefix could not be made" >&2; }
  fi
  sorvik_unmount_test_dirs
  [ ${#prefixes[@]} -eq 0 ] || sorvik_end_wine "${prefixes[@]}"
  sorvik_stop_display
}
trap end_test_bed EXIT
for set in ${prefixes[@]+"${prefixes[@]}"}; do sorvik_mount_test_dirs "$set"; done

if [ ${#parts[@]} -eq 0 ]; then
  bash scripts/build.sh
else
  # CTest's list of tests lives in the native build, built or not.
  if [[ " ${builds[*]} " != *" native "* ]]; then SORVIK_CONFIGURE_ONLY=1 bash scripts/build.sh native; fi
  [ ${#builds[@]} -eq 0 ] || bash scripts/build.sh "${builds[@]}"
fi

# With shards, the prefixes first: a copy waits for every Wine run in its prefix to end, and the
# first shard runs there for as long as the others.
if [ "$shards" -gt 1 ] && [ -n "$prefixes_pid" ]; then
  pid=$prefixes_pid
  prefixes_pid=
  wait "$pid" || { cat "$sorvik_build/prefixes.log" >&2; echo "test: a Wine prefix could not be made" >&2; exit 1; }
fi

# At least the window tests (four, or four times the shards) and two more at once, more with
# more processors.
jobs=$(($(nproc) + 2))
[ "$jobs" -ge $((4 * shards + 2)) ] || jobs=$((4 * shards + 2))
# The parts not named are left out, together with what the arguments leave out themselves.
args=("$@")
if [ -n "$exclude" ]; then
  given=
  for i in "${!args[@]}"; do
    case ${args[$i]} in
      -E | --exclude-regex) given=$((i + 1)) ;;
    esac
  done
  if [ -n "$given" ] && [ "$given" -lt ${#args[@]} ]; then
    args[$given]="${args[$given]}|$exclude"
  else
    args+=(-E "$exclude")
  fi
fi
cd "$sorvik_build/native"
ctest --output-on-failure --no-tests=error -j "${SORVIK_TEST_JOBS:-$jobs}" --timeout 1800 ${args[@]+"${args[@]}"}
