#!/usr/bin/env bash
# Job throughput benchmark, run by hand (not part of the tests): the program's own File jobs
# under Wine, x64 and x86, against its digest routines alone and against rhash, 7-Zip
# (7zz), sha1sum and md5sum on the same 1 GiB file in the page cache; then all of it again
# with every process held to two processors; then the whole program as a user starts it
# (sorvik.exe -[smc]x, Wine's start included) against rhash and 7zz on a 2 GiB file; then
# the whole program and rhash on a paced source, a named pipe fed at a steady 30, 100 and
# 300 MB/s in 64 KiB pieces and at 100 MB/s in 512 KiB pieces (1 GiB; 512 MiB at 30 MB/s),
# with the processor time that each run costs the machine.
# Prints figures and ratios with their targets; nothing is asserted. Exit code 1 only when a
# job gave a wrong digest or did not end.
#
#   bash scripts/bench-job.sh
#
# The paced part: a small native feeder (bench/paced_feeder.c, built here with gcc) writes
# the first bytes of the 1 GiB file into a named pipe, each piece at its own absolute time.
# Each of these reads a fresh source, one run each: sorvik.exe -[smc]sx of both builds (the
# s saves the checksum files beside the pipe; they are checked against rhash's digests of
# the same bytes, then removed), rhash --crc32 --md5 --sha1, and one job in-process
# (sorvik_job_bench.exe --one-job, which prints its hand-off's waits, signals and sleeps per
# block). A run's processor time is the machine's busy time in /proc/stat (all processors:
# user, nice, system, irq, softirq, steal) from the feeder's start to the end of both, less
# the feeder's own (its getrusage): a Wine program's processor time is not that of its wine
# command, and the wineserver works for it too. The machine should be otherwise idle: the
# part measures the load beside it first and warns. Per source it prints the wall seconds,
# the rate fed, the busy, feeder and net seconds and each run's net time over rhash's (for
# the program at most 2.0, aim 1.5), and at the end all of it as "@paced_..." lines.
#
# SORVIK_BENCH_REPEAT     passes per figure, the best one counts (default 3)
# SORVIK_BENCH_CPUS       the two processors of the second half (default 0,1)
# SORVIK_BENCH_RUNS       interleaved runs of each whole process (default 7, at least 5)
# SORVIK_BENCH_PARTS      which parts to run, of "all pinned process paced" (default all four)
# SORVIK_BENCH_PACED_MIB  MiB that every paced source feeds, 1 to 1024 (default as above)
# SORVIK_BENCH_PACED_JOB  0: no in-process job on the paced sources (default 1)
# SORVIK_BENCH_BEFORE     a build folder of an earlier version (with x64/ and x86/sorvik.exe),
#                         whose whole processes then run interleaved with the others, on the
#                         paced sources too
# SORVIK_BUILD_ROOT       build folder, as for build.sh (default build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
export SORVIK_BUILD_ROOT=${SORVIK_BUILD_ROOT:-build}
broot=$SORVIK_BUILD_ROOT
repeat=${SORVIK_BENCH_REPEAT:-3}
cpus=${SORVIK_BENCH_CPUS:-0,1}
runs=${SORVIK_BENCH_RUNS:-7}
[ "$runs" -lt 5 ] && runs=5
parts=" ${SORVIK_BENCH_PARTS:-all pinned process paced} "
if [ -n "${SORVIK_BENCH_PACED_MIB:-}" ] && ! [[ $SORVIK_BENCH_PACED_MIB =~ ^[0-9]+$ && $SORVIK_BENCH_PACED_MIB -ge 1 && $SORVIK_BENCH_PACED_MIB -le 1024 ]]; then
  echo "bench-job: SORVIK_BENCH_PACED_MIB must be 1 to 1024" >&2
  exit 2
fi
size=$((1024 * 1024 * 1024))
big_size=$((2 * size))

SORVIK_EXTRA_PACKAGES="rhash 7zip" bash scripts/setup.sh
if ! build_log=$(bash scripts/build.sh x86 x64 2>&1); then
  printf '%s\n' "$build_log" | tail -n 40 >&2
  echo "bench-job: the build failed" >&2
  exit 1
fi
broot_abs=$(cd "$broot" && pwd)

