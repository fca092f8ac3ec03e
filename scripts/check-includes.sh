#!/usr/bin/env bash
# Fails when an include line of the program's sources (app/ ui/ digest/ engine/ checksum/
# shell/) breaks their layering, and names the file and the line:
#  - the main dialog's header, ui/main_dialog.h, is included by app/ and by the dialog's own
#    file ui/main_dialog_win.cpp alone. The main dialog calls every feature; the features
#    reach the window through ui/ui.h, so that none of them calls back into the dialog;
#  - the engine's header engine/engine.h is what the rest of the program sees of the hash
#    job; the engine's inner headers (every other engine/*.h: the worker's run, the digest
#    threads, the clock, the statistics, the hand-off) are included by the files of engine/
#    alone, and not by engine/engine.h. The tests and the benchmark, which this check does
#    not read, may include them too;
#  - the window services' inner headers (every ui/*.h but ui/ui.h and the main dialog's header:
#    the carried calls of the window thread) are included by the files of ui/ alone;
#  - portable code, every source not named *_win.cpp, brings in no Windows header, neither
#    itself nor through the headers it includes.
#
#   check-includes.sh [TREE]          checks TREE (default: this checkout)
#   check-includes.sh --self-test     checks a copy of this checkout, which must pass, and
#                                     copies with an offending include put in, which must fail
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
folders=(app ui digest engine checksum shell)
dialog_header=ui/main_dialog.h
dialog_file=ui/main_dialog_win.cpp
engine_header=engine/engine.h
services_header=ui/ui.h

is_windows_header() {
  local name=${1,,}
  [[ $name =~ ^(windows|win[a-z0-9]*|commctrl|commdlg|shellapi|shlwapi|shlobj|shobjidl|objbase|ole2|oleauto|psapi|tchar|unknwn|wtypes)\.h$ ]]
}

# The quoted and the angled name of an include line, in quoted / angled; both empty for
# another line.
parse_include() {
  quoted='' angled=''
  if [[ $1 =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
    quoted=${BASH_REMATCH[1]}
  elif [[ $1 =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^\>]+)\> ]]; then
    angled=${BASH_REMATCH[1]}
  fi
}

