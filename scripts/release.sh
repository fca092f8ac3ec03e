#!/usr/bin/env bash
# Makes the release from the sources of this tree:
#   dist/tarnwick-sorvik-1.3-x86.zip and dist/tarnwick-sorvik-1.3-x64.zip, each holding one
#   folder with sorvik.exe (the release build, stripped), README.txt (the user's guide of
#   README.md, UTF-8 with a byte-order mark and CR LF line ends, as Notepad reads it) and
#   sorvik.sha, sorvik.md5 and sorvik.sfv of that executable;
#   beside each zip its own .sha, .md5 and .sfv.
# Every checksum file is written by the program itself, through its command line under Wine,
# and then checked with sha1sum, md5sum, cksfv and rhash; the program then reads its own files
# back.
# The executables' PE header must carry ASLR and DEP (and high-entropy ASLR on x64) and the
# terminal-server flag, no link time stamp and no symbols. The file times in the zips are the
# time of the last commit (SOURCE_DATE_EPOCH, when set, instead).
#
# The release is made of what was committed: a tree in which a tracked file has changes that
# are not committed (staged or not) is refused, and the files are named, unless --allow-dirty
# is given. Files that git does not track are not looked at.
#
# release.sh --check builds the whole release twice, from two copies of the last commit (of the
# tree as it stands with --allow-dirty: the files git tracks or would track) in two different
# folders, one of them with a space in its path, under different time zones and file masks, and
# fails unless both give the same bytes. It writes nothing into dist/. It runs the self-test
# first.
# release.sh --tree-check only checks the tree as every run does first, and stops.
# release.sh --self-test sees the tree check refuse a changed tracked file (staged or not) and
# let a clean tree, an untracked file and --allow-dirty pass, in scratch copies of the last
# commit; it builds nothing.
set -euo pipefail
usage() {
  echo "usage: release.sh [--check | --tree-check | --self-test] [--allow-dirty]" >&2
  exit 2
}
mode=release
allow_dirty=
for arg in "$@"; do
  case $arg in
    --check | --tree-check | --self-test)
      [ "$mode" = release ] || usage
      mode=$arg
      ;;
    --allow-dirty) allow_dirty=1 ;;
    *) usage ;;
  esac
done
. "$(dirname "$0")/build-root.sh"
. "$(dirname "$0")/pe-tools.sh"
root=$sorvik_root
cd "$root"
version=1.3
archs=(x86 x64)
guide_name=README.txt
verified_text='完成。所有哈希值验证成功！'

log() { echo "release: $*"; }
fail() {
  echo "release: $*" >&2
  exit 1
}

# The unsigned little-endian number of width bytes at offset in file.
read_le() { # file offset width
  od -An --endian=little -tu"$3" -j "$2" -N "$3" "$1" | tr -d ' '
}

# Fails unless the executable carries what a release needs: DYNAMIC_BASE, NX_COMPAT and
# TERMINAL_SERVER_AWARE (and HIGH_ENTROPY_VA on x64) in its DllCharacteristics, the relocations
# that ASLR moves it by, no link time stamp, no symbol table and no debugging sections.
check_pe() { # arch exe
  local arch=$1 exe=$2 objdump headers sections flags need names pe
  sorvik_arch_tools "$arch"
  objdump=$sorvik_objdump
  headers=$("$objdump" -p "$exe")
  sections=$("$objdump" -h "$exe")
  flags=$(awk '$1 == "DllCharacteristics" { print $2; exit }' <<<"$headers")
  [ -n "$flags" ] || fail "$exe: no DllCharacteristics in its PE header"
  need=$((0x40 | 0x100 | 0x8000))
  names="DYNAMIC_BASE NX_COMPAT TERMINAL_SERVER_AWARE"
  if [ "$arch" = x64 ]; then
    need=$((need | 0x20))
    names="$names HIGH_ENTROPY_VA"
  fi
  (((0x$flags & need) == need)) || fail "$exe: DllCharacteristics 0x$flags lacks one of $names"
  grep -q ' \.reloc ' <<<"$sections" || fail "$exe: no relocations, so ASLR cannot move it"
  ! grep -q ' \.debug' <<<"$sections" || fail "$exe: carries debugging sections"
  pe=$(read_le "$exe" 60 4)
  [ "$(read_le "$exe" "$pe" 4)" = $((0x4550)) ] || fail "$exe: no PE signature"
  [ "$(read_le "$exe" $((pe + 8)) 4)" = 0 ] || fail "$exe: carries a link time stamp"
  [ "$(read_le "$exe" $((pe + 12)) 4)" = 0 ] && [ "$(read_le "$exe" $((pe + 16)) 4)" = 0 ] ||
    fail "$exe: carries a symbol table"
  log "$arch sorvik.exe: $(stat -c %s "$exe") bytes; DllCharacteristics 0x$flags ($names); relocations; no time stamp, symbols or debugging sections"
}

