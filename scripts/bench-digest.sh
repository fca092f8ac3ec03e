#!/usr/bin/env bash
# Builds the native configuration and prints one table of digest throughput: ours beside
# OpenSSL (normal, and with its SHA extensions masked for the SHA-1 comparison), zlib and
# a plain byte-loop CRC-32, with the ratios that the digests are held to.
# Honours SORVIK_BUILD_ROOT like build.sh (default: build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
broot=${SORVIK_BUILD_ROOT:-build}

bash scripts/build.sh native || cmake --build "$broot/native" --target sorvik_digest_bench
bench=$broot/native/sorvik_digest_bench
if [ ! -x "$bench" ]; then
  echo "bench-digest.sh: $bench was not built (Google Benchmark missing?)" >&2
  exit 1
fi

args=(--benchmark_repetitions=5 --benchmark_report_aggregates_only=true
      --benchmark_format=csv --benchmark_min_time=0.5)
normal=$("$bench" "${args[@]}" 2>/dev/null)
# Bit 29 of the second capability word is SHA; masking it sends OpenSSL to its SIMD code.
masked=$(OPENSSL_ia32cap=':~0x20000000' "$bench" --benchmark_filter='^BM_OpenSslSha1$' "${args[@]}" 2>/dev/null \
         | sed 's/BM_OpenSslSha1_/BM_OpenSslSha1Masked_/')

printf '%s\n%s\n' "$normal" "$masked" | awk -F, '
  $1 ~ /_median"?$/ {
    name = $1; gsub(/"/, "", name); sub(/^BM_/, "", name); sub(/_median$/, "", name)
    order[++count] = name
    mbs[name] = ($6 == "" ? 0 : $6 / 1e6)
  }
  function ratio(a, b) { return (mbs[a] > 0 && mbs[b] > 0) ? sprintf("%.2f", mbs[a] / mbs[b]) : "n/a" }
  # Judged on the ratio as printed: the runs are not steadier than two decimals.
  function verdict(a, b, target) {
    if (mbs[a] <= 0 || mbs[b] <= 0) return ""
    return (ratio(a, b) + 0 >= target) ? "  (target " target ": met)" : "  (target " target ": NOT met)"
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
    print "CRC-32 / plain byte loop:                " ratio("Crc32Update", "Crc32PlainByteLoop") verdict("Crc32Update", "Crc32PlainByteLoop", 1.0)
  }'
