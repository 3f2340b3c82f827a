#!/usr/bin/env bash
# The door kit as a door author gets it: installs the kit into a staging
# folder, builds examples/bulletin from a copy outside the tree against that
# install alone (with its CMake package and with the README's pkg-config
# lines), and runs each build for a caller over telnet on the demo board.
#   bash .ci/bulletin.sh
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
stage=$(mktemp -d "${TMPDIR:-/tmp}/olm-kit.XXXXXX")
make -C "$repo" install DESTDIR="$stage" >/dev/null
prefix=$stage/usr/local

. "$repo/docs/recipes/lib.sh" "$prefix/bin"
trap 'cleanup; rm -rf "$stage"' EXIT
need telnet pkg-config

# The example's own build, found through find_package(olmkit).
cp -r "$repo/examples/bulletin" "$stage/src"
cmake -S "$stage/src" -B "$stage/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$stage/build" >/dev/null
if grep -rqF --include=flags.make --include=link.txt -e "$repo" "$stage/build"; then
  fail "the example's build reaches into the source tree"
fi
# The two lines of its README.
(cd "$stage/src" && export PKG_CONFIG_PATH="$prefix/lib/pkgconfig" &&
  g++ -std=c++20 -O2 -o bulletin-pc bulletin.cpp $(pkg-config --cflags --libs olmkit))

demo_tree
for bulletin in "$stage/build/bulletin" "$stage/src/bulletin-pc"; do
  port=$(free_port)
  (cd "$stage/src" && TAVERN_COM1="nullmodem port:$port" exec "$bulletin" 3) 2>"$work/bulletin.err" &
  door=$!; pids+=($door)
  wait_listening "$port"
  start_caller telnet 127.0.0.1 "$port"
  expect "Out at Sea"             # the caller's record through @LOCATION@
  expect "More?"                  # a full page of the caller's 24 lines
  send '\r'
  expect "That was all the news"
  expect "Press any key"
  send ' '
  wait_exit "$door" 0
  exec 7>&-
  wait "$caller_pid" 2>/dev/null || true
  rm -f "$work/caller.in" "$work/caller.out"
done
echo "bulletin: built against the installed kit alone, ran for a telnet caller"
