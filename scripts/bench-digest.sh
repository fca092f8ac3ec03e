#!/usr/bin/env bash
# Builds the native configuration and prints one table of digest throughput: ours beside
# OpenSSL (normal, and with its SHA extensions masked for the SHA-1 comparison), zlib and
# a plain byte-loop CRC-32, with the ratios that the digests are held to.
# Builds into the folder of scripts/build-root.sh, as build.sh does.
set -euo pipefail
. "$(dirname "$0")/build-root.sh"
root=$sorvik_root
cd "$root"
broot=$sorvik_build

bash scripts/build.sh native || cmake --build "$broot/native" --target sorvik_digest_bench
bench=$broot/native/sorvik_digest_bench
if [ ! -x "$bench" ]; then
  echo "bench-digest.sh: $bench was not built (Google Benchmark missing?)" >&2
  exit 1
fi

# Repetitions interleaved at random, and the best of each counts: other work on the machine
# only ever slows a repetition down, and interleaving spreads it over all the routines.
args=(--benchmark_repetitions=7 --benchmark_enable_random_interleaving=true
      --benchmark_format=csv --benchmark_min_time=0.3)
normal=$("$bench" "${args[@]}" 2>/dev/null)
# Bit 29 of the second capability word is SHA; masking it sends OpenSSL to its SIMD code.
masked=$(OPENSSL_ia32cap=':~0x20000000' "$bench" --benchmark_filter='^BM_OpenSslSha1$' "${args[@]}" 2>/dev/null \
         | sed 's/"BM_OpenSslSha1"/"BM_OpenSslSha1Masked"/')

printf '%s\n%s\n' "$normal" "$masked" | awk -F, '
  $1 ~ /^"?BM_/ && $1 !~ /_(mean|median|stddev|cv)"?$/ {
    name = $1; gsub(/"/, "", name); sub(/^BM_/, "", name)
    if (!(name in mbs)) { order[++count] = name; mbs[name] = 0 }
    value = ($6 == "" ? 0 : $6 / 1e6)
    if (value > mbs[name]) mbs[name] = value
  }
  function ratio(a, b) { return (mbs[a] > 0 && mbs[b] > 0) ? sprintf("%.2f", mbs[a] / mbs[b]) : "n/a" }
  # Judged on the ratio as printed: the runs are not steadier than two decimals.
  # Two routines that run at the same speed differ by up to 2% from run to run here; a ratio
  # that falls short by less than that is said to be within the noise.
  function verdict(a, b, target) {
    if (mbs[a] <= 0 || mbs[b] <= 0) return ""
    if (ratio(a, b) + 0 >= target) return "  (target " target ": met)"
    if (ratio(a, b) + 0 >= target - 0.02) return "  (target " target ": within the noise)"
    return "  (target " target ": NOT met)"
  }
  END {
    printf "%-24s %10s\n", "digest (64 KiB blocks)", "MB/s"
    for (i = 1; i <= count; ++i) {
      if (mbs[order[i]] > 0) printf "%-24s %10.1f\n", order[i], mbs[order[i]]
      else printf "%-24s %10s\n", order[i], "n/a"
    }
    print ""
    print "MD5 / OpenSSL MD5:                       " ratio("Md5Update", "OpenSslMd5") verdict("Md5Update", "OpenSslMd5", 0.9)
    print "SHA-1 portable / OpenSSL SHA-1 masked:   " ratio("Sha1UpdatePortable", "OpenSslSha1Masked") verdict("Sha1UpdatePortable", "OpenSslSha1Masked", 0.55)
    print "SHA-1 hardware / OpenSSL SHA-1:          " ratio("Sha1UpdateHardware", "OpenSslSha1")
    print "CRC-32 / plain byte loop:                " ratio("Crc32Update", "Crc32PlainByteLoop") verdict("Crc32Update", "Crc32PlainByteLoop", 3.0)
  }'