# Builds sorvik.exe for both architectures from the sources at src into broot.
build_programs() { # src broot
  mkdir -p "$2"
  if ! SORVIK_BUILD_ROOT=$2 SORVIK_BUILD_TARGET=sorvik bash "$1/scripts/build.sh" "${archs[@]}" >"$2/build.log" 2>&1; then
    cat "$2/build.log" >&2
    fail "the build failed"
  fi
}

# The user's guide: the title of README.md and the part between its two guide markers, without
# the picture lines, as UTF-8 with a byte-order mark and CR LF line ends.
write_guide() { # readme out
  {
    printf '\xEF\xBB\xBF'
    {
      head -n 1 "$1"
      echo
      sed -n "/^<!-- user's guide: start -->\$/,/^<!-- user's guide: end -->\$/p" "$1" | sed '1d;$d'
    } | grep -v '^!\[.*\](.*)$' | cat -s | sed 's/$/\r/'
  } >"$2"
  [ "$(wc -l <"$2")" -gt 50 ] || fail "README.md holds no user's guide between its markers"
}

# A fresh copy of exe as sorvik.exe in the folder scratch, to run under Wine in the prefix of arch.
scratch_copy() { # arch exe scratch
  rm -rf "$3"
  mkdir -p "$3"
  cp "$2" "$3/sorvik.exe"
  . "$root/scripts/wine-env.sh" "$1"
  sorvik_ensure_prefix
}

# Runs the program of arch under Wine with the switches -[smc]sx on target: it computes the three
# digests, saves them beside target and closes. It runs from a copy in the folder scratch, so
# that the settings file it writes beside itself when it closes lands there.
program_checksums() { # arch exe target scratch
  local arch=$1 target=$3 scratch=$4 status=0
  scratch_copy "$arch" "$2" "$scratch"
  timeout 300 wine "$scratch/sorvik.exe" '-[smc]sx' "$(winepath -w "$target" 2>/dev/null)" \
    >>"$scratch/wine.log" 2>&1 || status=$?
  [ "$status" = 0 ] || fail "sorvik.exe ($arch) on $(basename "$target") ended with $status"
  local ext
  for ext in sha md5 sfv; do
    [ -s "${target%.*}.$ext" ] || fail "sorvik.exe ($arch) wrote no $(basename "${target%.*}.$ext")"
  done
}

# Starts the program of arch on target as a drop loads a file (the checksum files beside it
# are looked for and read) and calculates; fails unless the File page's status line then says
# that every digest was verified.
program_verifies() { # arch exe target scratch
  local arch=$1 target=$3 scratch=$4 program_pid status=0 said
  scratch_copy "$arch" "$2" "$scratch"
  timeout 180 wine "$scratch/sorvik.exe" -c "$(winepath -w "$target" 2>/dev/null)" >>"$scratch/wine.log" 2>&1 &
  program_pid=$!
  timeout 120 wine "$driver" "$(winepath -w "$scratch/said.txt" 2>/dev/null)" \
    "$(winepath -w "$scratch/sorvik.exe" 2>/dev/null)" status x >>"$scratch/wine.log" 2>&1 || status=$?
  timeout 60 wine "$driver" nul "$(winepath -w "$scratch/sorvik.exe" 2>/dev/null)" close x \
    >>"$scratch/wine.log" 2>&1 || true
  wait "$program_pid" || true
  said=$(cat "$scratch/said.txt" 2>/dev/null || true)
  [ "$status" = 0 ] && [ "$said" = "$verified_text" ] ||
    fail "sorvik.exe ($arch) on $(basename "$target") said \"$said\", not \"$verified_text\""
}

