# shellcheck shell=bash
# The input at disk speed: a named pipe that a small native feeder (bench/paced_feeder.c)
# fills at a steady rate, as a disk, a USB stick or a network share delivers a file, with the
# first bytes of the 1 GiB file, so that every digest can be checked against rhash's of the
# same bytes. Each run's processor time is what the kernel counts for the run's own
# processes: a cpuacct cgroup of its own holds the program and, for a Windows program, the
# prefix's wineserver (restarted inside it, so that Wine's services start there too); the
# feeder moves itself out to the root group. A Wine program's time is not that of its wine
# command, and the machine's busy time counts every other load on the machine.

# Each source: rate in MB/s, piece in KiB, MiB fed, and "up" for one that keeps the rate for
# its first half only and then goes as fast as it is read (no target: it shows the worker
# taking the blocks back from the digest threads and handing them over again).
paced_sources=("30 64 1024" "100 64 1024" "300 64 1024" "100 512 1024" "30 64 1024 up")
# SORVIK_BENCH_PACED_RATES: only the 64 KiB sources of these rates ("30 100 300").
if [ -n "${SORVIK_BENCH_PACED_RATES:-}" ]; then
  paced_sources=()
  for rate in $SORVIK_BENCH_PACED_RATES; do paced_sources+=("$rate 64 1024"); done
fi
# SORVIK_BENCH_PACED_SESSION=1: a Windows program's count starts once its prefix's session runs
# (a cmd.exe /c exit in the same group before it), as on Windows, where the session's processes
# run before any program starts; the program's own start is still counted.
paced_session=${SORVIK_BENCH_PACED_SESSION:-0}
paced_dir=$data/paced
cgroup_root=/sys/fs/cgroup/cpuacct

# Runs a command in a fresh cgroup of its own and prints its processor seconds. With an arch,
# that prefix's wineserver is restarted inside the group first and ended after the run. With
# a feeder command (after --feed), the feeder runs beside it outside the group. With
# counted_blkio set to a blkio cgroup's folder, the run joins that group as well.
# counted_run out-file arch|- folder command... [--feed feeder...]; the exit code is the command's.
counted_run() {
  local out=$1 arch=$2 dir=$3; shift 3
  local -a command=() feed=()
  while [ $# -gt 0 ] && [ "$1" != --feed ]; do command+=("$1"); shift; done
  [ $# -gt 0 ] && { shift; feed=("$@"); }
  local group=$cgroup_root/sorvik-bench-$$-$RANDOM rc=0
  mkdir "$group"
  (
    echo "$BASHPID" >"$group/cgroup.procs"
    if [ -n "${counted_blkio:-}" ]; then echo "$BASHPID" >"$counted_blkio/cgroup.procs"; fi
    [ "$arch" != - ] && restart_wine_server "$arch"
    if [ "$arch" != - ] && [ "$paced_session" = 1 ]; then
      wine_command "$arch" cmd.exe /c exit
      (cd "$dir" && "${cmd[@]}") >/dev/null 2>&1 || true
      cat "$group/cpuacct.usage" >"$out.session"
    fi
    feeder_pid=
    if [ ${#feed[@]} -gt 0 ]; then
      ( echo "$BASHPID" >"$cgroup_root/cgroup.procs"; exec "${feed[@]}" ) &
      feeder_pid=$!
    fi
    status=0
    (cd "$dir" && exec timeout "$paced_limit" "${command[@]}") >"$out.raw" 2>&1 || status=$?
    if [ -n "$feeder_pid" ]; then
      # A program that never opened the pipe leaves the feeder waiting for its reader.
      for _ in $(seq 50); do kill -0 "$feeder_pid" 2>/dev/null || break; sleep 0.1; done
      kill "$feeder_pid" 2>/dev/null || true
      wait "$feeder_pid" || true
    fi
    exit "$status"
  ) || rc=$?
  local session=0
  [ -s "$out.session" ] && session=$(cat "$out.session")
  rm -f "$out.session"
  counted_seconds=$(calc '%.3f' '(ns - b) / 1e9' ns="$(cat "$group/cpuacct.usage")" b="$session")
  if [ "$arch" != - ]; then wine_server "$arch" -- -k 2>/dev/null || true; fi
  for _ in $(seq 100); do [ -s "$group/cgroup.procs" ] || break; sleep 0.1; done
  rmdir "$group" 2>/dev/null || echo "bench-job: cgroup $group still holds processes" >&2
  tr -d '\r' <"$out.raw" >"$out"
  rm -f "$out.raw"
  return "$rc"
}

# The digests a run produced, as "SHA-1 MD5 CRC32" in upper case: the checksum files the
# program saved beside its input, rhash's output line, or the job benchmark's "@" lines.
run_digests() { # name, output file, input
  local sha='' md5='' crc=''
  case $1 in
    rhash) read -r crc md5 sha < <(tail -n1 "$2" | awk '{ print $(NF - 2), $(NF - 1), $NF }') ;;
    job-*) sha=$(sed -n 's/^@sha1 //p' "$2"); md5=$(sed -n 's/^@md5 //p' "$2"); crc=$(sed -n 's/^@crc32 //p' "$2") ;;
    *)
      [ -f "$3.sha" ] && sha=$(head -c 40 "$3.sha")
      [ -f "$3.md5" ] && md5=$(head -c 32 "$3.md5")
      [ -f "$3.sfv" ] && crc=$(sed -n 2p "$3.sfv" | tr -d '\r' | awk '{ print $NF }') ;;
  esac
  rm -f "$3.sha" "$3.md5" "$3.sfv"
  echo "${sha^^} ${md5^^} ${crc^^}"
}

# The command of one run of name over input (a Windows path for the Windows programs), in cmd;
# its folder in run_dir, its architecture (or -) in run_arch.
paced_command() { # name, input
  case $1 in
    rhash) cmd=(rhash --crc32 --md5 --sha1 "$2"); run_dir=$paced_dir run_arch=- ;;
    wine-*)
      run_arch=${1#wine-} run_dir=$paced_dir
      wine_command "$run_arch" cmd.exe /c exit ;;
    job-*)
      run_arch=${1#job-} run_dir=$paced_dir/$1
      mkdir -p "$run_dir"
      wine_command "$run_arch" "$sorvik_build/$run_arch/sorvik_job_bench.exe" --one-job "$(winepath -w "$2" 2>/dev/null)" ;;
    *)
      run_arch=${program_arch[$1]} run_dir=${program_dir[$1]}
      wine_command "$run_arch" "$run_dir/sorvik.exe" "-[smc]sx" "$(winepath -w "$2" 2>/dev/null)" ;;
  esac
}

