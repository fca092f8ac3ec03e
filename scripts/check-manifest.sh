#!/usr/bin/env bash
# Fails unless the manifest embedded in the executable asks to run as the invoking user, in a
# form that every Windows from XP on reads.
#
#   check-manifest.sh x86|x64 program.exe              the check
#   check-manifest.sh --self-test x86|x64 program.exe  sees each part of it fail on a wrong input
#   check-manifest.sh --print x86|x64 program.exe      prints the embedded manifest
#
# The manifest is the resource of type 24 (RT_MANIFEST) and name 1, the one that Windows reads
# when it starts a program; it is read from the PE resource tree of the executable itself, so
# that what is checked is what ships. Its XML must have:
# 1. requestedExecutionLevel with level="asInvoker" and uiAccess="false", below
#    trustInfo/security/requestedPrivileges, in the namespace urn:schemas-microsoft-com:asm.v2 or
#    asm.v3. Without it Vista and later run the x86 build virtualized: a write to a protected
#    folder lands in the user's VirtualStore and passes for done.
# 2. trustInfo in one of those namespaces too, not in the assembly's: Windows XP refuses to start
#    a program whose trustInfo is in urn:schemas-microsoft-com:asm.v1, as an element that it
#    does not support.
# 3. No element that declares one namespace twice (a prefix and the default, say): Windows XP SP2
#    and Server 2003 before SP1 restart on such a manifest.
# 4. The dependency on Microsoft.Windows.Common-Controls 6.0.0.0 that the windows are drawn with.
# Namespaces are resolved as XML does, through the declarations of each element and of the
# elements around it; comments and the XML declaration are left out.
set -euo pipefail
. "$(dirname "$0")/pe-tools.sh"
sorvik_check_args check-manifest print "$@"
objdump=$sorvik_objdump format=$sorvik_pe_format
asm_v1=urn:schemas-microsoft-com:asm.v1
asm_v2=urn:schemas-microsoft-com:asm.v2
asm_v3=urn:schemas-microsoft-com:asm.v3

