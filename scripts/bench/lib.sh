# shellcheck shell=bash
# Sourced by bench-job.sh: the knobs, the build, the data files, the display and the Wine
# prefixes (through wine-env.sh), the programs to compare, and the few helpers every part
# uses. The parts are bench/inprocess.sh, process.sh, paced.sh and busy.sh beside this file.

. "$(dirname "${BASH_SOURCE[0]}")/../build-root.sh"
bench_lib=$sorvik_root/scripts/bench

repeat=${SORVIK_BENCH_REPEAT:-3}
cpus=${SORVIK_BENCH_CPUS:-0,1}
runs=${SORVIK_BENCH_RUNS:-7}
[ "$runs" -lt 5 ] && runs=5
# The part beside a busy program waits up to a minute a run with the old waits: fewer runs.
busy_runs=${SORVIK_BENCH_RUNS:-3}
parts=${SORVIK_BENCH_PARTS:-all pinned process paced busy disk}
size=$((1024 * 1024 * 1024))
big_size=$((2 * size))
data=$sorvik_build/bench
file=$data/job-1g.bin
big=$data/job-2g.bin
failed=0

bench_check_knobs() {
  local part
  for part in $parts; do
    case $part in all | pinned | process | paced | busy | disk) ;; *) echo "bench-job: unknown part $part" >&2; exit 2 ;; esac
  done
  if [ -n "${SORVIK_BENCH_PACED_MIB:-}" ] && ! [[ $SORVIK_BENCH_PACED_MIB =~ ^[0-9]+$ && $SORVIK_BENCH_PACED_MIB -ge 1 && $SORVIK_BENCH_PACED_MIB -le 1024 ]]; then
    echo "bench-job: SORVIK_BENCH_PACED_MIB must be 1 to 1024" >&2
    exit 2
  fi
  if ! [[ $cpus =~ ^[0-9]+,[0-9]+$ ]]; then
    echo "bench-job: SORVIK_BENCH_CPUS must name two processors, as 0,1" >&2
    exit 2
  fi
}

has_part() { [[ " $parts " == *" $1 "* ]]; }

# Packages, both Windows builds, the data files, one display and both prefixes.
bench_prepare() {
  SORVIK_EXTRA_PACKAGES="rhash 7zip" bash "$sorvik_root/scripts/setup.sh"
  local log
  if ! log=$(bash "$sorvik_root/scripts/build.sh" x86 x64 2>&1); then
    printf '%s\n' "$log" | tail -n 40 >&2
    echo "bench-job: the build failed" >&2
    exit 1
  fi
  make_data "$file" "$size"
  if has_part process; then make_data "$big" "$big_size"; fi
  . "$sorvik_root/scripts/wine-env.sh" x86
  prefix_x86=$WINEPREFIX
  . "$sorvik_root/scripts/wine-env.sh" x64
  prefix_x64=$WINEPREFIX
  sorvik_ensure_display
  sorvik_ensure_prefixes x86 x64
  trap bench_cleanup EXIT
  trap 'exit 130' INT TERM
}

# What a part leaves running until it ends it (the busy loop of part busy, the file system of
# part disk), ended as well when the benchmark is stopped, and the display.
bench_loop_pid=
bench_cleanup() {
  if [ -n "$bench_loop_pid" ]; then kill "$bench_loop_pid" 2>/dev/null || true; fi
  if [ -n "${disk_mounted:-}" ]; then disk_unmount; fi
  sorvik_stop_display
}

# Random bytes, so that no digest routine meets a shortcut; made once.
make_data() { # path, bytes
  if [ ! -f "$1" ] || [ "$(stat -c %s "$1")" -ne "$2" ]; then
    echo "bench-job: making $1" >&2
    mkdir -p "$data"
    head -c "$2" /dev/urandom >"$1.part"
    mv "$1.part" "$1"
  fi
}

warm() { cat "$1" >/dev/null; cat "$1" >/dev/null; }

