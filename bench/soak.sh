#!/usr/bin/env bash
# Soak run of the door (not part of make test): 1,000 sessions one after
# another on one node, then 100 at once on 100 nodes.
#   bench/soak.sh [build-dir] [sequential] [parallel]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
cmake -S "$here" -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" --target olm soak >/dev/null
exec "$build/soak" "${2:-1000}" "${3:-100}"
