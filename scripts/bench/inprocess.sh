# shellcheck shell=bash
# The program's File jobs in-process (sorvik_job_bench.exe, which prints its own rows, ratios
# and targets) beside rhash, 7zz, sha1sum and md5sum on the 1 GiB file in the page cache:
# part "all" on all processors, part "pinned" held to the two of SORVIK_BENCH_CPUS.

# digests:tool, then the command without the file.
inprocess_tools=(
  "all:rhash rhash --crc32 --md5 --sha1" "all:7zz 7zz h -scrcCRC32 -scrcSHA1 -scrcMD5"
  "sha1:rhash rhash --sha1" "sha1:7zz 7zz h -scrcSHA1" "sha1:sha1sum sha1sum"
  "md5:rhash rhash --md5" "md5:7zz 7zz h -scrcMD5" "md5:md5sum md5sum"
  "crc32:rhash rhash --crc32" "crc32:7zz 7zz h -scrcCRC32")

# Fastest of $repeat wall-clock seconds of a command, output discarded.
best_seconds() {
  local i start
  local -a times=()
  for ((i = 0; i < repeat; i++)); do
    start=$(now_ns)
    "$@" >/dev/null 2>&1 || true
    times+=("$((($(now_ns) - start) / 1000))e-6")
  done
  min_median "${times[@]}" | cut -d' ' -f1
}

part_inprocess() { # all|pinned
  local run=$1 entry tool arch out rc want got
  local -a pre=() peers=() extra=()
  [ "$run" = pinned ] && pre=(taskset -c "$cpus") extra=(--held --no-memory)
  echo "== in-process jobs and other tools, ${run/all/all processors}" >&2
  warm "$file"
  for entry in "${inprocess_tools[@]}"; do
    tool=${entry%% *}
    # shellcheck disable=SC2086
    peers+=(--peer "$tool=$(calc '%.1f' 'n / 1e6 / s' n="$size" s="$(best_seconds "${pre[@]}" ${entry#* } "$file")")")
  done
  want=$(rhash --printf '%H %M %C' "$file")
  echo
  if [ "$run" = pinned ]; then echo "== Held to processors $cpus (taskset), 1 GiB file in the page cache, best of $repeat"
  else echo "== All processors, 1 GiB file in the page cache, best of $repeat"; fi
  for arch in x64 x86; do
    out=$data/inprocess-$run-$arch.txt
    warm "$file"
    wine_command "$arch" "$sorvik_build/$arch/sorvik_job_bench.exe" --repeat "$repeat" "${extra[@]}" "${peers[@]}" \
      "$(winepath -w "$file" 2>/dev/null)"
    rc=0
    "${pre[@]}" "${cmd[@]}" 2>&1 | tr -d '\r' >"$out" || rc=$?
    grep -v '^@' "$out"
    got="$(sed -n 's/^@sha1 //p' "$out") $(sed -n 's/^@md5 //p' "$out") $(sed -n 's/^@crc32 //p' "$out")"
    if [ "$rc" -ne 0 ] || [ "$got" != "${want^^}" ]; then
      echo "bench-job: the $arch job benchmark ended with $rc and digests '$got', rhash's '${want^^}'" >&2
      failed=1
    fi
  done
}

# A figure the job benchmark printed in a run of this part: inprocess_figure run arch key.
inprocess_figure() {
  local value
  value=$(sed -n "s/^@$3 //p" "$data/inprocess-$1-$2.txt" 2>/dev/null | head -n1)
  echo "${value:--}"
}
