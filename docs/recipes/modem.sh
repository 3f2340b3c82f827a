#!/usr/bin/env bash
# A real modem on a serial port: the kit drives the port as the BBS set it
# up in CONFIG.<node> (ComPort, ComBaud, parity, data and stop bits), with
# the modem's signals from the port (DCD is the carrier, DTR hangs up).
#   TAVERN_COM1="direct realport:/dev/ttyS0"
#   TAVERN_COM1="direct realport:/dev/ttyUSB0 carrier:on"   (no DCD wire)
# The user running olm needs the port: adduser bbs dialout.
# Here a pseudo-terminal pair stands for the cable: the door opens one end
# as its serial port (carrier:on, since a pseudo-terminal has no DCD), the
# caller types on the other.
. "$(dirname "$0")/lib.sh"
need socat
demo_tree

socat PTY,link="$work/ttyS0",rawer PTY,link="$work/modem",rawer 2>"$work/pty.err" &
pids+=($!)
for _ in $(seq 100); do [ -e "$work/ttyS0" ] && [ -e "$work/modem" ] && break; sleep 0.05; done
[ -e "$work/modem" ] || fail "no pseudo-terminal pair"

start_caller socat - "OPEN:$work/modem,rawer"
cd "$doordir"
TAVERN_COM1="direct realport:$work/ttyS0 carrier:on" "$olm" 3 2>"$work/olm.err" &
door=$!; pids+=($door)
send_message "Ahoy over the wire"
wait_exit "$door" 0
