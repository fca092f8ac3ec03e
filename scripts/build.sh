#!/usr/bin/env bash
# Builds one or more configurations: native (g++), fuzz (clang, ASan+UBSan, libFuzzer),
# tsan (clang, ThreadSanitizer, the unit tests only), x86 (i686-w64-mingw32), x64
# (x86_64-w64-mingw32). Default: all five.
# SORVIK_BUILD_ROOT (default build) is where they go (scripts/build-root.sh); SORVIK_BUILD_TARGET,
# when set, builds only that target of each.
set -euo pipefail
. "$(dirname "$0")/build-root.sh"
root=$sorvik_root
cd "$root"
jobs=$(nproc)
broot=$sorvik_build
configs=("$@")
[ ${#configs[@]} -eq 0 ] && configs=(native fuzz tsan x86 x64)

# Configures every time, so that the cache always holds the options given here (a folder
# configured once with other -D options would keep them). A configure of an unchanged folder
# takes a second or two and rebuilds nothing.
configure() { # dir, extra cmake args...
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
}

for config in "${configs[@]}"; do
  case "$config" in
    native) configure "$broot/native" -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc -DSORVIK_REGISTER_ALL=ON -DSORVIK_BUILD_ROOT="$broot" ;;
    fuzz) configure "$broot/fuzz" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
            -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVIK_FUZZ=ON -DSORVIK_SANITIZE=ON ;;
    tsan) configure "$broot/tsan" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
            -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVIK_TSAN=ON ;;
    x86) configure "$broot/x86" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" ;;
    x64) configure "$broot/x64" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64.cmake" ;;
    *) echo "build.sh: unknown configuration $config" >&2; exit 2 ;;
  esac
  echo "== build $config"
  target=${SORVIK_BUILD_TARGET:-}
  [ "$config" = tsan ] && target=sorvik_unit_tests
  cmake --build "$broot/$config" -j "$jobs" ${target:+--target "$target"}
done
