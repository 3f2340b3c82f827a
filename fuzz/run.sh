#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for the given number of seconds,
# each on its corpus folder fuzz/corpus/<target>/ (new finds are kept in
# the build folder, not in the repository), JOBS targets at a time.
# A crash, a hang, a leak or any sanitizer report fails the run; the input
# that caused it is written to BUILD-DIR/<target>-crash-... (or -leak-,
# -timeout-) for the corpus. A target's dictionary fuzz/<target>.dict, when
# there is one, gives the mutations the words of its protocol.
#   fuzz/run.sh BUILD-DIR SECONDS [JOBS]
set -euo pipefail
build=$(cd "${1:?usage: run.sh BUILD-DIR SECONDS [JOBS]}" && pwd)
seconds=${2:-20}
jobs=${3:-$(nproc)}
src=$(cd "$(dirname "$0")" && pwd)
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}

run_one() {
  local name=$1 bin="$build/$1" work="$build/corpus/$1" dict=()
  mkdir -p "$work" "$src/corpus/$name"
  # The protocol's words for the target, where it has them.
  [ -f "$src/$name.dict" ] && dict=(-dict="$src/$name.dict")
  if ! (cd "$build" && "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        "${dict[@]}" -print_final_stats=1 -artifact_prefix="$build/$name-" \
        "$work" "$src/corpus/$name" >"$build/$name.log" 2>&1); then
    { echo "fuzz: $name failed; see $build/$name.log"; tail -30 "$build/$name.log"; } >&2
    return 1
  fi
  echo "fuzz: $name: $(grep -E 'stat::number_of_executed_units' "$build/$name.log" | awk '{print $2}') runs in ${seconds}s"
}

status=0
running=0
for f in "$src"/*.cpp; do
  name=$(basename "$f" .cpp)
  if [ ! -x "$build/$name" ]; then
    echo "fuzz: $name was not built" >&2
    status=1
    continue
  fi
  run_one "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
exit $status
