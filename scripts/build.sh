#!/usr/bin/env bash
# Builds one or more configurations: native (g++), fuzz (clang, ASan+UBSan, libFuzzer),
# tsan (clang, ThreadSanitizer, the threaded unit tests only), x86 (i686-w64-mingw32), x64
# (x86_64-w64-mingw32). Default: all five.
# SORVIK_BUILD_ROOT (default build) is where they go (scripts/build-root.sh); SORVIK_BUILD_TARGET,
# when set, builds only those targets (names with spaces between) of each; SORVIK_CONFIGURE_ONLY=1
# configures them and builds nothing; SORVIK_WINDOW_SHARDS (default 1) is the number of shares
# into which the native build's CTest splits each window test under Wine (scripts/test.sh).
set -euo pipefail
. "$(dirname "$0")/build-root.sh"
root=$sorvik_root
cd "$root"
jobs=$(nproc)
broot=$sorvik_build
configs=("$@")
[ ${#configs[@]} -eq 0 ] && configs=(x86 x64 fuzz native tsan)

# The CMake options of a configuration, into options.
options_of() { # config
  case "$1" in
    native) options=(-DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc -DSORVIK_REGISTER_ALL=ON -DSORVIK_BUILD_ROOT="$broot"
                     -DSORVIK_LANES=$((jobs / 2)) -DSORVIK_WINDOW_SHARDS="${SORVIK_WINDOW_SHARDS:-1}") ;;
    fuzz) options=(-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang
                   -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVIK_FUZZ=ON -DSORVIK_SANITIZE=ON) ;;
    tsan) options=(-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang
                   -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVIK_TSAN=ON) ;;
    x86) options=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake") ;;
    x64) options=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64.cmake") ;;
    *) return 1 ;;
  esac
}
case ${SORVIK_WINDOW_SHARDS:-1} in
  *[!0-9]* | 0*) echo "build.sh: SORVIK_WINDOW_SHARDS: not a number from 1 up: $SORVIK_WINDOW_SHARDS" >&2; exit 2 ;;
esac
for config in "${configs[@]}"; do
  options_of "$config" || { echo "build.sh: unknown configuration $config" >&2; exit 2; }
done

# Configures every time, so that the cache always holds the options given here (a folder
# configured once with other -D options would keep them). A configure of an unchanged folder
# takes a second or two and rebuilds nothing. A configure runs mostly on one processor, so all
# of them run side by side, each with its output in configure.log of its folder.
configure() { # config
  local options dir=$broot/$1
  options_of "$1"
  mkdir -p "$dir"
  cmake -S "$root" -B "$dir" -G Ninja "${options[@]}" >"$dir/configure.log" 2>&1 ||
    { cat "$dir/configure.log" >&2; echo "build.sh: the configure of $1 failed" >&2; return 1; }
}
pids=()
for config in "${configs[@]}"; do
  configure "$config" &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
[ "$status" = 0 ] || exit 1
[ -z "${SORVIK_CONFIGURE_ONLY:-}" ] || exit 0

# One configuration: its output as it comes.
build() { # config
  local targets
  read -ra targets <<<"${SORVIK_BUILD_TARGET:-}"
  [ "$1" = tsan ] && targets=(sorvik_unit_tests)
  cmake --build "$broot/$1" -j "$jobs" ${targets[0]+--target "${targets[@]}"}
}
if [ ${#configs[@]} -eq 1 ]; then
  echo "== build ${configs[0]}"
  build "${configs[0]}"
  exit
fi
# Several: in two streams side by side, each building its configurations one after another on
# half the processors, so that one stream's last steps of a configuration (a large file, a
# link) leave no processor idle while the other has work, and no more compilers run than there
# are processors. The configurations are dealt to the streams in turn, in the order given (the
# default order deals x86, fuzz and tsan to one, x64 and native to the other: about the same
# work). The output of each configuration goes to build.log of its folder, shown when it fails.
jobs=$(((jobs + 1) / 2))
stream() { # configs...
  local config
  for config in "$@"; do
    echo "== build $config"
    build "$config" >"$broot/$config/build.log" 2>&1 ||
      { cat "$broot/$config/build.log" >&2; echo "build.sh: the build of $config failed" >&2; return 1; }
    echo "== built $config"
  done
}
streams=("" "")
for i in "${!configs[@]}"; do streams[$((i % 2))]+=" ${configs[$i]}"; done
# shellcheck disable=SC2086
stream ${streams[0]} &
first=$!
# shellcheck disable=SC2086
stream ${streams[1]} &
second=$!
status=0
wait "$first" || status=1
wait "$second" || status=1
exit "$status"
