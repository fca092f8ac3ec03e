# shellcheck shell=bash
# A file on a disk of a given speed: the 1 GiB file on a small ext2 file system in a loop
# device, whose reads a block-I/O cgroup holds to 30, 100 and 300 MB/s, with the file's pages
# dropped from the page cache before each run. Unlike the named pipe of part paced, the
# program reads a file of known size (so its progress bar moves), and the kernel reads the
# file ahead in bursts, as from a real disk: one read waits long, the next blocks are there.
# Each run's processor time is counted as in part paced (counted_run, from the prefix's running
# session with SORVIK_BENCH_PACED_SESSION=1). Needs root, a loop device and the cgroup v1
# blkio controller; without them the part says so and ends.

disk_dir=$data/disk
blkio_root=/sys/fs/cgroup/blkio
disk_mounted=

# Makes the file system, mounts it and copies the file onto it as "big" (no extension, so
# that the checksum files the program saves are big.sha, big.md5 and big.sfv). Sets
# disk_file and disk_device (MAJ:MIN); false, with the reason on stderr, when it cannot.
disk_mount() {
  local image=$disk_dir/disk.img mnt=$disk_dir/mnt
  if [ ! -w "$blkio_root/cgroup.procs" ]; then echo "bench-job: disk: no blkio cgroup to hold the reads" >&2; return 1; fi
  mkdir -p "$mnt"
  if mountpoint -q "$mnt"; then umount "$mnt"; fi
  truncate -s $((size + 64 * 1024 * 1024)) "$image"
  if ! mkfs.ext2 -q -F "$image" >/dev/null 2>&1; then echo "bench-job: disk: mkfs.ext2 failed" >&2; return 1; fi
  if ! mount -o loop "$image" "$mnt" 2>/dev/null; then echo "bench-job: disk: no loop device to mount" >&2; return 1; fi
  disk_mounted=1
  cp "$file" "$mnt/big"
  sync
  disk_file=$mnt/big
  disk_device=$(lsblk -no MAJ:MIN "$(findmnt -n -o SOURCE "$mnt")" | tr -d ' ')
}

disk_unmount() {
  if [ -n "$disk_mounted" ]; then umount "$disk_dir/mnt" 2>/dev/null || true; fi
  disk_mounted=
  rm -f "$disk_dir/disk.img"
}

declare -A disk=()   # [rate.name] = "cpu-seconds MB/s fault"
part_disk() {
  local rate name rc out start end got want
  local -a names rates=(30 100 300)
  [ -n "${SORVIK_BENCH_PACED_RATES:-}" ] && read -r -a rates <<<"$SORVIK_BENCH_PACED_RATES"
  echo "== disk at a held speed" >&2
  mkdir -p "$disk_dir"
  if ! disk_mount; then disk_unmount; return 0; fi
  mkdir -p "$paced_dir"
  stage_programs "$disk_dir" variants
  names=("${programs[@]}" rhash)
  want=$(rhash --printf '%H %M %C' "$file")
  local group=$blkio_root/sorvik-bench-disk-$$
  mkdir -p "$group"
  for rate in "${rates[@]}"; do
    echo "== disk at $rate MB/s" >&2
    echo "$disk_device $((rate * 1000000))" >"$group/blkio.throttle.read_bps_device"
    paced_limit=$((size * 3 / (rate * 1000000) + 120))
    for name in "${names[@]}"; do
      paced_command "$name" "$disk_file"
      # Drops the file's pages, so that every run reads it from the disk.
      dd if="$disk_file" iflag=nocache count=0 status=none
      out=$disk_dir/$rate-$name.out rc=0
      start=$(now_ns)
      counted_blkio=$group counted_run "$out" "$run_arch" "$run_dir" "${cmd[@]}" || rc=$?
      end=$(now_ns)
      got=$(run_digests "$name" "$out" "$disk_file")
      local fault=
      if [ "$rc" -ne 0 ] || [ "$got" != "${want^^}" ]; then
        echo "bench-job: disk $rate MB/s, $name: exit $rc, digests '$got', rhash's '${want^^}'" >&2
        fault=fault failed=1
      fi
      disk[$rate.$name]="$counted_seconds $(calc '%.1f' 'n / 1e6 / ((e - s) / 1e9)' n="$size" e="$end" s="$start") $fault"
    done
  done
  rmdir "$group" 2>/dev/null || true
  disk_unmount
  echo
  echo "== Disk at a held speed: the 1 GiB file on a loop device whose reads a blkio cgroup holds, one run each"
  echo "  processor seconds as for the paced sources (the program's start included); MB/s: the file over the run's time"
  [ "$paced_session" = 1 ] && echo "  counted from a running session: each Windows program's count starts after a cmd.exe /c exit in its group"
  for rate in "${rates[@]}"; do
    echo
    echo "  $rate MB/s (target <= 1.30, aim 1.10)"
    printf '  %-36s %9s %9s %8s\n' "" "cpu s" "MB/s" "/ rhash"
    local base cpu mbs fault ratio mark
    read -r base _ <<<"${disk[$rate.rhash]}"
    for name in "${names[@]}"; do
      read -r cpu mbs fault <<<"${disk[$rate.$name]}"
      ratio=$(calc '%.2f' 'c / r' c="$cpu" r="$base") mark=
      if [ "$name" = rhash ]; then ratio=''; else mark=$(verdict "$ratio" le 1.3); fi
      printf '    %-34s %9s %9s %8s %s\n' "$(paced_label "$name")" "$cpu" "$mbs" "$ratio" "$mark${fault:+ WRONG RESULT}"
    done
  done
}