fail() {
  echo "check-manifest: $*" >&2
  exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The unsigned little-endian number of width bytes at offset in file.
read_le() { # file offset width
  od -An --endian=little -tu"$3" -j "$2" -N "$3" "$1" | tr -d ' '
}

# The file offset of a relative virtual address, through the section table of objdump -h
# (its lines "index name size vma lma file-offset alignment").
rva_offset() { # rva
  local index name size vma lma offset rest start
  while read -r index name size vma lma offset rest; do
    [[ $index =~ ^[0-9]+$ ]] || continue
    start=$((0x$vma - image_base))
    if (($1 >= start && $1 < start + 0x$size)); then
      echo $((0x$offset + $1 - start))
      return 0
    fi
  done <"$work/sections"
  return 1
}

# The OffsetToData field of the entry with the numeric identifier id in the resource directory
# at offset, or nothing.
directory_entry() { # exe offset id
  local named ids entry i
  named=$(read_le "$1" $(($2 + 12)) 2)
  ids=$(read_le "$1" $(($2 + 14)) 2)
  for ((i = 0; i < ids; i++)); do
    entry=$(($2 + 16 + (named + i) * 8))
    if [ "$(read_le "$1" "$entry" 4)" = "$3" ]; then
      read_le "$1" $((entry + 4)) 4
      return
    fi
  done
}

# Copies the manifest resource (type 24, name 1, its one language) of exe to out; prints what
# is wrong and returns 1 when there is none.
extract_manifest() { # exe out
  local exe=$1 headers resource root type name languages language data rva size offset
  headers=$("$objdump" -p "$exe" 2>/dev/null) || { echo "objdump cannot read $exe"; return 1; }
  grep -q "file format $format\$" <<<"$headers" || { echo "$exe is not a $arch executable ($format)"; return 1; }
  "$objdump" -h "$exe" >"$work/sections"
  image_base=$((0x$(awk '$1 == "ImageBase" { print $2; exit }' <<<"$headers")))
  resource=$(awk '/^Entry 2 / { print $3; exit }' <<<"$headers")
  [ -n "$resource" ] && [ $((0x$resource)) != 0 ] || { echo "$exe has no resources"; return 1; }
  root=$(rva_offset $((0x$resource))) || { echo "$exe: the resource directory lies in no section"; return 1; }
  type=$(directory_entry "$exe" "$root" 24)
  [ -n "$type" ] && ((type & 0x80000000)) || { echo "$exe has no manifest resource (type 24)"; return 1; }
  name=$(directory_entry "$exe" $((root + (type & 0x7fffffff))) 1)
  [ -n "$name" ] && ((name & 0x80000000)) || { echo "$exe has no manifest resource of name 1"; return 1; }
  languages=$((root + (name & 0x7fffffff)))
  [ $(($(read_le "$exe" $((languages + 12)) 2) + $(read_le "$exe" $((languages + 14)) 2))) = 1 ] ||
    { echo "$exe: the manifest resource is not in exactly one language"; return 1; }
  language=$(read_le "$exe" $((languages + 20)) 4)
  ! ((language & 0x80000000)) || { echo "$exe: the manifest resource's language entry is a directory"; return 1; }
  data=$((root + language))
  rva=$(read_le "$exe" "$data" 4)
  size=$(read_le "$exe" $((data + 4)) 4)
  offset=$(rva_offset "$rva") || { echo "$exe: the manifest's data lies in no section"; return 1; }
  dd if="$exe" of="$2" bs=1 skip="$offset" count="$size" status=none
}

# The elements of the manifest file, one a line, "E index path namespace" (path: the local
# names from the root, joined by /), each followed by its attributes, "A index name value";
# and "D element namespace" for an element that declares one namespace twice.
elements() { # manifest
  tr '\r\n\t' '   ' <"$1" | awk '
    function lookup(prefix,   k) {
      for (k = depth; k >= 1; k--) if ((k, prefix) in bound) return bound[k, prefix]
      return ""
    }
    {
      text = $0
      gsub(/<!--([^-]|-[^-])*-->/, "", text)
      gsub(/<\?[^>]*\?>/, "", text)
      while (match(text, /<[^>]*>/)) {
        tag = substr(text, RSTART + 1, RLENGTH - 2)
        text = substr(text, RSTART + RLENGTH)
        if (tag ~ /^\//) { depth--; continue }
        closed = tag ~ /\/$/
        sub(/\/$/, "", tag)
        match(tag, /^[^ \/]+/)
        qname = substr(tag, 1, RLENGTH)
        rest = substr(tag, RLENGTH + 1)
        depth++
        for (key in bound) { split(key, at, SUBSEP); if (at[1] >= depth) delete bound[key] }
        names[depth] = qname ~ /:/ ? substr(qname, index(qname, ":") + 1) : qname
        delete declared
        count = 0
        while (match(rest, /[A-Za-z_:][-A-Za-z0-9_:.]*[ ]*=[ ]*("[^"]*"|\047[^\047]*\047)/)) {
          attribute = substr(rest, RSTART, RLENGTH)
          rest = substr(rest, RSTART + RLENGTH)
          split(attribute, parts, "=")
          key = parts[1]; gsub(/ /, "", key)
          value = substr(attribute, index(attribute, "=") + 1)
          sub(/^ */, "", value); value = substr(value, 2, length(value) - 2)
          attributes[++count] = key SUBSEP value
          if (key == "xmlns" || key ~ /^xmlns:/) {
            bound[depth, key == "xmlns" ? "" : substr(key, 7)] = value
            if (value in declared) duplicates[++duplicate] = qname " " value
            declared[value] = 1
          }
        }
        path = names[1]
        for (k = 2; k <= depth; k++) path = path "/" names[k]
        prefix = qname ~ /:/ ? substr(qname, 1, index(qname, ":") - 1) : ""
        print "E", ++element, path, lookup(prefix)
        for (i = 1; i <= count; i++) {
          split(attributes[i], pair, SUBSEP)
          print "A", element, pair[1], pair[2]
        }
        for (i = 1; i <= duplicate; i++) print "D", duplicates[i]
        duplicate = 0
        if (closed) depth--
      }
    }
  '
}

# The value of attribute name of the element with the given index, from the elements file.
attribute() { # elements index name
  awk -v index_="$2" -v name="$3" '$1 == "A" && $2 == index_ && $3 == name { print $4; exit }' "$1"
}

# Prints the manifest file's problems, one a line, each starting with "level:", "namespace:" or
# "controls:"; prints nothing when it passes.
problems() { # manifest
  local list=$work/elements found index namespace level ui
  elements "$1" >"$list"
  grep -q "^E 1 assembly $asm_v1\$" "$list" || echo "namespace: the root is not an assembly element in $asm_v1"
  found=$(awk '$1 == "E" && $3 == "assembly/trustInfo/security/requestedPrivileges/requestedExecutionLevel"' "$list")
  if [ -z "$found" ]; then
    echo "level: no requestedExecutionLevel below assembly/trustInfo/security/requestedPrivileges"
  elif [ "$(wc -l <<<"$found")" != 1 ]; then
    echo "level: more than one requestedExecutionLevel"
  else
    read -r _ index _ namespace <<<"$found"
    case ${namespace:-} in
      "$asm_v2" | "$asm_v3") ;;
      *) echo "level: requestedExecutionLevel is in the namespace \"${namespace:-}\", not $asm_v2 or $asm_v3" ;;
    esac
    level=$(attribute "$list" "$index" level)
    ui=$(attribute "$list" "$index" uiAccess)
    [ "$level" = asInvoker ] || echo "level: requestedExecutionLevel has level=\"$level\", not \"asInvoker\""
    [ "$ui" = false ] || echo "level: requestedExecutionLevel has uiAccess=\"$ui\", not \"false\""
  fi
  awk '$1 == "E" && $3 == "assembly/trustInfo" { print $4 }' "$list" | while read -r namespace; do
    case $namespace in
      "$asm_v2" | "$asm_v3") ;;
      *) echo "namespace: trustInfo is in the namespace \"$namespace\", which Windows XP refuses; declare $asm_v2 or $asm_v3 on it" ;;
    esac
  done
  awk '$1 == "D" { print "namespace: " $2 " declares " $3 " twice, on which Windows XP SP2 restarts" }' "$list"
  found=$(awk -v ns="$asm_v1" '$1 == "E" && $3 == "assembly/dependency/dependentAssembly/assemblyIdentity" && $4 == ns { print $2 }' "$list" |
    while read -r index; do
      [ "$(attribute "$list" "$index" name)" = Microsoft.Windows.Common-Controls ] &&
        [ "$(attribute "$list" "$index" version)" = 6.0.0.0 ] && echo "$index"
    done)
  [ -n "$found" ] || echo "controls: no dependency on Microsoft.Windows.Common-Controls 6.0.0.0"
}