# The command that starts a Windows program of one architecture as a user starts it, in the
# array cmd. The 64-bit loader is started directly: the wine script starts the 32-bit one,
# which hands a 64-bit program to a process that the shell does not wait for.
wine_command() { # arch, program, arguments...
  local arch=$1; shift
  case $arch in
    x64) cmd=(env WINEPREFIX="$prefix_x64" WINEARCH=win64 WINELOADER=/usr/lib/wine/wine64 /usr/lib/wine/wine64 "$@") ;;
    x86) cmd=(env WINEPREFIX="$prefix_x86" WINEARCH=win32 wine "$@") ;;
  esac
}

# The prefix's wineserver: wine_server arch [taskset-prefix...] -- wineserver options.
wine_server() {
  local arch=$1; shift
  local prefix=$prefix_x64
  [ "$arch" = x86 ] && prefix=$prefix_x86
  local -a pre=()
  while [ "$1" != -- ]; do pre+=("$1"); shift; done
  shift
  env WINEPREFIX="$prefix" "${pre[@]}" wineserver "$@"
}

# Ends the prefix's wineserver, and every Wine process with it, then starts a persistent one
# (held by the given prefix, taskset say, and in the caller's cgroup).
restart_wine_server() { # arch, prefix command...
  local arch=$1; shift
  wine_server "$arch" -- -k 2>/dev/null || true
  wine_server "$arch" timeout 20 -- -w 2>/dev/null || true
  wine_server "$arch" "$@" -- -p
}

# The Windows programs compared, each copied into a folder of its own below $1 (its settings
# file goes there): this build's, SORVIK_BENCH_BEFORE's as "before", and with a second
# argument "variants" each of SORVIK_BENCH_VARIANTS ("label=folder ..."). Sets programs (names
# such as x64, before-x86), program_arch[name] and program_dir[name].
declare -a programs=()
declare -A program_arch=() program_dir=()
stage_programs() { # folder
  local base=$1 arch label folder entry
  local -a sources=("=$sorvik_build")
  [ -n "${SORVIK_BENCH_BEFORE:-}" ] && sources+=("before=$SORVIK_BENCH_BEFORE")
  if [ "${2:-}" = variants ]; then
    for entry in ${SORVIK_BENCH_VARIANTS:-}; do sources+=("$entry"); done
  fi
  programs=()
  for entry in "${sources[@]}"; do
    label=${entry%%=*} folder=${entry#*=}
    for arch in x64 x86; do
      local name=${label:+$label-}$arch
      if [ ! -f "$folder/$arch/sorvik.exe" ]; then
        echo "bench-job: no $folder/$arch/sorvik.exe, $name left out" >&2
        continue
      fi
      mkdir -p "$base/$name"
      cp "$folder/$arch/sorvik.exe" "$base/$name/sorvik.exe"
      programs+=("$name")
      program_arch[$name]=$arch
      program_dir[$name]=$base/$name
    done
  done
}

# Arithmetic for the tables: calc FORMAT EXPRESSION name=value...; a "-" or empty value, or a
# division by zero, prints "-".
calc() {
  local format=$1 expression=$2; shift 2
  local -a vars=() pair
  for pair in "$@"; do
    case ${pair#*=} in "" | -) echo -; return ;; esac
    vars+=(-v "$pair")
  done
  local out
  out=$(awk "${vars[@]}" "BEGIN { printf \"$format\", $expression }" 2>/dev/null) || out=-
  case $out in *inf* | *nan*) out=- ;; esac
  echo "$out"
}

# "min median" of the numbers given.
min_median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { if (NR) print v[1], v[int((NR + 1) / 2)]; else print "- -" }'; }

# " ok", " MISS" or "" for a value against an upper (le) or lower (ge) bound.
verdict() { # value, le|ge, bound
  [ "$1" = - ] && return
  awk -v v="$1" -v b="$3" -v how="$2" 'BEGIN { ok = how == "le" ? v <= b : v >= b; print ok ? " ok" : " MISS" }'
}

now_ns() { local t=$EPOCHREALTIME; echo "${t/./}000"; }
