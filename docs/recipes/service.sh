#!/usr/bin/env bash
# Running the door under inetd or systemd socket activation: the service
# manager accepts the caller and starts one door per connection.
#
# inetd (/etc/inetd.conf, one line):
#   2323 stream tcp nowait bbs /usr/local/bin/olm-tcp olm-tcp 3
#
# systemd, /etc/systemd/system/olm.socket:
#   [Socket]
#   ListenStream=2323
#   Accept=yes
#   MaxConnections=1
#   [Install]
#   WantedBy=sockets.target
# and /etc/systemd/system/olm@.service:
#   [Service]
#   ExecStart=/usr/local/bin/olm-tcp 3
#   StandardInput=socket
#   StandardOutput=socket
#   StandardError=journal
#   User=bbs
#
# Without StandardInput=socket the connection is descriptor 3 instead:
#   Environment=TAVERN_COM1="nullmodem socket:3"  and olm itself in ExecStart.
#
# Here systemd-socket-activate stands in for both: --inetd is the inetd
# contract and StandardInput=socket (the connection on descriptors 0 and
# 1); without it the connection is descriptor 3, as Accept=yes gives it.
. "$(dirname "$0")/lib.sh"
need systemd-socket-activate socat
demo_tree

# The connection on standard input and output: olm-tcp.
port=$(free_port)
systemd-socket-activate -l "127.0.0.1:$port" -a --inetd \
  -E TAVERN_DRIVE_C="$TAVERN_DRIVE_C" -E OLM_DOOR_DIR="$doordir" -E OLM="$olm" -E OLM_LOG="$work/olm.err" \
  "$repo/docs/recipes/olm-tcp" 3 2>"$work/activate.err" &
pids+=($!)
wait_listening "$port"
start_caller socat - "TCP:127.0.0.1:$port"
send_message "Ahoy through inetd"
wait_exit "$caller_pid" 0

# The connection on descriptor 3.
exec 7>&-
rm -f "$work/caller.in"
port=$(free_port)
systemd-socket-activate -l "127.0.0.1:$port" -a \
  -E TAVERN_DRIVE_C="$TAVERN_DRIVE_C" -E TAVERN="$TAVERN" -E TAVERN_CONSOLE=none \
  -E TAVERN_COM1="nullmodem socket:3" \
  sh -c 'cd "$1" && exec "$2" 3' sh "$doordir" "$olm" 2>"$work/activate3.err" &
pids+=($!)
wait_listening "$port"
start_caller socat - "TCP:127.0.0.1:$port"
send_message "Ahoy on descriptor 3"
wait_exit "$caller_pid" 0

# A setup mistake leaves its report in the service's log (here the
# activator's standard error, under systemd the journal), never with the
# caller; more line words come from OLM_LINE_WORDS.
exec 7>&-
rm -f "$work/caller.in"
port=$(free_port)
systemd-socket-activate -l "127.0.0.1:$port" -a --inetd \
  -E TAVERN_DRIVE_C="$TAVERN_DRIVE_C" -E TAVERN='C:\NOWHERE' -E OLM_DOOR_DIR="$doordir" -E OLM="$olm" \
  -E OLM_LINE_WORDS="utf8:1" \
  "$repo/docs/recipes/olm-tcp" 3 2>"$work/activate-log.err" &
pids+=($!)
wait_listening "$port"
start_caller socat - "TCP:127.0.0.1:$port"
wait_exit "$caller_pid" 0
for _ in $(seq 100); do grep -qF 'CONFIG.3 does not exist!' "$work/activate-log.err" && break; sleep 0.05; done
grep -qF 'C:\NOWHERE\CONFIG.3 does not exist!' "$work/activate-log.err" || fail "the report is not in the service's log"
grep -aqF 'does not exist' "$work/caller.out" && fail "the report reached the caller"
exit 0