# The data file lives under build/ and is made once; random bytes, so no digest routine
# meets a shortcut.
data="$root/build/bench"
file="$data/job-1g.bin"
big="$data/job-2g.bin"
make_data() { # path, bytes
  if [ ! -f "$1" ] || [ "$(stat -c %s "$1")" -ne "$2" ]; then
    echo "bench-job: making $1"
    mkdir -p "$data"
    head -c "$2" /dev/urandom >"$1.part"
    mv "$1.part" "$1"
  fi
}
make_data "$file" "$size"
case "$parts" in *" process "*) make_data "$big" "$big_size" ;; esac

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
  local out="$broot/bench-job-$run-$arch.txt" key value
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
# A target "A/B" holds A for x64 and B for x86.
ratio_line() {
  local r64 r86 t64=${2%/*} t86=${2#*/} shown=">= $2"
  r64=$(ratio "$3" "$5"); r86=$(ratio "$4" "$6")
  [ "$2" = - ] && shown=""
  printf '  %-50s %9s %7s%-5s %7s%-5s\n' "$1" "$shown" "$r64" "$(verdict "$r64" "$t64")" "$r86" "$(verdict "$r86" "$t86")"
}

# The most a job of the design can reach: its slowest routine and the read one after the
# other, since the next block is read only when all digests are done with the current one.
ceiling() { awk -v a="$1" -v b="$2" 'BEGIN { if (a + 0 > 0 && b + 0 > 0) printf "%.1f", 1 / (1 / a + 1 / b); else print "-" }'; }
share() { awk -v a="$1" -v b="$2" 'BEGIN { if (a + b > 0) printf "%.3f", a / (a + b); else print "-" }'; }