declare -A paced=()   # [source.name] = "seconds MB/s-fed fault"; [source.name.late]
part_paced() {
  local source rate kib mib up bytes key name want got fed seconds late rc out
  local -a names
  local feeder=$sorvik_build/paced-feeder
  echo "== paced sources" >&2
  gcc -O2 -Wall -o "$feeder" "$sorvik_root/bench/paced_feeder.c"
  mkdir -p "$paced_dir"
  stage_programs "$paced_dir" variants
  names=("${programs[@]}" rhash)
  [ "${SORVIK_BENCH_PACED_JOB:-1}" = 1 ] && names+=(job-x64 job-x86)
  local pipe=$paced_dir/pipe report=$paced_dir/feeder.report small=$paced_dir/start
  # A 64 KiB file: what Wine's start, window and end of a process cost; and a console program
  # that does nothing (cmd.exe /c exit): what Wine's start costs any program, its session's
  # own processes started for the run included, which on Windows run already.
  head -c 65536 "$file" >"$small"
  want=$(rhash --printf '%H %M %C' "$small")
  paced_limit=120
  for name in "${names[@]}" wine-x64 wine-x86; do
    paced_command "$name" "$small"
    out=$paced_dir/start-$name.out rc=0
    counted_run "$out" "$run_arch" "$run_dir" "${cmd[@]}" || rc=$?
    got=$(run_digests "$name" "$out" "$small")
    case $name in wine-*) got=${want^^} ;; esac
    paced[start.$name]="$counted_seconds - $([ "$rc" -eq 0 ] && [ "$got" = "${want^^}" ] || echo fault)"
  done
  for source in "${paced_sources[@]}"; do
    read -r rate kib mib up <<<"$source"
    mib=${SORVIK_BENCH_PACED_MIB:-$mib}
    bytes=$((mib * 1024 * 1024)) key=${rate}x$kib$up
    local paced_bytes=$bytes
    [ -n "$up" ] && paced_bytes=$((bytes / 2))
    paced[$key.mib]=$mib
    want=$(head -c "$bytes" "$file" | rhash --printf '%H %M %C' -)
    paced_limit=$((bytes * 3 / (rate * 1000000) + 120))
    echo "== paced source, $rate MB/s in $kib KiB pieces, $mib MiB${up:+, the second half unpaced}" >&2
    for name in "${names[@]}"; do
      rm -f "$pipe" "$report"
      mkfifo "$pipe"
      paced_command "$name" "$pipe"
      out=$paced_dir/$key-$name.out rc=0
      counted_run "$out" "$run_arch" "$run_dir" "${cmd[@]}" \
        --feed "$feeder" "$file" "$pipe" "$rate" $((kib * 1024)) "$bytes" "$report" "$paced_bytes" || rc=$?
      fed=0 seconds=0 late=0
      [ -s "$report" ] && read -r fed seconds _ late <"$report"
      got=$(run_digests "$name" "$out" "$pipe")
      local fault=
      if [ "$rc" -ne 0 ] || [ "$fed" != "$bytes" ] || [ "$got" != "${want^^}" ]; then
        echo "bench-job: paced $key, $name: exit $rc, $fed of $bytes bytes fed, digests '$got', rhash's '${want^^}'" >&2
        fault=fault failed=1
      fi
      paced[$key.$name]="$counted_seconds $(calc '%.1f' 'n / 1e6 / s' n="$fed" s="$seconds") $fault"
      [ $((late * 100)) -gt $(((bytes + kib * 1024 - 1) / (kib * 1024))) ] && paced[$key.$name.late]=$late
    done
    rm -f "$pipe" "$report"
  done
  rm -f "$small"
  print_paced "${names[@]}"
}

