# Sourced by every script that runs Wine, the one place for its display and its prefixes:
# the environment of the Wine prefix of one architecture in the build folder
# (scripts/build-root.sh), and the helpers that start an X display (a private Xvfb), make the
# prefixes on first use and end their Wine servers. Usage: . wine-env.sh x86|x64|x86-xp|x64-xp
# The -xp prefixes answer as Windows XP (x64: XP x64), so that the program takes its paths for
# systems before Windows 7. A name with -shardK after it (x64-shard2, x86-xp-shard3) is a copy
# of that prefix, for a share of the window tests that runs beside the others.
sorvik_arch=${1:-x86}
. "$(dirname "${BASH_SOURCE[0]}")/build-root.sh"
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX="$sorvik_build/wine-$sorvik_arch"
# The prefix that this one copies, or nothing.
sorvik_template=
case "$sorvik_arch" in
  *-shard[0-9]*) sorvik_template=${sorvik_arch%-shard*} ;;
esac
case "${sorvik_template:-$sorvik_arch}" in
  x86|x86-xp) export WINEARCH=win32; sorvik_xp_version=winxp ;;
  x64|x64-xp) export WINEARCH=win64; sorvik_xp_version=winxp64 ;;
  *) echo "wine-env: unknown architecture $sorvik_arch" >&2; return 2 ;;
esac

# An X display in DISPLAY: the one there is when it answers, else a private Xvfb.
sorvik_ensure_display() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then return 0; fi
  # The server takes a free display number itself and writes it out (-displayfd), so that
  # scripts starting displays at the same moment never meet on one.
  local number_file n='' i
  number_file=$(mktemp)
  Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp 9>"$number_file" </dev/null >/dev/null 2>&1 &
  sorvik_xvfb_pid=$!
  for i in $(seq 1 100); do
    n=$(tr -dc 0-9 <"$number_file")
    [ -n "$n" ] && break
    sleep 0.1
  done
  rm -f "$number_file"
  if [ -n "$n" ]; then
    export DISPLAY=:$n
    for i in $(seq 1 100); do xdpyinfo >/dev/null 2>&1 && return 0; sleep 0.1; done
  fi
  echo "wine-env: no X display could be started" >&2
  return 1
}

# A private Xvfb in DISPLAY whatever display there is: for a run that must have the clipboard,
# the focus or the screen to itself.
sorvik_own_display() {
  unset DISPLAY
  sorvik_ensure_display
}

# Ends the Xvfb that sorvik_ensure_display or sorvik_own_display started, if one was started.
sorvik_stop_display() {
  if [ -n "${sorvik_xvfb_pid:-}" ]; then kill "$sorvik_xvfb_pid" 2>/dev/null || true; sorvik_xvfb_pid=; fi
}

# Makes the prefix of WINEPREFIX unless it is ready.
sorvik_ensure_prefix() {
  if [ -n "$sorvik_template" ]; then sorvik_ensure_copy; return; fi
  if [ -f "$WINEPREFIX/.sorvik-ready" ]; then return 0; fi
  mkdir -p "$WINEPREFIX" "$sorvik_build"
  # Two scripts may meet here at once (parallel tests): one makes the prefix, the other waits.
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.sorvik-ready" ]; then
      wineboot -i >/dev/null 2>&1 || true
      wineserver -w
      local key='HKCU\Software\Wine\Fonts\Replacements'
      for face in SimSun Simsun "Microsoft Sans Serif" "MS Shell Dlg" "MS Shell Dlg 2"; do
        wine reg add "$key" /v "$face" /t REG_SZ /d "WenQuanYi Micro Hei" /f >/dev/null 2>&1
      done
      # Without a window manager, managed windows make every hide and show wait for one.
      wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
      if [ "${sorvik_arch%-xp}" != "$sorvik_arch" ]; then wine winecfg -v "$sorvik_xp_version" >/dev/null 2>&1; fi
      wineserver -w
      touch "$WINEPREFIX/.sorvik-ready"
    fi
  ) 9>"$sorvik_build/.wine-$sorvik_arch.lock"
}

# A copy is ready when it holds the ready mark of its template as it is now (cp -p keeps the
# mark's time), so that a template made anew is copied anew.
sorvik_copy_ready() {
  local mark=$WINEPREFIX/.sorvik-ready template_mark=$sorvik_build/wine-$sorvik_template/.sorvik-ready
  [ -f "$mark" ] && [ -f "$template_mark" ] && ! [ "$mark" -ot "$template_mark" ]
}

# Makes WINEPREFIX a copy of its template (made first if need be), unless it is ready: a second
# or two, where making a prefix takes a minute or more. The copy is taken under the template's
# lock, which every Wine run in the template holds shared (sorvik_hold_prefix), once its Wine
# server has ended and written the registry out. The system's program files, 1.3 GB of a
# prefix's 1.3 GB, which Wine only reads, are hard links to the template's; every other file (the
# registry, the .ini files, the users' folders) is a file of the copy's own.
sorvik_ensure_copy() {
  if sorvik_copy_ready; then return 0; fi
  local template=$sorvik_build/wine-$sorvik_template
  mkdir -p "$sorvik_build"
  (
    flock 9
    if ! sorvik_copy_ready; then
      (. "$sorvik_root/scripts/wine-env.sh" "$sorvik_template" && sorvik_ensure_prefix)
      (
        flock 8
        WINEPREFIX=$template wineserver -w 2>/dev/null || true
        local copy=$WINEPREFIX.copy
        rm -rf "$WINEPREFIX" "$copy"
        cp -al "$template" "$copy"
        find "$copy" -type f ! \( -iname '*.dll' -o -iname '*.exe' -o -iname '*.drv' -o -iname '*.sys' \
            -o -iname '*.ocx' -o -iname '*.cpl' -o -iname '*.acm' -o -iname '*.ax' -o -iname '*.tlb' \) \
            -exec sh -c 'for f; do cp -p "$f" "$f.own" && mv -f "$f.own" "$f"; done' sh {} +
        mv "$copy" "$WINEPREFIX"
      ) 8>"$sorvik_build/.wine-$sorvik_template.lock"
    fi
  ) 9>"$sorvik_build/.wine-$sorvik_arch.lock"
}

# Holds the lock of the prefix of WINEPREFIX shared on descriptor 8 until the caller ends, so
# that no copy is taken while Wine runs in it. Wine is then started with 8>&-, since its server
# would hold the lock on after the caller.
sorvik_hold_prefix() {
  exec 8>"$sorvik_build/.wine-$sorvik_arch.lock"
  flock -s 8
}

# Makes the prefixes of the given architectures that are not ready, side by side (making one is
# mostly waiting on Wine), each in a subshell, so that the caller's prefix stays as it was.
sorvik_ensure_prefixes() { # arch...
  local arch pid pids=() status=0
  for arch in "$@"; do
    (. "$sorvik_root/scripts/wine-env.sh" "$arch" && sorvik_ensure_prefix) &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || status=1; done
  return $status
}

# Ends the Wine servers of the prefixes of the given architectures, and every Wine process
# they still hold.
sorvik_end_wine() { # arch...
  local arch
  for arch in "$@"; do WINEPREFIX="$sorvik_build/wine-$arch" wineserver -k 2>/dev/null || true; done
}