# The rows of one run: figures of both builds and of the Linux tools, then the ratios.
print_run() {
  local run=$1 title=$2 key label row
  local -a rows=(
    "job_all|File job, SHA-1 + MD5 + CRC32" "job_sha1|File job, SHA-1 only" "job_md5|File job, MD5 only"
    "job_crc32|File job, CRC32 only" "alone_sha1|alone, SHA1::update" "alone_md5|alone, md5Update"
    "alone_crc32|alone, crc32Update" "sequential|sequential, all three on one thread"
    "read_only|ReadFile alone (64 KiB blocks)" "mem_sha1|in memory, SHA1::update" "mem_md5|in memory, md5Update"
    "mem_crc32|in memory, crc32Update" "mem_crc32_plain|in memory, CRC-32 plain byte loop"
    "bare_handoff|bare hand-off probe: read, md5Update on a spinning thread"
    "bare_handoff_crc32|bare hand-off probe: read, crc32Update on a spinning thread")
  echo
  echo "== $title: MB/s (10^6 bytes), 1 GiB file in the page cache, best of $repeat"
  printf '  %-50s %10s %10s\n' "Sorvik under Wine" x64 x86
  for row in "${rows[@]}"; do
    key=${row%%|*}; label=${row#*|}
    printf '  %-50s %10s %10s\n' "$label" "$(f "$run.x64.$key")" "$(f "$run.x86.$key")"
  done
  local a
  for a in x64 x86; do
    fig[$run.$a.ceiling]=$(ceiling "$(f "$run.$a.mem_md5")" "$(f "$run.$a.read_only")")
    fig[$run.$a.probe]=$(ratio "$(f "$run.$a.bare_handoff")" "$(f "$run.$a.alone_md5")")
    fig[$run.$a.probe_crc32]=$(ratio "$(f "$run.$a.bare_handoff_crc32")" "$(f "$run.$a.alone_crc32")")
  done
  printf '  %-50s %10s %10s\n' "ceiling: md5Update, then ReadFile" "$(f "$run.x64.ceiling")" "$(f "$run.x86.ceiling")"
  printf '  %-50s %10s %10s\n' "job's time per block beyond md5Update and the read, us" "$(f "$run.x64.job_all_over_us")" "$(f "$run.x86.job_all_over_us")"
  printf '  %-50s %10s %10s\n' "bare hand-off probe / the same work on one thread" "$(f "$run.x64.probe")" "$(f "$run.x86.probe")"
  printf '  %-50s %10s %10s\n' "the same with crc32Update" "$(f "$run.x64.probe_crc32")" "$(f "$run.x86.probe_crc32")"
  printf '  %-50s %10s %10s %10s\n' "Linux tools" rhash 7zz "sha1sum/md5sum"
  printf '  %-50s %10s %10s\n' "all three" "$(f "$run.linux.rhash_all")" "$(f "$run.linux.7zz_all")"
  printf '  %-50s %10s %10s %10s\n' "SHA-1" "$(f "$run.linux.rhash_sha1")" "$(f "$run.linux.7zz_sha1")" "$(f "$run.linux.sha1sum")"
  printf '  %-50s %10s %10s %10s\n' "MD5" "$(f "$run.linux.rhash_md5")" "$(f "$run.linux.7zz_md5")" "$(f "$run.linux.md5sum")"
  printf '  %-50s %10s %10s\n' "CRC32" "$(f "$run.linux.rhash_crc32")" "$(f "$run.linux.7zz_crc32")"

  # The targets of the run on all processors; held to two, only the one against "sequential".
  local t_crc=3.00/2.00 t_ceiling t_tools=1.40 t_alone=0.90 seq_target=- best_all best_sha1 best_md5 best_crc32
  # The design's ceiling, or, where even a bare hand-off between two processors cannot come
  # near it on this host, 0.95 of what that probe reached.
  probe_limit() { awk -v p="$1" 'BEGIN { t = 0.95; if (p + 0 > 0 && p + 0 < 0.95) t = 0.95 * p; printf "%.2f", t }'; }
  t_ceiling="$(probe_limit "$(f "$run.x64.probe")")/$(probe_limit "$(f "$run.x86.probe")")"
  if [ "$run" = pinned ]; then seq_target=1.40; t_crc=-; t_ceiling=-; t_tools=-; t_alone=-; fi
  best_all=$(max_of "$(f "$run.linux.rhash_all")" "$(f "$run.linux.7zz_all")")
  best_sha1=$(max_of "$(f "$run.linux.rhash_sha1")" "$(f "$run.linux.7zz_sha1")" "$(f "$run.linux.sha1sum")")
  best_md5=$(max_of "$(f "$run.linux.rhash_md5")" "$(f "$run.linux.7zz_md5")" "$(f "$run.linux.md5sum")")
  best_crc32=$(max_of "$(f "$run.linux.rhash_crc32")" "$(f "$run.linux.7zz_crc32")")
  echo
  printf '  %-50s %9s %12s %12s\n' ratio target x64 x86
  ratio_line "crc32Update / plain byte loop, in memory" "$t_crc" "$(f "$run.x64.mem_crc32")" "$(f "$run.x86.mem_crc32")" "$(f "$run.x64.mem_crc32_plain")" "$(f "$run.x86.mem_crc32_plain")"
  ratio_line "all three / ceiling (md5Update, then ReadFile)" "$t_ceiling" "$(f "$run.x64.job_all")" "$(f "$run.x86.job_all")" "$(f "$run.x64.ceiling")" "$(f "$run.x86.ceiling")"
  ratio_line "all three / faster of rhash, 7zz" "$t_tools" "$(f "$run.x64.job_all")" "$(f "$run.x86.job_all")" "${best_all:--}" "${best_all:--}"
  ratio_line "SHA-1 only / SHA1::update alone" "$t_alone" "$(f "$run.x64.job_sha1")" "$(f "$run.x86.job_sha1")" "$(f "$run.x64.alone_sha1")" "$(f "$run.x86.alone_sha1")"
  ratio_line "MD5 only / md5Update alone" "$t_alone" "$(f "$run.x64.job_md5")" "$(f "$run.x86.job_md5")" "$(f "$run.x64.alone_md5")" "$(f "$run.x86.alone_md5")"
  ratio_line "CRC32 only / crc32Update alone" "$t_alone" "$(f "$run.x64.job_crc32")" "$(f "$run.x86.job_crc32")" "$(f "$run.x64.alone_crc32")" "$(f "$run.x86.alone_crc32")"
  ratio_line "SHA-1 only / fastest of rhash, 7zz, sha1sum" - "$(f "$run.x64.job_sha1")" "$(f "$run.x86.job_sha1")" "${best_sha1:--}" "${best_sha1:--}"
  ratio_line "MD5 only / fastest of rhash, 7zz, md5sum" - "$(f "$run.x64.job_md5")" "$(f "$run.x86.job_md5")" "${best_md5:--}" "${best_md5:--}"
  ratio_line "CRC32 only / faster of rhash, 7zz" - "$(f "$run.x64.job_crc32")" "$(f "$run.x86.job_crc32")" "${best_crc32:--}" "${best_crc32:--}"
  ratio_line "all three / sequential" "$seq_target" "$(f "$run.x64.job_all")" "$(f "$run.x86.job_all")" "$(f "$run.x64.sequential")" "$(f "$run.x86.sequential")"
  echo
  for a in x64 x86; do
    printf '  %s: processor time of the job with all three: user %s s, system %s s (system share %s, target < 0.05); the routines alone on one thread: %s s\n' \
      "$a" "$(f "$run.$a.job_all_user_s")" "$(f "$run.$a.job_all_system_s")" \
      "$(share "$(f "$run.$a.job_all_system_s")" "$(f "$run.$a.job_all_user_s")")" \
      "$(awk -v m="$(f "$run.$a.sequential")" -v n="$size" 'BEGIN { if (m + 0 > 0) printf "%.3f", n / 1e6 / m; else print "-" }')"
  done
  echo
  local a
  for a in x64 x86; do
    printf '  %s: processors seen %s (affinity %s); message round trip during a job: 99th percentile %s ms (target < 50), max %s ms\n' \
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

# The command that starts a Windows program of one architecture as a user starts it, in the
# array cmd. The 64-bit loader is started directly: the wine script starts the 32-bit one,
# which hands a 64-bit program to a process that the shell does not wait for.
wine_command() { # arch, program, arguments...
  local arch=$1; shift
  case $arch in
    x64) cmd=(env WINEPREFIX="$root/build/wine-x64" WINEARCH=win64 WINELOADER=/usr/lib/wine/wine64 /usr/lib/wine/wine64 "$@") ;;
    x86) cmd=(env WINEPREFIX="$root/build/wine-x86" WINEARCH=win32 wine "$@") ;;
  esac
}

