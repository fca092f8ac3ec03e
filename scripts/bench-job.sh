#!/usr/bin/env bash
# Job benchmark, run by hand (not part of the tests): the program's File jobs under Wine, x64
# and x86, beside rhash, 7-Zip (7zz), sha1sum and md5sum. Prints figures and ratios with their
# targets; nothing is asserted. Exit code 1 only when a job gave a wrong digest or did not end.
#
#   bash scripts/bench-job.sh
#
# Parts (SORVIK_BENCH_PARTS, default all six, in this order), one file each in scripts/bench/:
#   all      inprocess.sh  the jobs in-process, the routines alone and the other tools on the
#                          1 GiB file in the page cache, all processors
#   pinned   inprocess.sh  the same held to the two processors of SORVIK_BENCH_CPUS
#   process  process.sh    sorvik.exe -[smc]x as a user starts it, rhash and 7zz on a 2 GiB file
#   paced    paced.sh      a named pipe fed at 30, 100 and 300 MB/s in 64 KiB pieces and at
#                          100 MB/s in 512 KiB pieces: processor time as the kernel counts it
#                          for each run's own processes, against rhash's
#   busy     busy.sh       beside a busy program: whole processes held to one or two
#                          processors with a busy loop on one of them, and without
#   disk     disk.sh       the 1 GiB file on a loop device whose reads a blkio cgroup holds to
#                          30, 100 and 300 MB/s, read from the disk each run: processor time
#                          against rhash's, with the progress bar and the kernel's read-ahead
#                          (needs root, a loop device and the cgroup v1 blkio controller)
#
# SORVIK_BENCH_REPEAT     passes per in-process figure, the best one counts (default 3)
# SORVIK_BENCH_CPUS       the two processors of the held parts (default 0,1)
# SORVIK_BENCH_RUNS       interleaved runs of each whole process (default 7, at least 5; beside a
#                         busy program default 3)
# SORVIK_BENCH_PARTS      which parts to run (default "all pinned process paced busy disk")
# SORVIK_BENCH_PACED_MIB  MiB that every paced source feeds, 1 to 1024 (default 1024)
# SORVIK_BENCH_PACED_JOB  0: no in-process job on the paced sources (default 1)
# SORVIK_BENCH_PACED_RATES  only the 64 KiB paced sources of these rates, as "30 100 300",
#                         and the disk at these speeds
# SORVIK_BENCH_PACED_SESSION  1: each Windows program's processor time is counted from its
#                         prefix's running session (after a cmd.exe /c exit in its group)
# SORVIK_BENCH_BEFORE     a build folder of an earlier version (with x64/ and x86/sorvik.exe),
#                         whose whole processes then run interleaved with this build's
# SORVIK_BENCH_VARIANTS   more such folders, labelled ("oldpin=DIR oldyield=DIR"), beside a busy
#                         program, on the paced sources and on the disk
# SORVIK_BUILD_ROOT       build folder, as for build.sh
set -euo pipefail
lib=$(cd "$(dirname "$0")" && pwd)/bench
# shellcheck source=scripts/bench/lib.sh
. "$lib/lib.sh"
# shellcheck source=scripts/bench/inprocess.sh
. "$lib/inprocess.sh"
# shellcheck source=scripts/bench/process.sh
. "$lib/process.sh"
# shellcheck source=scripts/bench/paced.sh
. "$lib/paced.sh"
# shellcheck source=scripts/bench/busy.sh
. "$lib/busy.sh"
# shellcheck source=scripts/bench/disk.sh
. "$lib/disk.sh"
bench_check_knobs
bench_prepare

echo "Machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) processors$(grep -qw sha_ni /proc/cpuinfo && echo ', SHA extensions'); $(wine --version 2>/dev/null); $(date -u +%Y-%m-%d)"
for part in all pinned process paced busy disk; do
  has_part "$part" || continue
  case $part in
    all | pinned) part_inprocess "$part" ;;
    *) "part_$part" ;;
  esac
done
exit "$failed"
