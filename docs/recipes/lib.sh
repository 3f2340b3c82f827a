# Shared by the recipes of docs/guide.md: a demo BBS tree in a scratch
# folder, a scripted caller and the checks. Each recipe is run as
#   bash docs/recipes/NAME.sh [BUILD]
# with BUILD the build folder that holds olm and tavrec (default: build),
# and exits 0 when the recipe worked.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
olm=$build/olm
tavrec=$build/tavrec
[ -x "$olm" ] && [ -x "$tavrec" ] || { echo "recipe: olm and tavrec not found in $build (run make first)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/olm-recipe.XXXXXX")
pids=()
cleanup() {
  local p
  exec 7>&- 2>/dev/null || true
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' TERM INT HUP

need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "recipe: $tool is not installed" >&2; exit 77; }
  done
}

fail() {
  echo "recipe failed: $*" >&2
  for f in "$work"/*.err "$work"/caller.out; do
    [ -s "$f" ] && { echo "--- $f" >&2; tail -c 2000 "$f" | cat -v >&2; echo >&2; }
  done
  exit 1
}

# The demo board: drive C: is $work/demo, the BBS home C:\TAVERN, the
# door's display files in $work/demo/DOORS/OLM.
demo_tree() {
  bash "$repo/demo/build-demo.sh" "$work/demo" "$tavrec" >/dev/null
  export TAVERN_DRIVE_C=$work/demo TAVERN='C:\TAVERN' TAVERN_CONSOLE=none
  system=$work/demo/TAVERN/SYSTEM
  doordir=$work/demo/DOORS/OLM
}

listening() { grep -qi ":$(printf %04X "$1") 00000000:0000 0A" /proc/net/tcp; }

# A TCP port on 127.0.0.1 that nothing uses.
free_port() {
  local p
  for _ in $(seq 50); do
    p=$((20000 + RANDOM % 40000))
    grep -qi ":$(printf %04X "$p") " /proc/net/tcp /proc/net/tcp6 2>/dev/null || { echo "$p"; return; }
  done
  fail "no free TCP port"
}

wait_listening() {
  for _ in $(seq 100); do listening "$1" && return; sleep 0.05; done
  fail "nothing listens on port $1"
}

# The caller: a command whose input is what `send` writes and whose output
# lands in $work/caller.out.
start_caller() {
  mkfifo "$work/caller.in"
  "$@" <"$work/caller.in" >"$work/caller.out" 2>"$work/caller.err" &
  pids+=($!)
  caller_pid=$!
  exec 7>"$work/caller.in"
}
send() { printf "$1" >&7; }

# Waits until the caller has received TEXT.
expect() {
  for _ in $(seq 200); do
    grep -aqF -- "$1" "$work/caller.out" 2>/dev/null && return
    sleep 0.05
  done
  fail "the caller never saw '$1'"
}

# Sends the demo's message to node 1 and checks it arrived in SXPAGE.1.
send_message() {
  expect "Which node gets your message?"
  send '1\r'
  expect "Ctrl-X"
  send "$1"'\030'
  expect "on its way"
  for _ in $(seq 100); do grep -aqF -- "$1" "$system/SXPAGE.1" 2>/dev/null && return; sleep 0.05; done
  fail "the message did not reach SXPAGE.1"
}

# Waits for a background process and checks its exit code.
wait_exit() {
  local pid=$1 want=$2 code=0
  for _ in $(seq 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$pid" 2>/dev/null && fail "process $pid did not end"
  wait "$pid" || code=$?
  [ "$code" = "$want" ] || fail "exit code $code, expected $want"
}