# The whole program as a user starts it, and the peers as a user runs them, on the 2 GiB
# file: runs interleaved (this host's speed drifts within seconds, and noise only ever adds
# time), each timed with its processor time. The program runs from a scratch folder of its
# own, so that its settings file is written there.
run_processes() {
  local -a names=(sorvik_x64 sorvik_x86 rhash 7zz) cmd
  local scratch="$data/process" winbig i name a
  for a in x64 x86; do
    mkdir -p "$scratch/$a" "$scratch/before-$a"
    cp "$broot/$a/sorvik.exe" "$scratch/$a/sorvik.exe"
    if [ -n "${SORVIK_BENCH_BEFORE:-}" ]; then
      cp "$SORVIK_BENCH_BEFORE/$a/sorvik.exe" "$scratch/before-$a/sorvik.exe"
      names+=("before_$a")
    fi
  done
  winbig=$(winepath -w "$big" 2>/dev/null)
  cat "$big" >/dev/null; cat "$big" >/dev/null
  declare -gA proc=()
  for ((i = 0; i < runs; i++)); do
    for name in "${names[@]}"; do
      case $name in
        sorvik_*) wine_command "${name#sorvik_}" "$scratch/${name#sorvik_}/sorvik.exe" "-[smc]x" "$winbig" ;;
        before_*) wine_command "${name#before_}" "$scratch/before-${name#before_}/sorvik.exe" "-[smc]x" "$winbig" ;;
        rhash) cmd=(rhash --crc32 --md5 --sha1 "$big") ;;
        7zz) cmd=(7zz h -scrcCRC32 -scrcSHA1 -scrcMD5 "$big") ;;
      esac
      local times
      times=$( { TIMEFORMAT='%R %U %S'; time "${cmd[@]}" >/dev/null 2>&1; } 2>&1 | tail -n1)
      proc[$name.$i]=$times
    done
  done
}

