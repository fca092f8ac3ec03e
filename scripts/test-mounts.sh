# Sourced by the test scripts: two small file systems for the fault tests of the window
# test program, which finds them through environment variables (Windows paths):
#   SORVIK_TEST_RO_DIR    a read-only folder (tmpfs mounted ro)
#   SORVIK_TEST_FULL_DIR  a folder on a 64 KiB tmpfs that fills up
# Both stay unset where mounting is not allowed; the tests that need them then skip.
# sorvik_unmount_test_dirs undoes them.
sorvik_mount_root="$sorvik_root/build/mnt"

sorvik_mount_test_dirs() {
  mkdir -p "$sorvik_mount_root/ro" "$sorvik_mount_root/full"
  mountpoint -q "$sorvik_mount_root/ro" || mount -t tmpfs -o size=1m tmpfs "$sorvik_mount_root/ro" 2>/dev/null || return 0
  # Anything under tests/fixtures/ro-seed is put in before the folder turns read-only.
  if [ -d "$sorvik_root/tests/fixtures/ro-seed" ]; then cp -r "$sorvik_root/tests/fixtures/ro-seed/." "$sorvik_mount_root/ro/"; fi
  mount -o remount,ro "$sorvik_mount_root/ro" 2>/dev/null || { umount "$sorvik_mount_root/ro"; return 0; }
  mountpoint -q "$sorvik_mount_root/full" || mount -t tmpfs -o size=64k tmpfs "$sorvik_mount_root/full" 2>/dev/null || return 0
  export SORVIK_TEST_RO_DIR="Z:${sorvik_mount_root//\//\\}\\ro"
  export SORVIK_TEST_FULL_DIR="Z:${sorvik_mount_root//\//\\}\\full"
}

sorvik_unmount_test_dirs() {
  umount "$sorvik_mount_root/ro" 2>/dev/null || true
  umount "$sorvik_mount_root/full" 2>/dev/null || true
}
