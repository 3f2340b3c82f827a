#!/usr/bin/env bash
# Makes the README's pictures from a real run of the door on the demo board:
#   bash docs/pictures/make-pictures.sh [BUILD]
# BUILD holds olm, olm-board and tavrec (default: build). Writes sysop.ans
# and caller.ans (the door), board-typing.ans and board-receiving.ans (two
# callers of the live board), code page 437 with ANSI colours, and renders
# them to .png with ansilove. Needs python3 and ansilove
# (apt-get install -y python3 ansilove).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
for tool in python3 ansilove; do
  command -v "$tool" >/dev/null || { echo "make-pictures.sh: $tool is not installed (apt-get install -y $tool)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/olm-pictures.XXXXXX")
trap 'rm -rf "$work"' EXIT
bash "$repo/demo/build-demo.sh" "$work/demo" "$build/tavrec" >/dev/null
python3 "$here/take-pictures.py" "$build/olm" "$work/demo" "$work"
python3 "$here/take-board-pictures.py" "$build/olm-board" "$build/olm" "$work/demo" "$work"
for name in sysop caller board-typing board-receiving; do
  cp "$work/$name.ans" "$here/$name.ans"
  ansilove -q -o "$here/$name.png" "$here/$name.ans" >/dev/null
done
echo "make-pictures.sh: wrote sysop.png, caller.png, board-typing.png and board-receiving.png in $here"
