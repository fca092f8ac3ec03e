# Sourced by every script that uses the build folder: where the builds, the Wine prefixes, the
# test file systems, the benchmark files and the release's work files go.
# SORVIK_BUILD_ROOT names that folder (absolute, or relative to the checkout); without it,
# build/ in the checkout. Sets sorvik_root (the checkout) and sorvik_build (the folder, absolute).
sorvik_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
sorvik_build=${SORVIK_BUILD_ROOT:-$sorvik_root/build}
case $sorvik_build in /*) ;; *) sorvik_build=$sorvik_root/$sorvik_build ;; esac
