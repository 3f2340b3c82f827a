#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for the given number of seconds,
# each on its corpus folder fuzz/corpus/<target>/ (new finds are kept in
# the build folder, not in the repository).
#   fuzz/run.sh BUILD-DIR SECONDS
set -euo pipefail
build=${1:?usage: run.sh BUILD-DIR SECONDS}
seconds=${2:-20}
src=$(cd "$(dirname "$0")" && pwd)
status=0
for f in "$src"/*.cpp; do
  name=$(basename "$f" .cpp)
  bin="$build/$name"
  [ -x "$bin" ] || { echo "fuzz: $name was not built" >&2; status=1; continue; }
  work="$build/corpus/$name"
  mkdir -p "$work" "$src/corpus/$name"
  echo "fuzz: $name for ${seconds}s"
  if ! (cd "$build" && "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 "$work" "$src/corpus/$name" 2>"$build/$name.log"); then
    echo "fuzz: $name failed; see $build/$name.log" >&2
    tail -30 "$build/$name.log" >&2
    status=1
  else
    grep -E "stat::number_of_executed_units" "$build/$name.log" | sed "s/^/fuzz: $name: /"
  fi
done
exit $status
