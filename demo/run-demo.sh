#!/usr/bin/env bash
# Builds the demo BBS and runs the door on it:
#   demo/run-demo.sh BUILD [NODE]
# Node 1 runs at the local keyboard; node 3 takes a caller on COM1 (set
# TAVERN_COM1, for example TAVERN_COM1="nullmodem port:2323").
set -euo pipefail
build=$(cd "${1:?usage: run-demo.sh BUILD [NODE]}" && pwd)
node=${2:-1}
bash "$(dirname "$0")/build-demo.sh" "$build/demo" "$build/tavrec"
cd "$build/demo/DOORS/OLM"
export TAVERN_DRIVE_C="$build/demo"
export TAVERN='C:\TAVERN'
exec "$build/olm" "$node"
