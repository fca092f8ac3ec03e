# Sourced by the scripts that read a Windows executable of the build (the checks and the
# release): the tools of each architecture, and the command line that the checks share.

# Sets, for x86 or x64, sorvik_triplet (the prefix of the mingw-w64 tools), sorvik_objdump and
# sorvik_pe_format (the file format that objdump names for such an executable); returns 2 for
# another architecture.
sorvik_arch_tools() { # arch
  case $1 in
    x86) sorvik_triplet=i686-w64-mingw32 sorvik_pe_format=pei-i386 ;;
    x64) sorvik_triplet=x86_64-w64-mingw32 sorvik_pe_format=pei-x86-64 ;;
    *) return 2 ;;
  esac
  sorvik_objdump=$sorvik_triplet-objdump
}

# The command line "name.sh [--self-test|--other] x86|x64 program.exe" of a check: sets mode
# (check, self-test, or other without its dashes), arch, exe and the architecture's tools; prints
# the usage and exits with 2 on any other command line.
sorvik_check_args() { # name other arguments...
  local name=$1 other=$2
  shift 2
  mode=check
  case "${1:-}" in
    --self-test) mode=self-test; shift ;;
    "--$other") mode=$other; shift ;;
  esac
  if [ $# -ne 2 ]; then
    echo "usage: $name.sh [--self-test|--$other] x86|x64 program.exe" >&2
    exit 2
  fi
  arch=$1 exe=$2
  sorvik_arch_tools "$arch" || { echo "$name: unknown architecture $arch" >&2; exit 2; }
}
