#!/usr/bin/env bash
# Reading who is on line and the delivered messages with the record tool.
#   tavrec read node /srv/bbs/TAVERN/SYSTEM/NODE.2       one node's record
#   for f in /srv/bbs/TAVERN/SYSTEM/NODE.*; do            who is on which node
#     echo "$f: $(tavrec read node "$f" | grep -E '^(UserName|Status|Activity) =' | cut -d= -f2 | paste -sd'|')"
#   done
#   iconv -f CP437 -t UTF-8 < /srv/bbs/TAVERN/SYSTEM/SXPAGE.1   messages waiting for node 1
# Status 0 is an inactive node; the door sends only to nodes with status 4
# or higher. The BBS of the node shows SXPAGE.<n> to its user and empties it;
# the @X codes in it are the BBS's colour codes.
. "$(dirname "$0")/lib.sh"
need socat
demo_tree

who() {
  local f
  for f in "$system"/NODE.*; do
    echo "$(basename "$f"): $("$tavrec" read node "$f" | grep -E '^(UserName|Status|Activity) =' | cut -d= -f2 | paste -sd'|')"
  done
}
who >"$work/who.txt"
grep -q "^NODE.2:  RITA HAYES| 26| Main Board$" "$work/who.txt" || { cat "$work/who.txt" >&2; fail "node 2 is not RITA HAYES reading messages"; }

# A caller on node 3 sends to node 1, a second one hangs up in the editor.
port=$(free_port)
cd "$doordir"
TAVERN_COM1="nullmodem port:$port" "$olm" 3 2>"$work/olm.err" &
door=$!; pids+=($door)
wait_listening "$port"
start_caller socat - "TCP:127.0.0.1:$port"
send_message "Ahoy, read me"
wait_exit "$door" 0
iconv -f CP437 -t UTF-8 <"$system/SXPAGE.1" >"$work/page.txt"
grep -q "Online message from @X0FGUEST@X0E to node 1" "$work/page.txt" || fail "no header in SXPAGE.1"
grep -q "^Ahoy, read me" "$work/page.txt" || fail "no message in SXPAGE.1"

exec 7>&-; rm -f "$work/caller.in"
port=$(free_port)
TAVERN_COM1="nullmodem port:$port" "$olm" 3 2>"$work/olm2.err" &
door=$!; pids+=($door)
wait_listening "$port"
start_caller socat - "TCP:127.0.0.1:$port"
expect "Which node"
send '1\r'
expect "Ctrl-X"
send 'half a messa'
exec 7>&-          # the caller hangs up
wait_exit "$door" 0
grep -q "half a messa" "$system/SXPAGE.1" && fail "a half-typed message was delivered"
who >"$work/who.txt"
cat "$work/who.txt"
# The door marked its node inactive when the caller went.
grep -q "^NODE.3:  GUEST| 0|$" "$work/who.txt" || fail "node 3 is not marked inactive"
