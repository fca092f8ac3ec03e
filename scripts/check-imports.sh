#!/usr/bin/env bash
# Fails when an executable might not start on Windows XP (x64: XP x64 and Server 2003).
#
#   check-imports.sh x86|x64 program.exe              the check
#   check-imports.sh --self-test x86|x64 program.exe  sees each part of it fail on a wrong input
#   check-imports.sh --list x86|x64 program.exe       prints the imports as the list holds them
#
# 1. Every imported (DLL, function) pair must be on the reviewed list of that build,
#    scripts/xp-imports-x86.txt or scripts/xp-imports-x64.txt: pairs that someone has confirmed
#    against the documented minimum Windows version. An import that is not on it is named, and
#    fails the check until that is done. The check only reads the list; to bring it up to date
#    by hand, compare it with --list (the list file says how).
# 2. A second opinion from the headers: a small file takes the address of every imported name
#    of a system DLL with the mingw-w64 headers set to Windows XP (_WIN32_WINNT 0x0501; 0x0502
#    for x64). They declare most later functions only for a later version, so such a function
#    fails to compile and is named; the C runtime's own imports (msvcrt.dll) are left out. Some
#    later functions are declared regardless (SetDefaultDllDirectories, RegGetValueW, ...):
#    that is why the list comes first.
# 3. The PE header's operating-system and subsystem versions must not be above 5.1 (x86) or
#    5.2 (x64): Windows XP refuses to start an executable that asks for a later version. Its
#    DllCharacteristics must carry TERMINAL_SERVER_AWARE (0x8000), without which a Remote
#    Desktop session host runs the program with the compatibility code for legacy programs.
# 4. Some pairs are refused even when the list holds them: x64 __C_specific_handler from
#    kernel32.dll, which Microsoft's reference does not give for kernel32 (the x64 build binds it
#    to msvcrt.dll, CMakeLists.txt).
# The import tables are read with objdump; the count of entries read must match the size of
# the import address table, so that an entry the reader does not understand (an import by
# ordinal, say) fails the check instead of passing unseen. Delay-loaded imports fail it too.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/pe-tools.sh"
sorvik_check_args check-imports list "$@"
triplet=$sorvik_triplet format=$sorvik_pe_format
case "$arch" in
  x86) version=0x0501 pointer=4 limit=501 system_name="Windows XP" ;;
  x64) version=0x0502 pointer=8 limit=502 system_name="Windows XP x64 and Server 2003" ;;
esac
list=$root/scripts/xp-imports-$arch.txt
refused=
[ "$arch" = x64 ] && refused="kernel32.dll __C_specific_handler"
list_name=scripts/xp-imports-$arch.txt

