#!/usr/bin/env bash
# Job throughput benchmark, run by hand (not part of the tests): the program's own File jobs
# under Wine, x64 and x86, against its digest routines alone and against rhash, 7-Zip
# (7zz), sha1sum and md5sum on the same 1 GiB file in the page cache; then all of it again
# with every process held to two processors. Prints figures and ratios with their targets;
# nothing is asserted. Exit code 1 only when a job gave a wrong digest or did not end.
#
#   bash scripts/bench-job.sh
#
# SORVIK_BENCH_REPEAT   passes per figure, the best one counts (default 3)
# SORVIK_BENCH_CPUS     the two processors of the second half (default 0,1)
# SORVIK_BUILD_ROOT     build folder, as for build.sh (default build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
export SORVIK_BUILD_ROOT=${SORVIK_BUILD_ROOT:-build}
broot=$SORVIK_BUILD_ROOT
repeat=${SORVIK_BENCH_REPEAT:-3}
cpus=${SORVIK_BENCH_CPUS:-0,1}
size=$((1024 * 1024 * 1024))

SORVIK_EXTRA_PACKAGES="rhash 7zip" bash scripts/setup.sh
if ! build_log=$(bash scripts/build.sh x86 x64 2>&1); then
  printf '%s\n' "$build_log" | tail -n 40 >&2
  echo "bench-job: the build failed" >&2
  exit 1
fi

# The data file lives under build/ and is made once; random bytes, so no digest routine
# meets a shortcut.
data="$root/build/bench"
file="$data/job-1g.bin"
if [ ! -f "$file" ] || [ "$(stat -c %s "$file")" -ne "$size" ]; then
  echo "bench-job: making $file"
  mkdir -p "$data"
  head -c "$size" /dev/urandom >"$file.part"
  mv "$file.part" "$file"
fi

# One display for all the Wine runs (wine-run.sh keeps a working DISPLAY); a private Xvfb
# started here, on a number it picks itself, is stopped at the end.
. scripts/wine-env.sh x64
xvfb_pid=
trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; true' EXIT
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  number_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 100); do [ -s "$number_file" ] && break; sleep 0.1; done
  export DISPLAY=:$(tr -dc 0-9 <"$number_file")
  rm -f "$number_file"
  xdpyinfo >/dev/null 2>&1 || { echo "bench-job: no X display" >&2; exit 1; }
fi
sorvik_ensure_prefix
( . scripts/wine-env.sh x86; sorvik_ensure_prefix )
winfile=$(winepath -w "$file" 2>/dev/null)

warm() { cat "$file" >/dev/null; cat "$file" >/dev/null; }

declare -A fig     # fig[<run>.<source>.<key>] = value; run is all or pinned
failed=0

# Best of $repeat wall-clock seconds of a command, output discarded.
best_seconds() {
  local best= i start end s
  for ((i = 0; i < repeat; i++)); do
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    s=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", (b - a) / 1e9 }')
    if [ -z "$best" ] || awk -v s="$s" -v b="$best" 'BEGIN { exit !(s < b) }'; then best=$s; fi
  done
  echo "$best"
}

mbps() { awk -v n="$size" -v s="$1" 'BEGIN { if (s > 0) printf "%.1f", n / 1e6 / s; else print "-" }'; }

# Linux tools on the file; $1 = run name, the rest a prefix such as taskset.
run_tools() {
  local run=$1; shift
  local -a pre=("$@")
  local name
  declare -A tool=(
    [rhash_all]="rhash --crc32 --md5 --sha1"
    [7zz_all]="7zz h -scrcCRC32 -scrcSHA1 -scrcMD5"
    [rhash_sha1]="rhash --sha1"
    [7zz_sha1]="7zz h -scrcSHA1"
    [sha1sum]="sha1sum"
    [rhash_md5]="rhash --md5"
    [7zz_md5]="7zz h -scrcMD5"
    [md5sum]="md5sum"
    [rhash_crc32]="rhash --crc32"
    [7zz_crc32]="7zz h -scrcCRC32"
  )
  for name in rhash_all 7zz_all rhash_sha1 7zz_sha1 sha1sum rhash_md5 7zz_md5 md5sum rhash_crc32 7zz_crc32; do
    # shellcheck disable=SC2086
    fig[$run.linux.$name]=$(mbps "$(best_seconds "${pre[@]}" ${tool[$name]} "$file")")
  done
}