# Zips folder into zip (an absolute path): the folder's own entry first, then its files by
# name, every time the release time, plain modes, no extra fields.
make_zip() { # folder zip epoch
  local parent name file files=()
  parent=$(dirname "$1")
  name=$(basename "$1")
  chmod 755 "$1"
  find "$1" -type f -exec chmod 644 {} +
  find "$1" -exec touch -h -d "@$3" {} +
  while IFS= read -r file; do files+=("$name/$file"); done < <(cd "$1" && LC_ALL=C ls -A)
  rm -f "$2"
  (cd "$parent" && TZ=UTC zip -X -q -9 "$2" "$name/" "${files[@]}")
}

# Checks base.sha, base.md5 and base.sfv in folder with the other tools: sha1sum, md5sum and
# cksfv, and rhash with each of the three.
peers_accept() { # folder base
  (cd "$1" && sha1sum --strict --quiet -c "$2.sha" && md5sum --strict --quiet -c "$2.md5" &&
    cksfv -q -f "$2.sfv" >/dev/null && rhash --skip-ok -c "$2.sha" "$2.md5" "$2.sfv" >/dev/null) ||
    fail "$1: $2.sha, $2.md5 or $2.sfv does not check out"
}

# Checks what one release run made: the zips' own checksum files, the zips' listings, the
# executables in them, their checksum files and the guide.
verify_release() { # broot dist
  local broot=$1 dist=$2 arch name zip unpack listing expected
  for arch in "${archs[@]}"; do
    name=tarnwick-sorvik-$version-$arch
    zip=$dist/$name.zip
    peers_accept "$dist" "$name"
    listing=$(unzip -Z1 "$zip")
    expected=$(printf '%s\n' "$name/" "$name/$guide_name" "$name/sorvik.exe" "$name/sorvik.md5" \
      "$name/sorvik.sfv" "$name/sorvik.sha")
    [ "$listing" = "$expected" ] || fail "$zip holds:"$'\n'"$listing"$'\n'"and not:"$'\n'"$expected"
    unpack=$broot/unpacked-$arch
    rm -rf "$unpack"
    mkdir -p "$unpack"
    (cd "$unpack" && unzip -q "$zip")
    cmp -s "$unpack/$name/sorvik.exe" "$broot/$arch/sorvik.exe" || fail "$zip: sorvik.exe is not the one built"
    peers_accept "$unpack/$name" sorvik
    check_pe "$arch" "$unpack/$name/sorvik.exe"
    [ "$(head -c 3 "$unpack/$name/$guide_name" | od -An -tx1 | tr -d ' ')" = efbbbf ] ||
      fail "$zip: $guide_name has no byte-order mark"
    ! grep -qv $'\r$' "$unpack/$name/$guide_name" || fail "$zip: a line of $guide_name ends without CR LF"
    # What a user sees who drops the executable, or the zip, onto the window.
    program_verifies "$arch" "$broot/$arch/sorvik.exe" "$unpack/$name/sorvik.exe" "$broot/run-$arch"
    program_verifies "$arch" "$broot/$arch/sorvik.exe" "$zip" "$broot/run-$arch"
  done
  log "sha1sum, md5sum, cksfv and rhash accept every checksum file; the program verifies sorvik.exe and the zips with them"
}

# One whole release from the sources at src: work files under broot, the archives into dist.
make_release() { # src broot dist
  log "building sorvik.exe for ${archs[*]} from $1 into $2"
  build_programs "$1" "$2"
  package_release "$@"
}

