#!/usr/bin/env bash
# Fails when an executable imports a system function that Windows XP lacks.
#
#   check-imports.sh x86|x64 program.exe
#
# Reads the import table with objdump and compiles a small file that takes the address of
# every imported name with the system headers set to Windows XP (_WIN32_WINNT 0x0501; 0x0502,
# XP x64 and Server 2003, for x64). The mingw-w64 headers declare only what that version has,
# so a later function fails to compile and is named. The C runtime's own imports (msvcrt.dll)
# are left out. With --self-test it checks that a function from Vista on (GetTickCount64) is
# caught, so that the check cannot pass by finding nothing.
set -euo pipefail
self_test=0
if [ "${1:-}" = --self-test ]; then self_test=1; shift; fi
arch=$1 exe=$2
case "$arch" in
  x86) triplet=i686-w64-mingw32 version=0x0501 ;;
  x64) triplet=x86_64-w64-mingw32 version=0x0502 ;;
  *) echo "check-imports: unknown architecture $arch" >&2; exit 2 ;;
esac

# "DLL function" per line, from the import tables.
imports=$("$triplet-objdump" -p "$exe" | awk '
  /^\tDLL Name:/ { dll = tolower($3); next }
  dll != "" && /^\t[0-9a-f]+\t +[0-9]+ +[A-Za-z_][A-Za-z0-9_]*$/ { print dll, $NF; next }
  /^$/ { if (dll != "" && seen) dll = "" }
  dll != "" { seen = 1 }
')
system=$(printf '%s\n' "$imports" | awk '$1 != "msvcrt.dll" { print $2 }' | sort -u)
if [ -z "$system" ]; then
  echo "check-imports: no system imports read from $exe" >&2
  exit 1
fi
[ "$self_test" = 1 ] && system=$(printf '%s\nGetTickCount64\n' "$system")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
{
  echo "#define WIN32_LEAN_AND_MEAN"
  echo "#include <windows.h>"
  echo "#include <commctrl.h>"
  echo "#include <commdlg.h>"
  echo "#include <objbase.h>"
  echo "#include <shellapi.h>"
  echo "#include <shlobj.h>"
  echo "static const void* const imported[] = {"
  printf '%s\n' "$system" | sed 's/.*/    reinterpret_cast<const void*>(\&&),/'
  echo "};"
  echo "const void* const* importedNames() { return imported; }"
} >"$work/imports.cpp"

if LC_ALL=C "$triplet-g++-win32" -fsyntax-only -std=c++17 -D_WIN32_WINNT=$version -DWINVER=$version -DUNICODE \
  "$work/imports.cpp" 2>"$work/errors"; then
  if [ "$self_test" = 1 ]; then
    echo "check-imports: the self-test's GetTickCount64 was not caught" >&2
    exit 1
  fi
  echo "check-imports: $(printf '%s\n' "$system" | wc -l) system functions of $exe, all on Windows $version"
  exit 0
fi
missing=$(grep -o "'[A-Za-z_0-9]*' was not declared" "$work/errors" | tr -d "'" | awk '{print $1}' | sort -u)
if [ "$self_test" = 1 ]; then
  if [ "$missing" = GetTickCount64 ]; then
    echo "check-imports: self-test: GetTickCount64 caught, nothing else"
    exit 0
  fi
  echo "check-imports: self-test: expected only GetTickCount64, got: ${missing:-(compile errors)}" >&2
  cat "$work/errors" >&2
  exit 1
fi
if [ -n "$missing" ]; then
  echo "check-imports: $exe imports functions that Windows $version lacks:" >&2
  printf '  %s\n' $missing >&2
else
  cat "$work/errors" >&2
fi
exit 1
