# shellcheck shell=bash
# The whole program as a user starts it (sorvik.exe -[smc]x, Wine's start included) and the
# peers as a user runs them, on the 2 GiB file in the page cache: runs interleaved (this host's
# speed drifts within seconds, and noise only ever adds time), fastest and median.

part_process() {
  local i name arch rc start winbig
  local -a names
  local -A took=()
  echo "== whole processes, $runs runs each" >&2
  stage_programs "$data/process"
  names=("${programs[@]}" rhash 7zz)
  winbig=$(winepath -w "$big" 2>/dev/null)
  warm "$big"
  for ((i = 0; i < runs; i++)); do
    for name in "${names[@]}"; do
      case $name in
        rhash) cmd=(rhash --crc32 --md5 --sha1 "$big") ;;
        7zz) cmd=(7zz h -scrcCRC32 -scrcSHA1 -scrcMD5 "$big") ;;
        *) wine_command "${program_arch[$name]}" "${program_dir[$name]}/sorvik.exe" "-[smc]x" "$winbig" ;;
      esac
      start=$(now_ns)
      rc=0
      (cd "${program_dir[$name]:-$data}" && exec timeout 600 "${cmd[@]}") >/dev/null 2>&1 || rc=$?
      took[$name]+=" $((($(now_ns) - start) / 1000))e-6"
      if [ "$rc" -ne 0 ]; then echo "bench-job: $name ended with $rc" >&2; failed=1; fi
    done
  done
  local -A best=() median=()
  for name in "${names[@]}"; do
    # shellcheck disable=SC2086
    read -r best[$name] median[$name] < <(min_median ${took[$name]})
  done
  local peer_best peer_median
  peer_best=$(calc '%.6f' 'a < b ? a : b' a="${best[rhash]}" b="${best[7zz]}")
  peer_median=$(calc '%.6f' 'a < b ? a : b' a="${median[rhash]}" b="${median[7zz]}")
  echo
  echo "== Whole processes on a 2 GiB file in the page cache, $runs interleaved runs each (Wine's start included)"
  echo "  the ratios: MB/s over that of the faster of rhash and 7zz in the same runs (fastest: target >= 1.30)"
  printf '  %-40s %9s %9s %10s %10s\n' "MB/s" fastest median "fastest" "median"
  for name in "${names[@]}"; do
    local label="sorvik.exe -[smc]x, $name" r_best r_median
    case $name in rhash) label="rhash --crc32 --md5 --sha1" ;; 7zz) label="7zz h -scrcCRC32 -scrcSHA1 -scrcMD5" ;; esac
    r_best=$(calc '%.2f' 'p / s' p="$peer_best" s="${best[$name]}")
    r_median=$(calc '%.2f' 'p / s' p="$peer_median" s="${median[$name]}")
    printf '  %-40s %9s %9s %10s %10s\n' "$label" "$(calc '%.1f' 'n / 1e6 / s' n="$big_size" s="${best[$name]}")" \
      "$(calc '%.1f' 'n / 1e6 / s' n="$big_size" s="${median[$name]}")" "$r_best$(case $name in rhash | 7zz) ;; *) verdict "$r_best" ge 1.3 ;; esac)" "$r_median"
  done
}