# The Windows benchmark of one architecture; $1 = run name, $2 = arch, then a prefix.
run_windows() {
  local run=$1 arch=$2; shift 2
  local -a pre=("$@") extra=()
  local out="$root/$broot/bench-job-$run-$arch.txt" key value
  [ "$run" = pinned ] && extra=(--no-memory)
  echo "== $arch, ${run/all/all processors}: $broot/$arch/sorvik_job_bench.exe" >&2
  set +e
  "${pre[@]}" bash scripts/wine-run.sh "$arch" "$broot/$arch/sorvik_job_bench.exe" --repeat "$repeat" \
    "${extra[@]}" "$winfile" 2>&1 | tr -d '\r' >"$out"
  local rc=${PIPESTATUS[0]}
  set -e
  grep -v '^@' "$out" >&2
  if [ "$rc" -ne 0 ]; then echo "bench-job: the $arch benchmark failed (exit $rc)" >&2; failed=1; fi
  while read -r key value; do fig[$run.$arch.${key#@}]=$value; done < <(grep '^@' "$out")
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a + 0 > 0 && b + 0 > 0) printf "%.2f", a / b; else print "-" }'; }
max_of() { printf '%s\n' "$@" | { grep -v '^-$' || true; } | sort -g | tail -n1; }
min_of() { printf '%s\n' "$@" | { grep -v '^-$' || true; } | sort -g | head -n1; }
verdict() { awk -v r="$1" -v t="$2" 'BEGIN { if (r == "-" || t == "-") print ""; else if (r + 0 >= t + 0) print " ok"; else print " MISS" }'; }
f() { echo "${fig[$1]:--}"; }

# One line of ratios: label, target (or -), numerator x64, numerator x86, denominators x64, x86.
ratio_line() {
  local r64 r86 shown=">= $2"
  r64=$(ratio "$3" "$5"); r86=$(ratio "$4" "$6")
  [ "$2" = - ] && shown=""
  printf '  %-46s %7s %7s%-5s %7s%-5s\n' "$1" "$shown" "$r64" "$(verdict "$r64" "$2")" "$r86" "$(verdict "$r86" "$2")"
}

# The rows of one run: figures of both builds and of the Linux tools, then the ratios.
print_run() {
  local run=$1 title=$2 key label row
  local -a rows=(
    "job_all|File job, SHA-1 + MD5 + CRC32" "job_sha1|File job, SHA-1 only" "job_md5|File job, MD5 only"
    "job_crc32|File job, CRC32 only" "alone_sha1|alone, SHA1::update" "alone_md5|alone, md5Update"
    "alone_crc32|alone, crc32Update" "sequential|sequential, all three on one thread"
    "read_only|ReadFile alone (64 KiB blocks)")
  echo
  echo "== $title: MB/s (10^6 bytes), 1 GiB file in the page cache, best of $repeat"
  printf '  %-46s %10s %10s\n' "Sorvik under Wine" x64 x86
  for row in "${rows[@]}"; do
    key=${row%%|*}; label=${row#*|}
    printf '  %-46s %10s %10s\n' "$label" "$(f "$run.x64.$key")" "$(f "$run.x86.$key")"
  done
  printf '  %-46s %10s %10s %10s\n' "Linux tools" rhash 7zz "sha1sum/md5sum"
  printf '  %-46s %10s %10s\n' "all three" "$(f "$run.linux.rhash_all")" "$(f "$run.linux.7zz_all")"
  printf '  %-46s %10s %10s %10s\n' "SHA-1" "$(f "$run.linux.rhash_sha1")" "$(f "$run.linux.7zz_sha1")" "$(f "$run.linux.sha1sum")"
  printf '  %-46s %10s %10s %10s\n' "MD5" "$(f "$run.linux.rhash_md5")" "$(f "$run.linux.7zz_md5")" "$(f "$run.linux.md5sum")"
  printf '  %-46s %10s %10s\n' "CRC32" "$(f "$run.linux.rhash_crc32")" "$(f "$run.linux.7zz_crc32")"

  # The targets of the run on all processors; held to two, only the one against "sequential".
  local sha1_target=1.00 best_sha1 best_md5 slowest_x64 slowest_x86 seq_target=-
  local t_alone=0.90 t_tools=1.05 t_md5=1.00
  grep -qw sha_ni /proc/cpuinfo && sha1_target=1.05
  if [ "$run" = pinned ]; then seq_target=1.40; t_alone=-; t_tools=-; t_md5=-; sha1_target=-; fi
  best_sha1=$(max_of "$(f "$run.linux.rhash_sha1")" "$(f "$run.linux.7zz_sha1")" "$(f "$run.linux.sha1sum")")
  best_md5=$(max_of "$(f "$run.linux.rhash_md5")" "$(f "$run.linux.7zz_md5")" "$(f "$run.linux.md5sum")")
  slowest_x64=$(min_of "$(f "$run.x64.alone_sha1")" "$(f "$run.x64.alone_md5")" "$(f "$run.x64.alone_crc32")")
  slowest_x86=$(min_of "$(f "$run.x86.alone_sha1")" "$(f "$run.x86.alone_md5")" "$(f "$run.x86.alone_crc32")")
  echo
  printf '  %-46s %7s %12s %12s\n' ratio target x64 x86
  ratio_line "all three / slowest routine alone" "$t_alone" "$(f "$run.x64.job_all")" "$(f "$run.x86.job_all")" "${slowest_x64:--}" "${slowest_x86:--}"
  ratio_line "all three / rhash, all three" "$t_tools" "$(f "$run.x64.job_all")" "$(f "$run.x86.job_all")" "$(f "$run.linux.rhash_all")" "$(f "$run.linux.rhash_all")"
  ratio_line "all three / 7zz, all three" "$t_tools" "$(f "$run.x64.job_all")" "$(f "$run.x86.job_all")" "$(f "$run.linux.7zz_all")" "$(f "$run.linux.7zz_all")"
  ratio_line "SHA-1 only / SHA1::update alone" "$t_alone" "$(f "$run.x64.job_sha1")" "$(f "$run.x86.job_sha1")" "$(f "$run.x64.alone_sha1")" "$(f "$run.x86.alone_sha1")"
  ratio_line "SHA-1 only / fastest of rhash, 7zz, sha1sum" "$sha1_target" "$(f "$run.x64.job_sha1")" "$(f "$run.x86.job_sha1")" "${best_sha1:--}" "${best_sha1:--}"
  ratio_line "MD5 only / md5Update alone" "$t_alone" "$(f "$run.x64.job_md5")" "$(f "$run.x86.job_md5")" "$(f "$run.x64.alone_md5")" "$(f "$run.x86.alone_md5")"
  ratio_line "MD5 only / fastest of rhash, 7zz, md5sum" "$t_md5" "$(f "$run.x64.job_md5")" "$(f "$run.x86.job_md5")" "${best_md5:--}" "${best_md5:--}"
  ratio_line "all three / sequential" "$seq_target" "$(f "$run.x64.job_all")" "$(f "$run.x86.job_all")" "$(f "$run.x64.sequential")" "$(f "$run.x86.sequential")"
  echo
  local a
  for a in x64 x86; do
    printf '  %s: processors seen %s (affinity %s); message round trip during a job: 99th percentile %s ms, max %s ms\n' \
      "$a" "$(f "$run.$a.processors")" "$(f "$run.$a.affinity")" "$(f "$run.$a.ping_p99_ms")" "$(f "$run.$a.ping_max_ms")"
    if [ -n "${fig[$run.$a.peak_1g_mib]:-}" ]; then
      printf '  %s: peak working set of a job: %s MiB over 1 GiB (%s MiB above the start), %s MiB over 4 GiB (%s MiB above)\n' \
        "$a" "$(f "$run.$a.peak_1g_mib")" "$(f "$run.$a.growth_1g_mib")" "$(f "$run.$a.peak_4g_mib")" "$(f "$run.$a.growth_4g_mib")"
    fi
  done
}

# The job's digests against rhash's, so that a fast figure is never a wrong one.
check_digests() {
  local want a got
  want=$(rhash --printf '%H %M %C' "$file")
  for a in x64 x86; do
    got="${fig[all.$a.sha1]:-} ${fig[all.$a.md5]:-} ${fig[all.$a.crc32]:-}"
    if [ "$got" != "$want" ]; then
      echo "bench-job: $a digests '$got' differ from rhash's '$want'" >&2
      failed=1
    fi
  done
}

echo "== Linux tools, all processors" >&2
warm
run_tools all
for arch in x64 x86; do warm; run_windows all "$arch"; done
check_digests

echo "== Linux tools, processors $cpus" >&2
warm
run_tools pinned taskset -c "$cpus"
for arch in x64 x86; do warm; run_windows pinned "$arch" taskset -c "$cpus"; done

cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
echo
echo "Machine: $cpu, $(nproc) processors$(grep -qw sha_ni /proc/cpuinfo && echo ', SHA extensions')"
print_run all "All processors"
print_run pinned "Held to processors $cpus (taskset)"
exit "$failed"
