#!/usr/bin/env bash
# Builds the demo BBS and runs the door on it:
#   run-demo.sh BUILD [NODE]                     olm and tavrec in the build folder BUILD,
#                                                the board in BUILD/demo
#   run-demo.sh [--bin DIR] [--tree DIR] [NODE]  olm and tavrec in DIR (default: found on
#                                                PATH), the board in --tree (default:
#                                                ~/.local/share/olm/demo)
# Node 1 runs at the local keyboard; node 3 takes a caller on COM1 (set
# TAVERN_COM1, for example TAVERN_COM1="nullmodem port:2323").
#   run-demo.sh --board [--port PORT] BUILD|--bin DIR ... [-- WORDS]
# runs the live board instead (olm-board, in the same folder as olm):
# telnet callers on 127.0.0.1:PORT (default 2323) get nodes 5 to 8 and the
# door; WORDS go to olm-board (bind:0.0.0.0 for callers from elsewhere).
set -euo pipefail
usage() { echo "usage: run-demo.sh [--board [--port PORT]] BUILD [NODE] | run-demo.sh [--board [--port PORT]] [--bin DIR] [--tree DIR] [NODE] [-- WORDS]" >&2; exit 2; }

bin= tree= node=1 board=0 port=2323 words=()
while [ $# -gt 0 ]; do
  case $1 in
    --bin) [ $# -ge 2 ] || usage; bin=$2; shift 2 ;;
    --tree) [ $# -ge 2 ] || usage; tree=$2; shift 2 ;;
    --board) board=1; shift ;;
    --port) [ $# -ge 2 ] || usage; port=$2; shift 2 ;;
    --) shift; words=("$@"); break ;;
    -h|--help) usage ;;
    -*) usage ;;
    *)
      if [ -z "$bin" ] && [ -d "$1" ]; then
        bin=$1; tree=${tree:-$1/demo}
      elif [[ $1 =~ ^[0-9]+$ ]]; then
        node=$1
      else
        usage
      fi
      shift ;;
  esac
done

find_tool() {
  if [ -n "$bin" ]; then
    [ -x "$bin/$1" ] || { echo "run-demo.sh: $1 not found in $bin (run make first)" >&2; exit 1; }
    echo "$(cd "$bin" && pwd)/$1"
  else
    command -v "$1" || { echo "run-demo.sh: $1 is not on PATH; give its folder with --bin DIR" >&2; exit 1; }
  fi
}
olm=$(find_tool olm)
tavrec=$(find_tool tavrec)
if [ $board = 1 ]; then olm_board=$(find_tool olm-board); fi
tree=${tree:-${XDG_DATA_HOME:-$HOME/.local/share}/olm/demo}
mkdir -p "$(dirname "$tree")"
tree=$(cd "$(dirname "$tree")" && pwd)/$(basename "$tree")

bash "$(dirname "$0")/build-demo.sh" "$tree" "$tavrec"
cd "$tree/DOORS/OLM"
export TAVERN_DRIVE_C="$tree"
export TAVERN='C:\TAVERN'
if [ $board = 1 ]; then
  exec "$olm_board" "port:$port" "door:$olm" "${words[@]}"
fi
exec "$olm" "$node"