# Fastest, median and slowest run of one process as MB/s, with the user and system seconds
# of its median run.
process_line() { # name, label
  local name=$1 i
  for ((i = 0; i < runs; i++)); do echo "${proc[$name.$i]}"; done | sort -g | awk -v n="$big_size" -v label="$2" -v key="$name" '
    { real[NR] = $1; user[NR] = $2; sys[NR] = $3 }
    END {
      m = int((NR + 1) / 2)
      printf "  %-36s %9.1f %9.1f %9.1f %9.0f%% %8.2f %8.2f\n", label, n / 1e6 / real[1], n / 1e6 / real[m], n / 1e6 / real[NR], 100 * (real[NR] - real[1]) / real[1], user[m], sys[m]
      printf "@%s_best %.1f\n@%s_median %.1f\n", key, n / 1e6 / real[1], key, n / 1e6 / real[m] > "/dev/stderr"
    }'
}

print_processes() {
  local name key value out
  echo
  echo "== Whole processes on a 2 GiB file in the page cache, $runs interleaved runs each (Wine's start included)"
  printf '  %-36s %9s %9s %9s %10s %8s %8s\n' "MB/s" fastest median slowest spread "user s" "sys s"
  out=$( { process_line sorvik_x64 "sorvik.exe -[smc]x, x64"; process_line sorvik_x86 "sorvik.exe -[smc]x, x86";
           if [ -n "${SORVIK_BENCH_BEFORE:-}" ]; then
             process_line before_x64 "earlier sorvik.exe, x64"; process_line before_x86 "earlier sorvik.exe, x86"
           fi
           process_line rhash "rhash --crc32 --md5 --sha1"; process_line 7zz "7zz h -scrcCRC32 -scrcSHA1 -scrcMD5"; } 2>&1 )
  grep -v '^@' <<<"$out"
  while read -r key value; do fig[process.${key#@}]=$value; done < <(grep '^@' <<<"$out")
  local peer_best peer_median
  peer_best=$(max_of "$(f process.rhash_best)" "$(f process.7zz_best)")
  peer_median=$(max_of "$(f process.rhash_median)" "$(f process.7zz_median)")
  echo
  printf '  %-50s %9s %12s %12s\n' ratio target x64 x86
  ratio_line "fastest run / the faster peer's fastest" 1.30 "$(f process.sorvik_x64_best)" "$(f process.sorvik_x86_best)" "${peer_best:--}" "${peer_best:--}"
  ratio_line "median run / the faster peer's median" - "$(f process.sorvik_x64_median)" "$(f process.sorvik_x86_median)" "${peer_median:--}" "${peer_median:--}"
}

# The paced source: a named pipe that a small native feeder (bench/paced_feeder.c) fills at a
# steady rate, as a disk, a USB stick or a network share delivers a file, with the first
# bytes of the 1 GiB file, so that every digest can be checked against rhash's of the same
# bytes. Each source: rate in MB/s, piece in KiB, MiB fed.
paced_sources=("30 64 512" "100 64 1024" "300 64 1024" "100 512 1024")
paced_dir="$data/paced"
pipe="$paced_dir/pipe"
hz=$(getconf CLK_TCK)
declare -A paced_reference   # [bytes] = SHA-1 MD5 CRC32 of the file's first bytes, upper case

# The machine's busy time so far in clock ticks, all processors, in busy (a builtin read: no
# process of its own falls into a measurement).
busy_now() {
  local _cpu user nice system _idle _iowait irq softirq steal _rest
  read -r _cpu user nice system _idle _iowait irq softirq steal _rest </proc/stat
  busy=$((user + nice + system + irq + softirq + steal))
}

# The digests a run produced, as "SHA-1 MD5 CRC32" in upper case: the checksum files the
# program saved beside the pipe, rhash's output line, or the job benchmark's "@" lines.
paced_digests() { # name, output file
  local sha='' md5='' crc=''
  case $1 in
    sorvik_* | before_*)
      [ -f "$paced_dir/pipe.sha" ] && sha=$(head -c 40 "$paced_dir/pipe.sha")
      [ -f "$paced_dir/pipe.md5" ] && md5=$(head -c 32 "$paced_dir/pipe.md5")
      [ -f "$paced_dir/pipe.sfv" ] && crc=$(sed -n 2p "$paced_dir/pipe.sfv" | tr -d '\r' | awk '{ print $NF }') ;;
    rhash) read -r crc md5 sha < <(tail -n1 "$2" | awk '{ print $(NF - 2), $(NF - 1), $NF }') ;;
    job_*)
      sha=$(sed -n 's/^@sha1 //p' "$2"); md5=$(sed -n 's/^@md5 //p' "$2"); crc=$(sed -n 's/^@crc32 //p' "$2") ;;
  esac
  echo "${sha^^} ${md5^^} ${crc^^}"
}

