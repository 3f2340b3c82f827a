#!/usr/bin/env bash
# Builds the demo BBS when it is missing or its sources changed, and runs
# the live board on it: telnet callers get nodes 5 to 8 and the door.
#   run-board.sh BUILD [PORT]                     olm, olm-board and tavrec in BUILD,
#                                                 the board in BUILD/demo
#   run-board.sh [--bin DIR] [--tree DIR] [PORT]  the programs in DIR (default: on
#                                                 PATH), the board in --tree (default:
#                                                 ~/.local/share/olm/demo)
# More words for olm-board follow "--" (bind:0.0.0.0 for callers from elsewhere).
set -euo pipefail
usage() { echo "usage: run-board.sh BUILD [PORT] | run-board.sh [--bin DIR] [--tree DIR] [PORT] [-- WORDS]" >&2; exit 2; }

bin= tree= port=2323 words=()
while [ $# -gt 0 ]; do
  case $1 in
    --bin) [ $# -ge 2 ] || usage; bin=$2; shift 2 ;;
    --tree) [ $# -ge 2 ] || usage; tree=$2; shift 2 ;;
    --) shift; words=("$@"); break ;;
    -*) usage ;;
    *)
      if [ -z "$bin" ] && [ -d "$1" ]; then
        bin=$1; tree=${tree:-$1/demo}
      elif [[ $1 =~ ^[0-9]+$ ]]; then
        port=$1
      else
        usage
      fi
      shift ;;
  esac
done

find_tool() {
  if [ -n "$bin" ]; then
    [ -x "$bin/$1" ] || { echo "run-board.sh: $1 not found in $bin (run make first)" >&2; exit 1; }
    echo "$(cd "$bin" && pwd)/$1"
  else
    command -v "$1" || { echo "run-board.sh: $1 is not on PATH; give its folder with --bin DIR" >&2; exit 1; }
  fi
}
olm=$(find_tool olm)
board=$(find_tool olm-board)
tavrec=$(find_tool tavrec)
tree=${tree:-${XDG_DATA_HOME:-$HOME/.local/share}/olm/demo}
mkdir -p "$(dirname "$tree")"
tree=$(cd "$(dirname "$tree")" && pwd)/$(basename "$tree")

# The tree is built only when it is missing or its sources changed, so
# messages and node files survive a restart of the board.
bash "$(dirname "$0")/build-demo.sh" "$tree" "$tavrec"
cd "$tree/DOORS/OLM"
export TAVERN_DRIVE_C="$tree"
export TAVERN='C:\TAVERN'
exec "$board" "port:$port" "door:$olm" "${words[@]}"