# The release from the programs that build_programs made from src into broot.
package_release() { # src broot dist
  local src=$1 broot=$2 dist=$3 arch name folder
  rm -rf "$dist" "$broot/stage"
  mkdir -p "$dist" "$broot"
  for arch in "${archs[@]}"; do
    check_pe "$arch" "$broot/$arch/sorvik.exe"
    name=tarnwick-sorvik-$version-$arch
    folder=$broot/stage/$name
    mkdir -p "$folder"
    cp "$broot/$arch/sorvik.exe" "$folder/sorvik.exe"
    write_guide "$src/README.md" "$folder/$guide_name"
    program_checksums "$arch" "$broot/$arch/sorvik.exe" "$folder/sorvik.exe" "$broot/run-$arch"
    make_zip "$folder" "$dist/$name.zip" "$epoch"
    # The program names them after the zip without its extension: name.sha, name.md5, name.sfv.
    program_checksums "$arch" "$broot/$arch/sorvik.exe" "$dist/$name.zip" "$broot/run-$arch"
  done
  find "$dist" -type f -exec touch -d "@$epoch" {} +
  verify_release "$broot" "$dist"
  (cd "$dist" && for file in *; do printf '  %-32s %8s bytes  sha256 %s\n' "$file" "$(stat -c %s "$file")" \
    "$(sha256sum "$file" | cut -d' ' -f1)"; done)
}

# The files of the last commit at destination.
committed_tree() { # destination
  mkdir -p "$1"
  git -C "$root" archive --format=tar HEAD | tar -C "$1" -xf -
}

# A copy of the sources at destination: the last commit; with --allow-dirty the tree as git
# sees it (tracked files as they stand and new ones not ignored).
copy_tree() { # destination
  if [ -z "$allow_dirty" ]; then
    committed_tree "$1"
    return
  fi
  mkdir -p "$1"
  git -C "$root" ls-files -z --cached --others --exclude-standard |
    tar -C "$root" --null -T - --ignore-failed-read -cf - 2>/dev/null | tar -C "$1" -xf -
}

# Builds the release twice in two folders and compares the bytes.
check_reproducible() {
  local check=$sorvik_build/release-check file differ=0
  # The second copy, its build and its release lie in a folder whose path holds a space, as a
  # user's home or projects folder often does.
  local a=$check/a b="$check/b/another folder"
  rm -rf "$check"
  copy_tree "$a/src"
  copy_tree "$b/tarnwick-sorvik-$version sources"
  # Both copies build side by side (the processors one leaves idle at its last steps serve the
  # other); then each makes its release, one after the other on the one display.
  local source_b="$b/tarnwick-sorvik-$version sources" build_a build_b built=0
  log "building sorvik.exe for ${archs[*]} from $a/src and from $source_b"
  (umask 022 && export TZ=UTC && build_programs "$a/src" "$a/build") &
  build_a=$!
  (umask 077 && export TZ=Pacific/Kiritimati && build_programs "$source_b" "$b/build") &
  build_b=$!
  wait "$build_a" || built=1
  wait "$build_b" || built=1
  [ "$built" = 0 ] || fail "the builds of the two copies did not both succeed"
  (umask 022 && export TZ=UTC && package_release "$a/src" "$a/build" "$a/dist")
  (umask 077 && export TZ=Pacific/Kiritimati && package_release "$source_b" "$b/build" "$b/dist")
  for file in $(cd "$a/dist" && ls) x86/sorvik.exe x64/sorvik.exe; do
    case $file in
      */sorvik.exe) cmp "$a/build/$file" "$b/build/$file" || differ=1 ;;
      *) cmp "$a/dist/$file" "$b/dist/$file" || differ=1 ;;
    esac
  done
  [ "$(cd "$a/dist" && ls)" = "$(cd "$b/dist" && ls)" ] || differ=1
  [ "$differ" = 0 ] || fail "the two builds differ"
  log "both builds gave the same bytes: both executables, both zips and their checksum files"
}

# Fails, naming them, when tracked files of the tree at dir have changes not committed.
check_tree() { # dir
  local changed
  changed=$(git -C "$1" status --porcelain --untracked-files=no) ||
    fail "$1 is not a git checkout: a release is made from a commit"
  [ -n "$changed" ] || return 0
  if [ -n "$allow_dirty" ]; then
    echo "release: building tracked files with changes not committed (--allow-dirty):"$'\n'"$changed" >&2
    return 0
  fi
  fail "tracked files have changes not committed; commit them, or give --allow-dirty:"$'\n'"$changed"
}