# One run of a program on a fresh paced source, from its own folder; the figures go to
# fig[paced.<source>.<name>.*]. The window of the busy time runs from before the feeder
# starts to after both have ended; the feeder's own processor time is taken off.
paced_run() { # source key, rate, piece bytes, total bytes, name, folder, command...
  local key=$1 rate=$2 piece=$3 bytes=$4 name=$5 dir=$6; shift 6
  local out="$paced_dir/$key-$name.out" report="$paced_dir/feeder.report" before start end rc feeder_pid i
  local fed seconds feeder_cpu late got k v limit
  rm -f "$pipe" "$report" "$paced_dir/pipe.sha" "$paced_dir/pipe.md5" "$paced_dir/pipe.sfv"
  mkfifo "$pipe"
  if [ -z "${paced_reference[$bytes]:-}" ]; then
    paced_reference[$bytes]=$(head -c "$bytes" "$file" | rhash --printf '%H %M %C' -)
  fi
  limit=$((bytes * 3 / (rate * 1000000) + 120))
  busy_now; before=$busy
  start=$EPOCHREALTIME
  "$feeder" "$file" "$pipe" "$rate" "$piece" "$bytes" "$report" &
  feeder_pid=$!
  set +e
  (cd "$dir" && exec timeout "$limit" "$@") >"$out.raw" 2>&1
  rc=$?
  # A program that never opened the pipe leaves the feeder waiting for its reader.
  for ((i = 0; i < 50; i++)); do kill -0 "$feeder_pid" 2>/dev/null || break; sleep 0.1; done
  kill "$feeder_pid" 2>/dev/null
  wait "$feeder_pid"
  set -e
  end=$EPOCHREALTIME
  busy_now
  fed=0 seconds=0 feeder_cpu=0 late=0
  [ -s "$report" ] && read -r fed seconds feeder_cpu late <"$report"
  local p="paced.$key.$name"
  fig[$p.wall_s]=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }')
  fig[$p.busy_s]=$(awk -v t="$((busy - before))" -v hz="$hz" 'BEGIN { printf "%.2f", t / hz }')
  fig[$p.feeder_s]=$(awk -v s="$feeder_cpu" 'BEGIN { printf "%.2f", s }')
  fig[$p.net_s]=$(awk -v b="${fig[$p.busy_s]}" -v s="$feeder_cpu" 'BEGIN { printf "%.2f", b - s }')
  fig[$p.fed_mbps]=$(awk -v n="$fed" -v s="$seconds" 'BEGIN { if (s > 0) printf "%.1f", n / 1e6 / s; else print "-" }')
  fig[$p.late]=$late
  fig[$p.pieces]=$(((bytes + piece - 1) / piece))
  tr -d '\r' <"$out.raw" >"$out"
  rm -f "$out.raw"
  while read -r k v; do fig[$p.${k#@}]=$v; done < <(grep '^@' "$out" || true)
  got=$(paced_digests "$name" "$out")
  if [ "$rc" -ne 0 ] || [ "$fed" != "$bytes" ] || [ "$got" != "${paced_reference[$bytes]}" ]; then
    echo "bench-job: paced $key, $name: exit $rc, $fed of $bytes bytes fed, digests '$got', rhash of the same bytes '${paced_reference[$bytes]}'" >&2
    fig[$p.fault]=1
    failed=1
  fi
  rm -f "$pipe" "$report" "$paced_dir/pipe.sha" "$paced_dir/pipe.md5" "$paced_dir/pipe.sfv"
}

run_paced() {
  local -a names=(sorvik_x64 sorvik_x86) cmd
  local source rate kib mib key name a dir winpipe
  feeder="$broot_abs/paced-feeder"
  gcc -O2 -Wall -o "$feeder" "$root/bench/paced_feeder.c"
  mkdir -p "$paced_dir"
  for a in x64 x86; do
    mkdir -p "$paced_dir/$a" "$paced_dir/before-$a" "$paced_dir/job-$a"
    cp "$broot/$a/sorvik.exe" "$paced_dir/$a/sorvik.exe"
    if [ -n "${SORVIK_BENCH_BEFORE:-}" ]; then
      cp "$SORVIK_BENCH_BEFORE/$a/sorvik.exe" "$paced_dir/before-$a/sorvik.exe"
      names+=("before_$a")
    fi
  done
  names+=(rhash)
  [ "${SORVIK_BENCH_PACED_JOB:-1}" = 1 ] && names+=(job_x64 job_x86)
  winpipe=$(winepath -w "$pipe" 2>/dev/null)
  # Each prefix's wineserver, and Wine's own processes with it, stay up through the whole
  # part (their start would otherwise fall into a measured run, again after every gap of more
  # than the default three seconds): a server of five minutes' persistence, which then ends by
  # itself. A server that is running already (its new start fails) and that ends within
  # seconds is waited for and replaced; one that stays is one of these, from an earlier run.
  for a in x64 x86; do
    ( . scripts/wine-env.sh "$a"
      wineserver -p300 2>/dev/null || { timeout 10 wineserver -w && wineserver -p300; } || true )
  done
  # What the machine does beside the runs, from two seconds before the first.
  local idle_before
  busy_now; idle_before=$busy
  sleep 2
  busy_now
  fig[paced.background]=$(awk -v t="$((busy - idle_before))" -v hz="$hz" 'BEGIN { printf "%.2f", t / hz / 2 }')
  # A short fast run of each build first, unmeasured, brings Wine's processes up.
  for a in x64 x86; do
    wine_command "$a" "$paced_dir/$a/sorvik.exe" "-[smc]sx" "$winpipe"
    paced_run warmup 1000 65536 $((4 * 1024 * 1024)) "sorvik_$a" "$paced_dir/$a" "${cmd[@]}"
  done
  for source in "${paced_sources[@]}"; do
    read -r rate kib mib <<<"$source"
    mib=${SORVIK_BENCH_PACED_MIB:-$mib}
    key="${rate}mbs_${kib}k"
    fig[paced.$key.bytes]=$((mib * 1024 * 1024))
    echo "== Paced source, $rate MB/s in $kib KiB pieces, $mib MiB" >&2
    for name in "${names[@]}"; do
      case $name in
        sorvik_*) a=${name#sorvik_}; wine_command "$a" "$paced_dir/$a/sorvik.exe" "-[smc]sx" "$winpipe"; dir="$paced_dir/$a" ;;
        before_*) a=${name#before_}; wine_command "$a" "$paced_dir/before-$a/sorvik.exe" "-[smc]sx" "$winpipe"; dir="$paced_dir/before-$a" ;;
        job_*) a=${name#job_}; wine_command "$a" "$broot_abs/$a/sorvik_job_bench.exe" --one-job "$winpipe"; dir="$paced_dir/job-$a" ;;
        rhash) cmd=(rhash --crc32 --md5 --sha1 "$pipe"); dir="$paced_dir" ;;
      esac
      paced_run "$key" "$rate" $((kib * 1024)) $((mib * 1024 * 1024)) "$name" "$dir" "${cmd[@]}"
    done
  done
}

