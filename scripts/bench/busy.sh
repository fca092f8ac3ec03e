# shellcheck shell=bash
# Beside a busy program: the whole program (sorvik.exe -[smc]x) and rhash on the 1 GiB file in
# the page cache, each held with taskset to the same processors as a dual-core machine has,
# with a busy loop of another process pinned to one of them, and the same with nothing
# beside. The prefix's wineserver is restarted held to the same processors in each place.
# Runs interleaved; fastest and median wall time.

# Each place: name, processors, the processor of the busy loop (- for none), what it shows.
busy_places() {
  local low=${cpus%,*} high=${cpus#*,}
  busy_place=(
    "a $low,$high $low two processors, busy loop on the lower"
    "b $low,$high $high two processors, busy loop on the higher"
    "c $low $low one processor, busy loop on it"
    "d $low,$high - two processors, nothing beside"
    "e $low - one processor, nothing beside")
}

part_busy() {
  local entry place held loop what i name rc start winfile arch
  local -a names
  local -A took=()
  echo "== beside a busy program, $busy_runs runs each" >&2
  stage_programs "$data/busy" variants
  names=("${programs[@]}" rhash)
  winfile=$(winepath -w "$file" 2>/dev/null)
  busy_places
  for entry in "${busy_place[@]}"; do
    read -r place held loop what <<<"$entry"
    echo "== $what (taskset -c $held)" >&2
    for arch in x64 x86; do restart_wine_server "$arch" taskset -c "$held"; done
    warm "$file"
    bench_loop_pid=
    if [ "$loop" != - ]; then
      taskset -c "$loop" sh -c 'while :; do :; done' &
      bench_loop_pid=$!
    fi
    for ((i = 0; i < busy_runs; i++)); do
      for name in "${names[@]}"; do
        if [ "$name" = rhash ]; then cmd=(rhash --crc32 --md5 --sha1 "$file")
        else wine_command "${program_arch[$name]}" "${program_dir[$name]}/sorvik.exe" "-[smc]x" "$winfile"; fi
        start=$(now_ns)
        rc=0
        (cd "${program_dir[$name]:-$data}" && exec taskset -c "$held" timeout 600 "${cmd[@]}") >/dev/null 2>&1 || rc=$?
        took[$place.$name]+=" $((($(now_ns) - start) / 1000))e-6"
        if [ "$rc" -ne 0 ]; then echo "bench-job: $name, place $place, ended with $rc" >&2; failed=1; fi
      done
    done
    if [ -n "$bench_loop_pid" ]; then kill "$bench_loop_pid"; wait "$bench_loop_pid" 2>/dev/null || true; bench_loop_pid=; fi
  done
  for arch in x64 x86; do wine_server "$arch" -- -k 2>/dev/null || true; done

  echo
  echo "== Beside a busy program: 1 GiB file in the page cache, whole processes held with taskset, $busy_runs interleaved runs"
  echo "  wall seconds, fastest and median; ratio: the fastest over rhash's fastest in the same place, or (d) MB/s over"
  echo "  that of the three routines one after another on one thread (the pinned part's \"sequential\")"
  local best median rbest rmedian ratio mark seq
  for entry in "${busy_place[@]}"; do
    read -r place held loop what <<<"$entry"
    echo
    case $place in
      a | b | c) mark="program / rhash, target <= 1.30, aim 1.00" ;;
      d) mark="MB/s / sequential, target >= 1.40" ;;
      e) mark="program / rhash, target <= 1.20, aim 1.05" ;;
    esac
    echo "  ($place) $what, taskset -c $held; ratio: $mark"
    printf '      %-38s %9s %9s %7s\n' "" fastest median ratio
    # shellcheck disable=SC2086
    read -r rbest rmedian < <(min_median ${took[$place.rhash]})
    for name in "${names[@]}"; do
      # shellcheck disable=SC2086
      read -r best median < <(min_median ${took[$place.$name]})
      case $place in
        d)
          seq=$(inprocess_figure pinned "${program_arch[$name]:-x64}" sequential)
          ratio=$(calc '%.2f' 'n / 1e6 / s / q' n="$size" s="$best" q="$seq")
          [ "$name" = rhash ] && ratio=''
          [ -n "$ratio" ] && ratio+=$(verdict "$ratio" ge 1.4) ;;
        e) ratio=$(calc '%.2f' 's / r' s="$best" r="$rbest"); [ "$name" = rhash ] || ratio+=$(verdict "$ratio" le 1.2) ;;
        *) ratio=$(calc '%.2f' 's / r' s="$best" r="$rbest"); [ "$name" = rhash ] || ratio+=$(verdict "$ratio" le 1.3) ;;
      esac
      [ "$name" = rhash ] && [ "$place" != d ] && ratio=''
      printf '      %-38s %9s %9s %7s\n' "$([ "$name" = rhash ] && echo "rhash --crc32 --md5 --sha1" || echo "sorvik.exe -[smc]x, $name")" \
        "$(calc '%.2f' 's' s="$best")" "$(calc '%.2f' 's' s="$median")" "$ratio"
    done
  done
}