fail() {
  echo "check-imports: $*" >&2
  exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# "dll function" per line, DLL names in lower case, from the import tables of objdump -p.
# A line of a DLL's table that is not a named import comes out as "? line".
read_imports() { # headers-file
  awk '
    /^The Import Tables/ { tables = 1; next }
    tables && /^[A-Za-z]/ { tables = 0 }
    !tables { next }
    /^\tDLL Name: / { dll = tolower($3); block = 1; next }
    block && /^\tvma: +Hint\/Ord Member-Name Bound-To$/ { next }
    block && /^$/ { block = 0; next }
    block && /^\t[0-9a-f]+\t +[0-9]+  [^ \t]+$/ { print dll, $3; next }
    block { print "?", $0 }
  ' "$1"
}

# Reads the import tables from headers, the objdump -p output of exe, into $work/imports
# (sorted, unique), checking that nothing was missed: no unreadable entry, no delay-loaded
# import, and as many entries and DLLs as the import address table has room for.
read_headers() { # exe headers
  grep -q "file format $format\$" "$2" || fail "$1 is not a $arch executable ($format)"
  read_imports "$2" >"$work/raw"
  if grep -q '^? ' "$work/raw"; then
    fail "$1: import entries this check cannot read (by ordinal?):"$'\n'"$(sed -n 's/^? /  /p' "$work/raw")"
  fi
  local delay iat entries dlls
  delay=$(awk '/^Entry d / { print $4 }' "$2")
  [ -n "$delay" ] || fail "$1: no delay import directory entry in objdump's output"
  [ $((0x$delay)) = 0 ] || fail "$1: has delay-loaded imports, which this check does not read"
  iat=$(awk '/^Entry c / { print $4 }' "$2")
  [ -n "$iat" ] || fail "$1: no import address table entry in objdump's output"
  entries=$(wc -l <"$work/raw")
  dlls=$(grep -c $'^\tDLL Name: ' "$2" || true)
  [ "$entries" -gt 0 ] || fail "no imports read from $1"
  # Each DLL's part of the address table holds its functions and a closing null.
  [ $((0x$iat / pointer)) = $((entries + dlls)) ] ||
    fail "$1: read $entries imports from $dlls DLLs, but the import address table has $((0x$iat / pointer)) slots"
  LC_ALL=C sort -u "$work/raw" >"$work/imports"
}

load_imports() { # exe
  "$triplet-objdump" -p "$1" >"$work/headers" || fail "objdump cannot read $1"
  read_headers "$1" "$work/headers"
}

# The reviewed pairs, without comments and blank lines, into $work/listed.
load_list() {
  [ -f "$list" ] || fail "no list $list_name"
  awk -v name="$list_name" '
    /^#/ || /^[ \t]*$/ { next }
    NF != 2 || $1 !~ /^[a-z0-9_]+\.dll$/ { printf "check-imports: %s:%d: not \"dll function\": %s\n", name, NR, $0 > "/dev/stderr"; bad = 1; next }
    { print }
    END { exit bad }
  ' "$list" | LC_ALL=C sort -u >"$work/listed"
}

# Pairs of file $1 that are not on the list, one a line.
unlisted() { # imports-file
  LC_ALL=C comm -23 "$1" "$work/listed"
}

# Names of the system functions of file $1 (msvcrt.dll left out) that the headers do not
# declare for Windows XP; the compiler's output, when it fails for another reason, in
# $work/errors.
undeclared() { # imports-file
  awk '$1 != "msvcrt.dll" { print $2 }' "$1" | LC_ALL=C sort -u >"$work/names"
  {
    echo "#define WIN32_LEAN_AND_MEAN"
    echo "#include <windows.h>"
    echo "#include <commctrl.h>"
    echo "#include <commdlg.h>"
    echo "#include <objbase.h>"
    echo "#include <shellapi.h>"
    echo "#include <shlobj.h>"
    echo "static const void* const imported[] = {"
    sed 's/.*/    reinterpret_cast<const void*>(\&&),/' "$work/names"
    echo "};"
    echo "const void* const* importedNames() { return imported; }"
  } >"$work/imports.cpp"
  if LC_ALL=C "$triplet-g++-win32" -fsyntax-only -std=c++17 -D_WIN32_WINNT=$version -DWINVER=$version -DUNICODE \
    "$work/imports.cpp" 2>"$work/errors"; then
    return 0
  fi
  local missing
  missing=$(grep -o "'[A-Za-z_0-9]*' was not declared" "$work/errors" | tr -d "'" | awk '{print $1}' | LC_ALL=C sort -u)
  if [ -z "$missing" ]; then
    echo "(the header probe did not compile)"
  else
    printf '%s\n' "$missing"
  fi
}

# The pairs of file $1 that are refused whatever the list says, one a line.
refused_pairs() { # imports-file
  [ -n "$refused" ] || return 0
  LC_ALL=C comm -12 "$1" <(printf '%s\n' "$refused" | LC_ALL=C sort)
}

# The DllCharacteristics flags that the PE header of exe lacks, by name.
flags_missing() { # exe
  local flags
  flags=$("$triplet-objdump" -p "$1" | awk '$1 == "DllCharacteristics" { print $2; exit }')
  if [ -z "$flags" ]; then
    echo "(no DllCharacteristics in the PE header)"
  elif (((0x$flags & 0x8000) == 0)); then
    echo TERMINAL_SERVER_AWARE
  fi
}

# "field version" for each of the PE header's operating-system and subsystem versions of exe
# that is above the limit.
versions_above() { # exe
  "$triplet-objdump" -p "$1" | awk -v limit=$limit '
    $1 == "MajorOSystemVersion" { os_major = $2 }
    $1 == "MinorOSystemVersion" { os_minor = $2 }
    $1 == "MajorSubsystemVersion" { sub_major = $2 }
    $1 == "MinorSubsystemVersion" { sub_minor = $2 }
    END {
      if (os_major == "" || sub_major == "") { print "(no versions in the PE header)"; exit }
      if (os_major * 100 + os_minor > limit) print "operating-system", os_major "." os_minor
      if (sub_major * 100 + sub_minor > limit) print "subsystem", sub_major "." sub_minor
    }'
}

limit_text=$((limit / 100)).$((limit % 100))

if [ "$mode" = list ]; then
  load_imports "$exe"
  cat "$work/imports"
  exit 0
fi

if [ "$mode" = self-test ]; then
  load_imports "$exe"
  load_list
  status=0
  # Three later functions as a careless change would import them: GetTickCount64 (Vista), which
  # the headers know is later, and SetDefaultDllDirectories (Windows 8, or 7 with an update)
  # and RegGetValueW (Vista, XP x64), which they declare for XP all the same.
  injected=$(printf '%s\n' "kernel32.dll GetTickCount64" "kernel32.dll SetDefaultDllDirectories" \
    "advapi32.dll RegGetValueW" | LC_ALL=C sort)
  { cat "$work/imports"; printf '%s\n' "$injected"; } | LC_ALL=C sort -u >"$work/injected"
  caught=$(unlisted "$work/injected")
  if [ "$caught" = "$injected" ]; then
    echo "check-imports: self-test: the list catches $(printf '%s\n' "$injected" | awk '{print $2}' | paste -sd' '), nothing else"
  else
    echo "check-imports: self-test: the list should catch exactly:"$'\n'"$injected"$'\n'"but caught:"$'\n'"${caught:-(nothing)}" >&2
    status=1
  fi
  if [ -n "$refused" ]; then
    { cat "$work/imports"; printf '%s\n' "$refused"; } | LC_ALL=C sort -u >"$work/refused"
    { cat "$work/listed"; printf '%s\n' "$refused"; } | LC_ALL=C sort -u >"$work/listed-too"
    mv "$work/listed-too" "$work/listed"
    caught=$(refused_pairs "$work/refused")
    if [ "$caught" = "$refused" ] && [ -z "$(unlisted "$work/refused")" ]; then
      echo "check-imports: self-test: $refused is refused even when the list holds it"
    else
      echo "check-imports: self-test: $refused on the list should be refused, caught: ${caught:-(nothing)}" >&2
      status=1
    fi
    load_list
  fi
  caught=$(undeclared "$work/injected")
  if [ "$caught" = GetTickCount64 ]; then
    echo "check-imports: self-test: the headers catch GetTickCount64, nothing else"
  else
    echo "check-imports: self-test: the headers should catch only GetTickCount64, caught: ${caught:-(nothing)}" >&2
    cat "$work/errors" >&2
    status=1
  fi
  # The reader on objdump output it must not take for complete: one named import made an
  # import by ordinal, and one import line left out.
  first=$(grep -n -m 1 $'^\t[0-9a-f]*\t *[0-9]*  [A-Za-z_]' "$work/headers" | cut -d: -f1)
  sed "${first}s/.*/\t00040c18     16  <none> <none>/" "$work/headers" >"$work/ordinal"
  sed "${first}d" "$work/headers" >"$work/short"
  for doctored in "ordinal:cannot read" "short:import address table has"; do
    name=${doctored%%:*} expected=${doctored#*:}
    if (read_headers "$exe" "$work/$name") 2>"$work/reader" >/dev/null; then
      echo "check-imports: self-test: the reader took the $name import table as complete" >&2
      status=1
    elif grep -q "$expected" "$work/reader"; then
      echo "check-imports: self-test: the reader refuses the $name import table: $(head -n 1 "$work/reader" | sed 's/^check-imports: //')"
    else
      echo "check-imports: self-test: the reader refused the $name import table for another reason:" >&2
      cat "$work/reader" >&2
      status=1
    fi
  done
  # A copy whose header asks for one minor version more than the limit, in both fields. The
  # optional header starts 24 bytes after the PE signature; the versions sit at the same
  # places in PE32 and PE32+: operating system at 40 and 42, subsystem at 48 and 50.
  cp "$exe" "$work/later.exe"
  pe=$(od -An --endian=little -tu4 -j 60 -N 4 "$exe" | tr -d ' ')
  later_minor=$((limit % 100 + 1))
  for field in 40 48; do
    printf "\\x$(printf %02x $((limit / 100)))\\x00\\x$(printf %02x $later_minor)\\x00" |
      dd of="$work/later.exe" bs=1 seek=$((pe + 24 + field)) conv=notrunc status=none
  done
  later=$((limit / 100)).$later_minor
  caught=$(versions_above "$work/later.exe")
  if [ "$caught" = "operating-system $later"$'\n'"subsystem $later" ]; then
    echo "check-imports: self-test: a header asking for version $later is caught in both fields"
  else
    echo "check-imports: self-test: a header asking for version $later in both fields gave: ${caught:-(nothing)}" >&2
    status=1
  fi
  # A copy whose DllCharacteristics (70 bytes into the optional header, in PE32 and PE32+
  # alike) lack the terminal-server flag.
  cp "$exe" "$work/legacy.exe"
  flags=$(od -An --endian=little -tu2 -j $((pe + 24 + 70)) -N 2 "$exe" | tr -d ' ')
  flags=$((flags & ~0x8000))
  printf "\\x$(printf %02x $((flags & 255)))\\x$(printf %02x $((flags >> 8)))" |
    dd of="$work/legacy.exe" bs=1 seek=$((pe + 24 + 70)) conv=notrunc status=none
  caught=$(flags_missing "$work/legacy.exe")
  if [ -z "$(flags_missing "$exe")" ] && [ "$caught" = TERMINAL_SERVER_AWARE ]; then
    echo "check-imports: self-test: a header without the terminal-server flag is caught"
  else
    echo "check-imports: self-test: a header without the terminal-server flag gave: ${caught:-(nothing)}" >&2
    status=1
  fi
  exit $status
fi

load_imports "$exe"
load_list
status=0
# Names the pairs, when there are any, under the heading and with the advice, and fails the check.
refuse() { # pairs heading advice
  [ -n "$1" ] || return 0
  { echo "check-imports: $exe $2:"; printf '%s\n' "$1" | sed 's/^/  /'; echo "  $3"; } >&2
  status=1
}
refuse "$(unlisted "$work/imports")" "imports functions that are not on the reviewed list $list_name" \
  "Confirm in Microsoft's reference that each exists on $system_name before adding it to the list; otherwise look it up at run time."
gone=$(LC_ALL=C comm -13 "$work/imports" "$work/listed")
if [ -n "$gone" ]; then
  echo "check-imports: on $list_name but no longer imported (the line may go):"
  printf '%s\n' "$gone" | sed 's/^/  /'
fi
refuse "$(refused_pairs "$work/imports")" "imports pairs that are refused whatever the list says" \
  "Microsoft's reference does not give __C_specific_handler for kernel32.dll; the link binds it to msvcrt.dll (CMakeLists.txt)."
missing=$(undeclared "$work/imports")
if [ -n "$missing" ]; then
  echo "check-imports: $exe imports functions that the headers do not declare for Windows $version:" >&2
  printf '%s\n' "$missing" | sed 's/^/  /' >&2
  if [ "$missing" = "(the header probe did not compile)" ]; then cat "$work/errors" >&2; fi
  status=1
fi
above=$(versions_above "$exe")
if [ -n "$above" ]; then
  echo "check-imports: $exe asks in its PE header for a later Windows than $limit_text ($system_name), which then refuses to start it:" >&2
  printf '%s\n' "$above" | sed 's/^/  /; s/ \([0-9]\)/ version \1/' >&2
  status=1
fi
absent=$(flags_missing "$exe")
if [ -n "$absent" ]; then
  echo "check-imports: $exe lacks in its PE header's DllCharacteristics: $absent (link with --tsaware)" >&2
  status=1
fi
if [ "$status" = 0 ]; then
  echo "check-imports: $(wc -l <"$work/imports") imports of $exe, all on $list_name and declared for Windows $version; PE header versions at most $limit_text; terminal-server aware"
fi
exit $status