# The tree check on scratch copies of the last commit, each made a git checkout of its own and
# given this very script: a clean copy and an untracked file pass; a changed, a staged and a
# deleted tracked file are refused and named, also by a plain release run, before it builds
# anything; --allow-dirty lets them pass.
self_test() {
  local copy out case
  self_test_scratch=$(mktemp -d)
  trap 'rm -rf "$self_test_scratch"' EXIT
  tree_check() { # copy expected-status expected-name arguments...
    local copy=$1 expected=$2 name=$3 status=0
    shift 3
    out=$(bash "$copy/scripts/release.sh" "$@" 2>&1) || status=$?
    [ "$status" = "$expected" ] || fail "self-test: release.sh $* in a copy with $case ended with $status, not $expected:"$'\n'"$out"
    [ -z "$name" ] || grep -qF "$name" <<<"$out" || fail "self-test: release.sh $* in a copy with $case did not name $name:"$'\n'"$out"
  }
  for case in "no change" "an untracked file" "a changed README.md" "a staged change" "a deleted file"; do
    copy="$self_test_scratch/copy $case"
    committed_tree "$copy"
    cp "$root/scripts/release.sh" "$copy/scripts/release.sh"
    git -C "$copy" init -q 2>/dev/null
    git -C "$copy" add -A
    git -C "$copy" -c user.name=release -c user.email=release@localhost commit -q -m copy
    case $case in
      "no change") tree_check "$copy" 0 "" --tree-check ;;
      "an untracked file")
        echo new >"$copy/untracked.txt"
        tree_check "$copy" 0 "" --tree-check
        ;;
      "a changed README.md")
        echo changed >>"$copy/README.md"
        tree_check "$copy" 1 README.md --tree-check
        # A release run refuses before it builds anything.
        tree_check "$copy" 1 README.md
        [ ! -e "$copy/build" ] && [ ! -e "$copy/dist" ] || fail "self-test: the refused release run built"
        tree_check "$copy" 0 README.md --tree-check --allow-dirty
        ;;
      "a staged change")
        echo changed >>"$copy/CMakeLists.txt"
        git -C "$copy" add CMakeLists.txt
        tree_check "$copy" 1 CMakeLists.txt --tree-check
        ;;
      "a deleted file")
        rm "$copy/scripts/run.sh"
        tree_check "$copy" 1 scripts/run.sh --tree-check
        ;;
    esac
  done
  rm -rf "$self_test_scratch"
  trap - EXIT
  log "self-test: the tree check refuses changed, staged and deleted tracked files, and lets a clean tree, an untracked file and --allow-dirty pass"
}

if [ "$mode" = --self-test ]; then
  self_test
  exit 0
fi
check_tree "$root"
if [ "$mode" = --tree-check ]; then
  log "no tracked file has changes that are not committed"
  exit 0
fi
if [ "$mode" = --check ]; then self_test; fi

bash "$root/scripts/setup.sh"
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || true)}
[ -n "$epoch" ] || fail "no commit time: run in a git checkout, or set SOURCE_DATE_EPOCH"
export SOURCE_DATE_EPOCH=$epoch

. "$root/scripts/wine-env.sh" x86
sorvik_ensure_display
mkdir -p "$sorvik_build"
# The prefixes, where they are not ready yet, are made while the programs build; the first run
# in a prefix waits for it (sorvik_ensure_prefix).
sorvik_ensure_prefixes "${archs[@]}" >"$sorvik_build/release-prefixes.log" 2>&1 &
prefixes_pid=$!
end_wine() {
  wait "$prefixes_pid" 2>/dev/null || true
  sorvik_end_wine "${archs[@]}"
  sorvik_stop_display
}
trap end_wine EXIT

# The small Windows program that reads the program's status line, a target of the x86 build
# of this tree (made already, when the tests ran before).
SORVIK_BUILD_TARGET=sorvik_pictures_driver bash "$root/scripts/build.sh" x86 >/dev/null
driver=$sorvik_build/x86/sorvik_pictures_driver.exe

if [ "$mode" = --check ]; then
  check_reproducible
else
  make_release "$root" "$sorvik_build/release" "$root/dist"
fi