extract_manifest "$exe" "$work/manifest.xml" >"$work/reader" || fail "$(cat "$work/reader")"

if [ "$mode" = print ]; then
  cat "$work/manifest.xml"
  exit 0
fi

if [ "$mode" = check ]; then
  found=$(problems "$work/manifest.xml")
  if [ -n "$found" ]; then
    echo "check-manifest: the manifest of $exe:" >&2
    printf '%s\n' "$found" | sed 's/^/  /' >&2
    exit 1
  fi
  echo "check-manifest: the manifest of $exe asks for asInvoker without uiAccess, in a form Windows XP reads, and for common controls 6"
  exit 0
fi

status=0
# Faults as a change could bring them back, each made from the executable's own manifest: the
# kind of problem that each must give, alone.
expect() { # what kind file
  local found
  found=$(problems "$3")
  if [ -n "$found" ] && ! grep -qv "^$2" <<<"$found"; then
    echo "check-manifest: self-test: $1 fails:"
    printf '%s\n' "$found" | sed 's/^/  /'
  else
    echo "check-manifest: self-test: $1 should fail with \"$2 ...\" alone, but gave: ${found:-(no problem)}" >&2
    status=1
  fi
}
manifest=$work/manifest.xml
[ -z "$(problems "$manifest")" ] || fail "self-test: the manifest of $exe does not pass to begin with"
doctor() { # name sed-program
  tr '\r\n' '\036\037' <"$manifest" | sed -E "$2" | tr '\036\037' '\r\n' >"$work/$1.xml"
  cmp -s "$manifest" "$work/$1.xml" && fail "self-test: the $1 change did not apply to the manifest of $exe"
  return 0
}
doctor no-trust-info 's#<trustInfo.*</trustInfo>##'
expect "the manifest without trustInfo" "level:" "$work/no-trust-info.xml"
doctor bare-trust-info 's#<trustInfo [^>]*>#<trustInfo>#'
expect "trustInfo without a namespace of its own" "namespace:" "$work/bare-trust-info.xml"
doctor bare-level 's#<trustInfo [^>]*>#<trustInfo>#; s#<requestedPrivileges [^>]*>#<requestedPrivileges>#'
# Both elements in the assembly's namespace: trustInfo's and the level's own problem.
found=$(problems "$work/bare-level.xml")
if grep -q '^level: requestedExecutionLevel is in the namespace' <<<"$found" && grep -q '^namespace: trustInfo' <<<"$found"; then
  echo "check-manifest: self-test: trustInfo and requestedExecutionLevel in the assembly's namespace fail:"
  printf '%s\n' "$found" | sed 's/^/  /'
