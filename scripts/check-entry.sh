#!/usr/bin/env bash
# Fails unless the entry point of the executable is the narrowing of the DLL search: the function
# sorvikStart (app/main_win.cpp, made the entry with the linker's -e), whose first call is
# narrowDllSearch, before the C runtime starts.
#
#   check-entry.sh x86|x64 sorvik.exe sorvik.map
#   check-entry.sh --self-test x86|x64 sorvik.exe sorvik.map default.exe default.map
#
# The executable as it ships is stripped, so the addresses of sorvikStart and narrowDllSearch
# come from the link map that the same link writes (-Wl,-Map). The check then reads the
# executable itself:
# 1. the PE header's entry point (ImageBase + AddressOfEntryPoint) must be sorvikStart;
# 2. the code there, disassembled, must call narrowDllSearch before any other call, jump or
#    return.
# Both read addresses of the map against the bytes of the executable, so a map that belongs to
# another link does not pass either. narrowDllSearch is compiled in a file of its own
# (app/startup_win.cpp), so it stays a call of its own.
#
# The self-test sees the check fail on two wrong inputs: default.exe, the same program linked
# without -e (its entry point is the C runtime's), with its own map; and a copy of sorvik.exe
# whose entry point is sorvikStart but whose first call there goes to the C runtime's start-up
# in place of narrowDllSearch, which must fail on that alone.
set -euo pipefail
self_test=0
if [ "${1:-}" = --self-test ]; then self_test=1; shift; fi
if { [ "$self_test" = 0 ] && [ $# -ne 3 ]; } || { [ "$self_test" = 1 ] && [ $# -ne 5 ]; }; then
  echo "usage: check-entry.sh x86|x64 program.exe program.map" >&2
  echo "       check-entry.sh --self-test x86|x64 program.exe program.map default.exe default.map" >&2
  exit 2
fi
arch=$1
. "$(dirname "$0")/pe-tools.sh"
sorvik_arch_tools "$arch" || { echo "check-entry: unknown architecture $arch" >&2; exit 2; }
objdump=$sorvik_objdump format=$sorvik_pe_format

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The address (a number) of the symbol name in the link map, or nothing when the map does not
# have it exactly once. Symbols are the two-field lines "0xaddress name" of the memory map.
map_address() { # map name
  awk -v name="$2" '
    /^Linker script and memory map/ { memory = 1; next }
    memory && NF == 2 && $1 ~ /^0x[0-9a-f]+$/ && $2 == name { found++; address = $1 }
    END { if (found == 1) print address }
  ' "$1"
}

# The names the link map gives to the address (a number). The map's addresses are compared as
# hexadecimal text, without leading zeros: awk's numbers are not wide enough for x64 addresses.
map_names() { # map address
  awk -v address="$(printf %x "$2")" '
    /^Linker script and memory map/ { memory = 1; next }
    memory && NF == 2 && $1 ~ /^0x[0-9a-f]+$/ {
      hex = substr($1, 3); sub(/^0+/, "", hex)
      if (hex == address) { printf "%s%s", sep, $2; sep = ", " }
    }
  ' "$1"
}

# The header value field of objdump -p output, as a number.
header_value() { # headers field
  local value
  value=$(awk -v field="$2" '$1 == field { print $2; exit }' "$1")
  [ -n "$value" ] && echo $((0x$value))
}

# The address of the entry routine's first call and its target, as "0xcall 0xtarget"; or
# "none what" when it jumps, returns or calls indirectly first.
first_call() { # exe entry
  "$objdump" -d --start-address="$2" --stop-address=$(($2 + 256)) "$1" | awk -F'\t' '
    NF < 3 || $1 !~ /^ *[0-9a-f]+:$/ { next }
    {
      split($3, words, " ")
      mnemonic = words[1]; operand = words[2]
      address = $1; sub(/:$/, "", address); gsub(/ /, "", address)
      if (mnemonic ~ /^call/) {
        if (operand ~ /^0x[0-9a-f]+$/) print "0x" address, operand
        else print "none", "an indirect call (" $3 ")"
        exit
      }
      if (mnemonic ~ /^(jmp|ret|iret|ud2|int3|hlt)/) { print "none", "\"" $3 "\""; exit }
    }
  '
}

# Prints the check's problems with exe and map, one a line, each starting with "entry:",
# "first call:" or "map:"; prints nothing when the entry point is the narrowing step.
problems() { # exe map
  local exe=$1 map=$2 start narrow entry base rva call target names
  [ -f "$map" ] || { echo "map: no link map $map (the link of the executable writes it with -Wl,-Map)"; return; }
  "$objdump" -p "$exe" >"$work/headers" 2>/dev/null || { echo "map: objdump cannot read $exe"; return; }
  grep -q "file format $format\$" "$work/headers" || { echo "map: $exe is not a $arch executable ($format)"; return; }
  start=$(map_address "$map" sorvikStart)
  narrow=$(map_address "$map" 'narrowDllSearch()')
  [ -n "$start" ] || { echo "map: $map does not name sorvikStart once"; return; }
  [ -n "$narrow" ] || { echo "map: $map does not name narrowDllSearch() once"; return; }
  start=$((start)) narrow=$((narrow))
  base=$(header_value "$work/headers" ImageBase)
  rva=$(header_value "$work/headers" AddressOfEntryPoint)
  [ -n "$base" ] && [ -n "$rva" ] || { echo "map: no ImageBase or AddressOfEntryPoint in the PE header of $exe"; return; }
  entry=$((base + rva))
  if [ "$entry" != "$start" ]; then
    names=$(map_names "$map" "$entry")
    printf 'entry: the entry point is 0x%x (%s), not sorvikStart at 0x%x\n' "$entry" "${names:-no symbol of the map}" "$start"
  fi
  read -r call target < <(first_call "$exe" "$entry"; echo)
  if [ -n "${call:-}" ] && [ "$call" != none ]; then call=$((call)) target=$((target)); fi
  if [ -z "${call:-}" ]; then
    printf 'first call: no code could be read at the entry point 0x%x\n' "$entry"
  elif [ "$call" = none ]; then
    printf 'first call: the code at the entry point 0x%x reaches %s before calling narrowDllSearch\n' "$entry" "$target"
  elif [ "$target" != "$narrow" ]; then
    names=$(map_names "$map" "$target")
    printf 'first call: the code at the entry point 0x%x first calls 0x%x (%s), not narrowDllSearch at 0x%x\n' \
      "$entry" "$target" "${names:-no symbol of the map}" "$narrow"
  fi
}

if [ "$self_test" = 0 ]; then
  exe=$2 map=$3
  found=$(problems "$exe" "$map")
  if [ -n "$found" ]; then
    echo "check-entry: the entry point of $exe is not the narrowing of the DLL search:" >&2
    printf '%s\n' "$found" | sed 's/^/  /' >&2
    exit 1
  fi
  printf 'check-entry: the entry point of %s is sorvikStart, whose first call is narrowDllSearch\n' "$exe"
  exit 0
fi

exe=$2 map=$3 default_exe=$4 default_map=$5
status=0
# Expects problems of the given kind (the start of a line) for exe and map; with "only", no
# problem of another kind.
expect() { # what kind exe map [only]
  local found
  found=$(problems "$3" "$4")
  if grep -q "^$2" <<<"$found" && { [ -z "${5:-}" ] || ! grep -qv "^$2" <<<"$found"; }; then
    echo "check-entry: self-test: $1 fails:"
    printf '%s\n' "$found" | sed 's/^/  /'
  else
    echo "check-entry: self-test: $1 should fail with \"$2 ...\"${5:+ alone}, but gave: ${found:-(no problem)}" >&2
    status=1
  fi
}

expect "the program linked without -e" "entry:" "$default_exe" "$default_map"

# The copy: its entry point set to sorvikStart (as -e sets it, whatever sorvik.exe has), and
# the rel32 of sorvikStart's first call (opcode e8) pointing at the C runtime's start-up, both
# found by the map.
write_le32() { # file offset value
  local v=$(($3 & 0xffffffff))
  printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((v & 255)) $((v >> 8 & 255)) $((v >> 16 & 255)) $((v >> 24)))" |
    dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
crt=$(map_address "$map" WinMainCRTStartup)
start=$(map_address "$map" sorvikStart)
[ -n "$crt" ] && [ -n "$start" ] || {
  echo "check-entry: self-test: $map does not name WinMainCRTStartup and sorvikStart once each" >&2
  exit 1
}
crt=$((crt)) start=$((start))
base=$(header_value <("$objdump" -p "$exe") ImageBase)
read -r call target < <(first_call "$exe" "$start"; echo)
[ -n "${call:-}" ] && [ "$call" != none ] || {
  echo "check-entry: self-test: sorvikStart at 0x$(printf %x "$start") in $exe makes no direct call first" >&2
  exit 1
}
call=$((call))
read -r text_vma text_offset < <("$objdump" -h "$exe" | awk '$2 == ".text" { print "0x" $4, "0x" $6; exit }')
offset=$((call - text_vma + text_offset))
[ "$(od -An -tx1 -j "$offset" -N 1 "$exe" | tr -d ' ')" = e8 ] || {
  echo "check-entry: self-test: the first call at 0x$(printf %x "$call") is not a direct call (e8)" >&2
  exit 1
}
cp "$exe" "$work/redirected.exe"
pe=$(od -An --endian=little -tu4 -j 60 -N 4 "$exe" | tr -d ' ')
# AddressOfEntryPoint: 16 bytes into the optional header, which starts 24 after "PE\0\0".
write_le32 "$work/redirected.exe" $((pe + 24 + 16)) $((start - base))
write_le32 "$work/redirected.exe" $((offset + 1)) $((crt - (call + 5)))
expect "sorvik.exe with sorvikStart calling the C runtime's start-up first" "first call:" "$work/redirected.exe" "$map" only
exit $status