print_paced() { # names...
  local source rate kib up key name cpu fed fault ratio rest session share bound target start title
  echo
  echo "== Paced source: a named pipe fed at a steady rate by a native feeder, one run each"
  echo "  processor seconds: the kernel's count (cpuacct) for the run's own processes, the wineserver and Wine's"
  echo "  start included; ratio: over rhash's on the same source; start: a run over a 64 KiB file; Wine's: that of"
  echo "  cmd.exe /c exit, a program that does nothing, with Wine's session processes started for it"
  [ "$paced_session" = 1 ] && echo "  counted from a running session: each Windows program's count starts after a cmd.exe /c exit in its group"
  printf '  %-36s %9s %s\n' "a 64 KiB file" "cpu s" ""
  for name in "$@" wine-x64 wine-x86; do
    read -r cpu _ fault <<<"${paced[start.$name]}"
    printf '    %-34s %9s %s\n' "$(paced_label "$name")" "$cpu" "${fault:+WRONG RESULT}"
  done
  for source in "${paced_sources[@]}"; do
    read -r rate kib _ up <<<"$source"
    key=${rate}x$kib$up bound=1.3 target="target <= 1.30, aim 1.10"
    title="$rate MB/s in $kib KiB pieces, ${paced[$key.mib]} MiB"
    [ "$kib" -ne 64 ] && bound=2.0 target="target <= 2.00"
    [ -n "$up" ] && bound=- target="no target" title="$title, the second half as fast as read"
    echo
    echo "  $title ($target)"
    printf '  %-36s %9s %9s %8s %11s %10s %12s\n' "" "cpu s" "MB/s fed" "/ rhash" "- start" "- Wine's" "start / rest"
    local base
    read -r base _ <<<"${paced[$key.rhash]}"
    for name in "$@"; do
      read -r cpu fed fault <<<"${paced[$key.$name]}"
      read -r start _ <<<"${paced[start.$name]}"
      local wine=-
      [ "$name" != rhash ] && read -r wine _ <<<"${paced[start.wine-${program_arch[$name]:-${name#job-}}]}"
      ratio=$(calc '%.2f' 'c / r' c="$cpu" r="$base")
      [ "$name" = rhash ] && { ratio='' start=-; }
      rest=$(calc '%.2f' '(c - s) / r' c="$cpu" s="$start" r="$base")
      session=$(calc '%.2f' '(c - w) / r' c="$cpu" w="$wine" r="$base")
      share=$(calc '%.2f' 's / (c - r)' c="$cpu" s="$start" r="$base")
      [ "$name" = rhash ] && { rest='' session='' share=''; }
      local mark=''
      case $name in rhash | job-*) ;; *) [ "$bound" = - ] || mark=$(verdict "$ratio" le "$bound") ;; esac
      printf '    %-34s %9s %9s %8s %11s %10s %12s %s\n' "$(paced_label "$name")" "$cpu" "$fed" "$ratio" "$rest" "$session" "$share" \
        "$mark${fault:+ WRONG RESULT}${paced[$key.$name.late]:+ (the reader fell behind: ${paced[$key.$name.late]} pieces late)}"
      # How the in-process job shared its blocks out.
      case $name in job-*) grep -E '^    processors ' "$paced_dir/$key-$name.out" | sed 's/^/      /' || true ;; esac
    done
  done
}

paced_label() {
  case $1 in
    rhash) echo "rhash --crc32 --md5 --sha1" ;;
    job-*) echo "in-process job (job bench), ${1#job-}" ;;
    wine-*) echo "cmd.exe /c exit, ${1#wine-} (Wine's start)" ;;
    *) echo "sorvik.exe -[smc]sx, $1" ;;
  esac
}