# The file a quoted include of file names: beside the file, else from the top of the tree;
# without . and .. steps, so that a rule on a header's path also sees ../engine/x.h.
resolve() { # file, name
  local beside
  beside=${1%/*}/$2
  if [ -f "$tree/$beside" ]; then resolved=$beside
  elif [ -f "$tree/$2" ]; then resolved=$2
  else resolved=''; return 0
  fi
  local part parts kept=()
  IFS=/ read -ra parts <<<"$resolved"
  for part in "${parts[@]}"; do
    case $part in
      '' | .) ;;
      ..) [ "${#kept[@]}" = 0 ] || unset 'kept[${#kept[@]}-1]' ;;
      *) kept+=("$part") ;;
    esac
  done
  local IFS=/
  resolved=${kept[*]}
}

# windows_via[FILE]: empty when FILE brings in no Windows header, else where one comes in.
declare -A windows_via
reach() { # file, relative to the tree
  local file=$1 number=0 line target
  [[ -v windows_via[$file] ]] && return 0
  windows_via[$file]=''   # an include loop ends here
  while IFS= read -r line || [ -n "$line" ]; do
    number=$((number + 1))
    parse_include "$line"
    if [ -n "$angled" ] && is_windows_header "$angled"; then
      windows_via[$file]="<$angled> ($file:$number)"
      return 0
    fi
    [ -n "$quoted" ] || continue
    resolve "$file" "$quoted"
    target=$resolved
    [ -n "$target" ] || continue
    reach "$target"
    if [ -n "${windows_via[$target]}" ]; then
      windows_via[$file]=${windows_via[$target]}
      return 0
    fi
  done <"$tree/$file"
}

check_tree() {
  tree=$1
  local faults=0 files=0 portable=0 file number line name target base
  if [ ! -f "$tree/$dialog_header" ]; then
    echo "check-includes: the main dialog's header $dialog_header is missing: the rule would check nothing" >&2
    return 1
  fi
  if [ ! -f "$tree/$engine_header" ]; then
    echo "check-includes: the engine's header $engine_header is missing: the rule would check nothing" >&2
    return 1
  fi
  local dialog_users=0 inner_users=0
  while IFS= read -r -d '' file; do
    file=${file#"$tree"/}
    files=$((files + 1))
    base=${file##*/}
    local is_portable=0
    [[ $base == *.cpp && $base != *_win.cpp ]] && is_portable=1 && portable=$((portable + 1))
    number=0
    while IFS= read -r line || [ -n "$line" ]; do
      number=$((number + 1))
      parse_include "$line"
      if [ -n "$quoted" ]; then
        name=$quoted
        resolve "$file" "$name"
        target=$resolved
        if [ "$target" = "$dialog_header" ]; then
          if [[ $file == app/* || $file == "$dialog_file" ]]; then
            [[ $file == app/* ]] && dialog_users=$((dialog_users + 1))
          else
            echo "$file:$number: includes $dialog_header, the main dialog's header: only app/ and $dialog_file may; a feature uses ui/ui.h" >&2
            faults=$((faults + 1))
          fi
        fi
        if [[ $target == engine/*.h && $target != "$engine_header" ]]; then
          if [[ $file == engine/* && $file != "$engine_header" ]]; then
            inner_users=$((inner_users + 1))
          else
            echo "$file:$number: includes $target, an inner header of the engine: only the other files of engine/ (and the tests and the benchmark) may; the rest of the program uses $engine_header" >&2
            faults=$((faults + 1))
          fi
        fi
        if [[ $target == ui/*.h && $target != "$services_header" && $target != "$dialog_header" && $file != ui/* ]]; then
          echo "$file:$number: includes $target, an inner header of the window services: only the files of ui/ may; the rest of the program uses $services_header" >&2
          faults=$((faults + 1))
        fi
        if [ "$is_portable" = 1 ] && [ -n "$target" ]; then
          reach "$target"
          if [ -n "${windows_via[$target]}" ]; then
            echo "$file:$number: portable code includes \"$name\", which brings in ${windows_via[$target]}" >&2
            faults=$((faults + 1))
          fi
        fi
      elif [ -n "$angled" ] && [ "$is_portable" = 1 ] && is_windows_header "$angled"; then
        echo "$file:$number: portable code includes <$angled>" >&2
        faults=$((faults + 1))
      fi
    done <"$tree/$file"
  done < <(for folder in "${folders[@]}"; do
             [ -d "$tree/$folder" ] && find "$tree/$folder" -type f \( -name '*.cpp' -o -name '*.h' \) -print0
           done | sort -z)
  if [ "$files" = 0 ] || [ "$dialog_users" = 0 ]; then
    echo "check-includes: no file of app/ includes $dialog_header in $tree: the rule would check nothing" >&2
    return 1
  fi
  if [ "$inner_users" = 0 ]; then
    echo "check-includes: no file of engine/ includes an inner header of the engine in $tree: the rule would check nothing" >&2
    return 1
  fi
  [ "$faults" = 0 ] || return 1
  echo "check-includes: $files files: $dialog_header only in app/ and $dialog_file, the engine's inner headers only in engine/, the window services' only in ui/, no Windows header in the $portable portable sources"
}

# Copies the checkout's sources to a folder with a space in its name, lets plant (a function
# of the copy's path) put an offence into the copy and set expect to where it must be named,
# and runs the check on the copy: it must fail naming expect, or pass when expect is empty.
try_copy() { # what, plant
  local what=$1 plant=$2 work copy output status
  work=$(mktemp -d)
  copy="$work/include check"
  mkdir -p "$copy"
  for folder in "${folders[@]}" resources; do cp -R "$here/../$folder" "$copy/"; done
  expect=''
  "$plant" "$copy"
  status=0
  output=$(bash "$here/check-includes.sh" "$copy" 2>&1) || status=$?
  rm -rf "$work"
  if [ -z "$expect" ]; then
    if [ "$status" = 0 ]; then echo "self-test: $what: passes"; return 0; fi
    echo "self-test: $what: failed, but should pass:" >&2
    printf '%s\n' "$output" >&2
    return 1
  fi
  if [ "$status" != 0 ] && [[ $output == *"$expect"* ]]; then
    echo "self-test: $what: caught ($expect)"
    return 0
  fi
  echo "self-test: $what: not caught at $expect (exit $status):" >&2
  printf '%s\n' "$output" >&2
  return 1
}

# Appends an include line to a file of the copy; expect becomes the file and that line.
plant_line() { # copy, file, line
  printf '%s\n' "$3" >>"$1/$2"
  expect="$2:$(wc -l <"$1/$2")"
}
plant_nothing() { :; }
plant_feature() { plant_line "$1" shell/options_win.cpp '#include "ui/main_dialog.h"'; }
plant_services() { plant_line "$1" ui/ui.h '#include "main_dialog.h"'; }
plant_portable_app() { plant_line "$1" checksum/format.cpp '#include "app/app_state.h"'; }
plant_portable_system() { plant_line "$1" digest/hex.cpp '#include <Windows.h>'; }
plant_portable_header() { plant_line "$1" checksum/paths.h '#include <shellapi.h>'; }
plant_no_header() { rm "$1/$dialog_header"; expect="$dialog_header is missing"; }
plant_engine_ui() { plant_line "$1" ui/main_dialog_win.cpp '#include "engine/digest_threads.h"'; }
plant_engine_shell() { plant_line "$1" shell/input_win.cpp '#include "../engine/job_statistics.h"'; }
plant_ui_inner() { plant_line "$1" engine/hash_job_win.cpp '#include "ui/carried_calls.h"'; }
plant_engine_header() { plant_line "$1" "$engine_header" '#include "block_handoff.h"'; }

if [ "${1:-}" = --self-test ]; then
  failed=0
  try_copy "the checkout as it is" plant_nothing || failed=1
  try_copy "a feature includes the main dialog's header" plant_feature || failed=1
  try_copy "the window services include it by its bare name" plant_services || failed=1
  try_copy "portable code includes the application record" plant_portable_app || failed=1
  try_copy "portable code includes <Windows.h>" plant_portable_system || failed=1
  try_copy "a portable header brings in <shellapi.h>" plant_portable_header || failed=1
  try_copy "the main dialog's header is gone" plant_no_header || failed=1
  try_copy "the main dialog includes the digest threads' header" plant_engine_ui || failed=1
  try_copy "the drops include the statistics' header by a relative path" plant_engine_shell || failed=1
  try_copy "the engine's header includes the hand-off's by its bare name" plant_engine_header || failed=1
  try_copy "the hash job includes the carried calls' header" plant_ui_inner || failed=1
  exit "$failed"
fi

check_tree "$(cd "${1:-$here/..}" && pwd)"
