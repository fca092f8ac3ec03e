# Sourced by the test scripts: two small file systems for the fault tests of the window
# test program, which finds them through environment variables (Windows paths):
#   SORVIK_TEST_RO_DIR    a read-only folder (tmpfs mounted ro)
#   SORVIK_TEST_FULL_DIR  a folder on a 64 KiB tmpfs that fills up
# Each window test has a set of its own, mnt/SET in the build folder, so that the tests run
# side by side: sorvik_mount_test_dirs SET mounts one, sorvik_use_test_dirs SET exports its two
# variables, sorvik_unmount_test_dirs undoes all sets. Both variables stay unset where mounting
# is not allowed; the tests that need them then skip, except under CI (the CI variable set),
# where a failed mount fails the test command at once.
. "$(dirname "${BASH_SOURCE[0]}")/build-root.sh"
sorvik_mount_root="$sorvik_build/mnt"

# A mount that cannot be made: a note, and under CI a failure.
sorvik_mount_failed() {
  if [ -n "${CI:-}" ]; then
    echo "test-mounts: cannot mount $1 under CI; the full-disk and read-only tests would not run" >&2
    return 1
  fi
  echo "test-mounts: cannot mount $1; the tests that need it are skipped" >&2
  return 0
}

sorvik_mount_test_dirs() { # set
  local ro="$sorvik_mount_root/$1/ro" full="$sorvik_mount_root/$1/full"
  mkdir -p "$ro" "$full"
  # A read-only folder left from an earlier run is made anew, so that its seed is current.
  if mountpoint -q "$ro"; then umount "$ro" 2>/dev/null || true; fi
  if ! mountpoint -q "$ro"; then
    mount -t tmpfs -o size=1m tmpfs "$ro" 2>/dev/null || { sorvik_mount_failed "$ro"; return; }
    # Anything under tests/fixtures/ro-seed is put in before the folder turns read-only.
    if [ -d "$sorvik_root/tests/fixtures/ro-seed" ]; then cp -r "$sorvik_root/tests/fixtures/ro-seed/." "$ro/" || true; fi
    mount -o remount,ro "$ro" 2>/dev/null || { umount "$ro"; sorvik_mount_failed "$ro"; return; }
  fi
  if ! mountpoint -q "$full"; then
    mount -t tmpfs -o size=64k tmpfs "$full" 2>/dev/null || { sorvik_mount_failed "$full"; return; }
  fi
}

# Exports the two variables for the set, where both of its file systems are mounted.
sorvik_use_test_dirs() { # set
  local folder="$sorvik_mount_root/$1"
  mountpoint -q "$folder/ro" && mountpoint -q "$folder/full" || return 0
  export SORVIK_TEST_RO_DIR="Z:${folder//\//\\}\\ro"
  export SORVIK_TEST_FULL_DIR="Z:${folder//\//\\}\\full"
}

sorvik_unmount_test_dirs() {
  local mount
  for mount in "$sorvik_mount_root"/*/ro "$sorvik_mount_root"/*/full; do
    if mountpoint -q "$mount" 2>/dev/null; then umount "$mount" 2>/dev/null || true; fi
  done
}
