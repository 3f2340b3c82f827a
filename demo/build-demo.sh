#!/usr/bin/env bash
# Builds the demo BBS tree from the text sources in this folder:
#   demo/build-demo.sh [--reset] OUT [TAVREC]
# OUT becomes drive C: of the demo (TAVERN_DRIVE_C=OUT, TAVERN=C:\TAVERN).
# A board built from the same sources is kept as it is (a node may be
# running on it, and callers' messages are in it); --reset builds it anew.
set -euo pipefail
src=$(cd "$(dirname "$0")" && pwd)
reset=0
if [ "${1:-}" = --reset ]; then reset=1; shift; fi
out=${1:?usage: build-demo.sh [--reset] OUT [TAVREC]}
tavrec=${2:-$(dirname "$out")/tavrec}
[ -x "$tavrec" ] || { echo "build-demo.sh: record tool not found at $tavrec (run make first)" >&2; exit 1; }

# What the board is built from: this script and every source beside it.
sources=$(cd "$src" && find . -type f ! -name run-demo.sh -print0 | LC_ALL=C sort -z | xargs -0 sha256sum | sha256sum)
stamp=$out/.demo-sources
if [ $reset = 0 ] && [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$sources" ]; then
  exit 0
fi

# The folder is made anew; one that holds anything but a demo board is left alone.
if [ -e "$out" ] && [ -n "$(ls -A "$out" 2>/dev/null)" ] && [ ! -f "$out/TAVERN/CONFIG.1" ]; then
  echo "build-demo.sh: $out is not empty and holds no demo board; not replacing it" >&2
  exit 1
fi
rm -rf "$out"
home=$out/TAVERN
mkdir -p "$home"/{SYSTEM,TEXT,LOG,LANG/ENGLISH,CONF/MAIN,CONF/CHAT,BOARD} "$out"/DOORS/OLM "$out"/FILES

# Text files of the sysop: UTF-8 sources become CP437 with CR LF line ends;
# "\e" in a source stands for the escape character of ANSI sequences.
dosify() {
  perl -pe 's/\\e/\x1b/g; s/\n/\r\n/' "$1" | iconv -f UTF-8 -t CP437 > "$2"
}
for f in "$src"/door/*; do dosify "$f" "$out/DOORS/OLM/$(basename "$f")"; done
for f in "$src"/lang/*; do dosify "$f" "$home/LANG/ENGLISH/$(basename "$f")"; done
for f in "$src"/board/*; do dosify "$f" "$home/BOARD/$(basename "$f")"; done
for f in WORDWRAP.CFG CONFCFG.1 CONFCFG.3 VIP.NFO NEW.NFO; do dosify "$src/text/$f" "$home/TEXT/$f"; done
for n in 1 3; do dosify "$src/text/CONFDATA.1" "$home/CONF/MAIN/CONFDATA.$n"; done
for n in 1 3; do dosify "$src/system/EVENTS.$n" "$home/SYSTEM/EVENTS.$n"; done

# The binary records.
for n in 1 2 4; do cat "$src/records/config.txt" "$src/records/config-local.txt" | "$tavrec" write config "$home/CONFIG.$n"; done
# Nodes 5 to 8 are the live board's telnet nodes (olm-board).
for n in 3 5 6 7 8; do cat "$src/records/config.txt" "$src/records/config-line.txt" | "$tavrec" write config "$home/CONFIG.$n"; done
for n in 1 3; do
  "$tavrec" write doorinfo "$home/SYSTEM/TAVDOOR.$n" < "$src/records/tavdoor$n.txt"
  "$tavrec" write strings "$home/TEXT/STRS1.$n" < "$src/records/strings.txt"
done
for n in 1 2 3 4 5 6 7 8; do
  "$tavrec" write node "$home/SYSTEM/NODE.$n" < "$src/records/node$(( n > 4 ? 0 : n )).txt"
  : > "$home/SYSTEM/BBS$n.DAT"
done
echo "$sources" > "$stamp"
