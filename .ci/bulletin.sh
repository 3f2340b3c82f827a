#!/usr/bin/env bash
# The door kit as a door author gets it: installs the kit into a staging
# folder, builds examples/bulletin from a copy outside the tree against that
# install alone (with its CMake package and with the README's pkg-config
# lines) and the small door of docs/kit.md, and runs each for a caller over
# telnet on the demo board.
#   bash .ci/bulletin.sh [BUILD]
# installs with make install, or from the build folder BUILD when given (CI
# gives the one make test has just built, which installs the same files).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
stage=$(mktemp -d "${TMPDIR:-/tmp}/olm-kit.XXXXXX")
if [ $# -gt 0 ]; then
  DESTDIR="$stage" cmake --install "$1" --prefix /usr/local >/dev/null
else
  make -C "$repo" install DESTDIR="$stage" >/dev/null
fi
prefix=$stage/usr/local

. "$repo/docs/recipes/lib.sh" "$prefix/bin"
trap 'cleanup; rm -rf "$stage"' EXIT
need telnet pkg-config

# Every installed header compiles on its own, with the installed ones alone.
include=$prefix/include/olmkit
(cd "$include" && find . -name '*.h' | sed 's|^\./||') |
  xargs -P 6 -I{} sh -c 'echo "#include <{}>" | g++ -std=c++20 -fsyntax-only -I"$1" -x c++ - ||
                         { echo "installed header {} does not compile on its own" >&2; exit 255; }' _ "$include" ||
  fail "the installed headers"

# The example's own build, found through find_package(olmkit).
cp -r "$repo/examples/bulletin" "$stage/src"
cmake -S "$stage/src" -B "$stage/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$stage/build" >/dev/null
if grep -rqF --include=flags.make --include=link.txt -e "$repo" "$stage/build"; then
  fail "the example's build reaches into the source tree"
fi
# The two lines of its README, and the small door of docs/kit.md.
awk '/<!-- door: ask.cpp -->/ {on = 1; next} on && /^```cpp/ {next} on && /^```/ {exit} on' \
  "$repo/docs/kit.md" > "$stage/src/ask.cpp"
(cd "$stage/src" && export PKG_CONFIG_PATH="$prefix/lib/pkgconfig" &&
  g++ -std=c++20 -O2 -o bulletin-pc bulletin.cpp $(pkg-config --cflags --libs olmkit) &&
  g++ -std=c++20 -O2 -o ask ask.cpp $(pkg-config --cflags --libs olmkit))

# Starts door ($1) for node 3 with a telnet caller on a free port.
run_door() {
  port=$(free_port)
  (cd "$stage/src" && TAVERN_COM1="nullmodem port:$port" exec "$1" 3) 2>"$work/door.err" &
  door=$!; pids+=($door)
  wait_listening "$port"
  start_caller telnet 127.0.0.1 "$port"
}
# Waits for the door's exit code ($1) and lets the caller go.
end_door() {
  wait_exit "$door" "$1"
  exec 7>&-
  wait "$caller_pid" 2>/dev/null || true
  rm -f "$work/caller.in" "$work/caller.out"
}

demo_tree
for bulletin in "$stage/build/bulletin" "$stage/src/bulletin-pc"; do
  run_door "$bulletin"
  expect "Out at Sea"             # the caller's record through @LOCATION@
  expect "More?"                  # a full page of the caller's 24 lines
  send '\r'
  expect "That was all the news"
  expect "Press any key"
  send ' '
  end_door 0
done

run_door "$stage/src/ask"
expect "Which door game"
send 'Tetris\r'
expect "Thank you"
expect "Press T"
send 't'
expect "minutes left today"
expect "Press any key"
send ' '
end_door 0
grep -q "GUEST asks for Tetris" "$work/demo/TAVERN/LOG/LOG3.TXT" || fail "the answer is not in LOG3.TXT"
echo "bulletin, ask: built against the installed kit alone, ran for a telnet caller"