else
  echo "check-manifest: self-test: trustInfo and requestedExecutionLevel in the assembly's namespace gave: ${found:-(no problem)}" >&2
  status=1
fi
doctor twice "s#<trustInfo xmlns=\"([^\"]*)\">#<ms_asm:trustInfo xmlns:ms_asm=\"\\1\" xmlns=\"\\1\">#; s#</trustInfo>#</ms_asm:trustInfo>#"
expect "trustInfo declaring its namespace twice" "namespace:" "$work/twice.xml"
doctor administrator 's#level="asInvoker"#level="requireAdministrator"#'
expect "level=\"requireAdministrator\"" "level:" "$work/administrator.xml"
doctor ui-access 's#uiAccess="false"#uiAccess="true"#'
expect "uiAccess=\"true\"" "level:" "$work/ui-access.xml"
doctor no-controls 's#<dependency>.*</dependency>##'
expect "the manifest without the common-controls dependency" "controls:" "$work/no-controls.xml"

# The reader on a copy whose manifest resource has another type (25): it must find none.
cp "$exe" "$work/typed.exe"
headers=$("$objdump" -p "$exe")
root=$(rva_offset $((0x$(awk '/^Entry 2 / { print $3; exit }' <<<"$headers"))))
named=$(read_le "$exe" $((root + 12)) 2) ids=$(read_le "$exe" $((root + 14)) 2)
for ((i = 0; i < ids; i++)); do
  entry=$((root + 16 + (named + i) * 8))
  if [ "$(read_le "$exe" "$entry" 4)" = 24 ]; then printf '\x19' | dd of="$work/typed.exe" bs=1 seek="$entry" conv=notrunc status=none; fi
done
if extract_manifest "$work/typed.exe" "$work/typed.xml" >"$work/reader"; then
  echo "check-manifest: self-test: the reader found a manifest in a copy without one" >&2
  status=1
else
  echo "check-manifest: self-test: the reader finds no manifest in a copy whose resource has type 25: $(cat "$work/reader")"
fi
exit $status