paced_label() {
  case $1 in
    sorvik_*) echo "sorvik.exe -[smc]sx, ${1#sorvik_}" ;;
    before_*) echo "earlier sorvik.exe -[smc]sx, ${1#before_}" ;;
    rhash) echo "rhash --crc32 --md5 --sha1" ;;
    job_*) echo "in-process job (job bench), ${1#job_}" ;;
  esac
}

print_paced() {
  local source rate kib mib key name p ratio mark
  local -a names=(sorvik_x64 sorvik_x86) at=()
  [ -n "${SORVIK_BENCH_BEFORE:-}" ] && names+=(before_x64 before_x86)
  names+=(rhash)
  [ "${SORVIK_BENCH_PACED_JOB:-1}" = 1 ] && names+=(job_x64 job_x86)
  echo
  echo "== Paced source: a named pipe fed at a steady rate by a native feeder, one run each"
  echo "  processor time = the machine's busy time during the run (all processors, /proc/stat) - the feeder's own;"
  echo "  Wine's start and the wineserver's share included; the machine's busy time beside the runs before them: $(f paced.background) processors"
  if awk -v b="$(f paced.background)" 'BEGIN { exit !(b + 0 > 0.2) }'; then
    echo "  WARNING: the machine was not idle, and its other load counts in every busy time below: run on an idle machine"
  fi
  for source in "${paced_sources[@]}"; do
    read -r rate kib mib <<<"$source"
    key="${rate}mbs_${kib}k"
    echo
    printf '  %-44s %7s %9s %7s %8s %7s %8s  %s\n' "$rate MB/s in $kib KiB pieces, $(($(f "paced.$key.bytes") / 1048576)) MiB" \
      "wall s" "MB/s fed" "busy s" "feeder s" "net s" "/ rhash" "(target <= 2.00, aim 1.50)"
    for name in "${names[@]}"; do
      p="paced.$key.$name"
      ratio=$(ratio "$(f "$p.net_s")" "$(f "paced.$key.rhash.net_s")")
      mark=''
      case $name in
        sorvik_* | before_*)
          mark=$(awk -v r="$ratio" 'BEGIN { if (r == "-") print ""; else if (r + 0 <= 1.5) print "ok, aim met"; else if (r + 0 <= 2.0) print "ok"; else print "MISS" }') ;;
        rhash) ratio='' ;;
      esac
      [ -n "${fig[$p.fault]:-}" ] && mark="WRONG RESULT $mark"
      printf '    %-42s %7s %9s %7s %8s %7s %8s  %s\n' "$(paced_label "$name")" "$(f "$p.wall_s")" "$(f "$p.fed_mbps")" \
        "$(f "$p.busy_s")" "$(f "$p.feeder_s")" "$(f "$p.net_s")" "$ratio" "$mark"
      if [ $((${fig[$p.late]:-0} * 100)) -gt "${fig[$p.pieces]:-0}" ]; then
        printf '      (the reader fell behind: %s of %s pieces went out more than a piece late)\n' "$(f "$p.late")" "$(f "$p.pieces")"
      fi
      at+=("@paced_${key}_${name}_wall_s $(f "$p.wall_s")" "@paced_${key}_${name}_fed_mbps $(f "$p.fed_mbps")"
        "@paced_${key}_${name}_busy_s $(f "$p.busy_s")" "@paced_${key}_${name}_feeder_s $(f "$p.feeder_s")"
        "@paced_${key}_${name}_net_s $(f "$p.net_s")")
      [ -n "$ratio" ] && at+=("@paced_${key}_${name}_ratio $ratio")
      case $name in
        job_*)
          # How the job's hand-off waited, as the job benchmark printed it.
          [ -f "$paced_dir/$key-$name.out" ] || continue
          grep -E '^    (blocks|worker|md5|crc32|all sides) ' "$paced_dir/$key-$name.out" | sed 's/^/  /' || true
          at+=("@paced_${key}_${name}_blocks $(f "$p.one_job_blocks")"
            "@paced_${key}_${name}_signals_per_block $(f "$p.one_job_signals_per_block")"
            "@paced_${key}_${name}_sleeps_per_block $(f "$p.one_job_sleeps_per_block")") ;;
      esac
    done
  done
  echo
  printf '%s\n' "${at[@]}"
}

if [[ $parts == *" all "* ]]; then
  echo "== Linux tools, all processors" >&2
  warm
  run_tools all
  for arch in x64 x86; do warm; run_windows all "$arch"; done
  check_digests
fi

if [[ $parts == *" pinned "* ]]; then
  echo "== Linux tools, processors $cpus" >&2
  warm
  run_tools pinned taskset -c "$cpus"
  for arch in x64 x86; do warm; run_windows pinned "$arch" taskset -c "$cpus"; done
fi

if [[ $parts == *" process "* ]]; then
  echo "== Whole processes, $runs runs each" >&2
  run_processes
fi

if [[ $parts == *" paced "* ]]; then
  echo "== Paced sources" >&2
  run_paced
fi

cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
echo
echo "Machine: $cpu, $(nproc) processors$(grep -qw sha_ni /proc/cpuinfo && echo ', SHA extensions'); $(wine --version 2>/dev/null); $(date -u +%Y-%m-%d)"
[[ $parts == *" all "* ]] && print_run all "All processors"
[[ $parts == *" pinned "* ]] && print_run pinned "Held to processors $cpus (taskset)"
[[ $parts == *" process "* ]] && print_processes
[[ $parts == *" paced "* ]] && print_paced
exit "$failed"
