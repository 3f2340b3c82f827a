#!/usr/bin/env bash
# Watching a node's sysop screen in another terminal. In the terminal that
# should show it (a tmux window, an xterm, an ssh session), find its name
# and leave it idle, so that only the door reads its keys:
#   tty            # prints e.g. /dev/pts/4
#   sleep infinity
# and start the door with
#   TAVERN_CONSOLE=/dev/pts/4 olm 3
# The status line, the caller's screen and the sysop's keys are then in
# that terminal; 80 columns and 25 rows (or TAVERN_SCREEN_ROWS) are needed.
# Here a pseudo-terminal made by socat is the other terminal, and what is
# drawn on it is kept in a file.
. "$(dirname "$0")/lib.sh"
need socat
demo_tree

socat -u PTY,link="$work/pts",rawer OPEN:"$work/view.out",creat,trunc 2>"$work/pty.err" &
pids+=($!)
for _ in $(seq 100); do [ -e "$work/pts" ] && break; sleep 0.05; done
[ -e "$work/pts" ] || fail "no pseudo-terminal"
stty -F "$work/pts" rows 25 cols 80

port=$(free_port)
cd "$doordir"
TERM=xterm TAVERN_CONSOLE="$work/pts" TAVERN_COM1="nullmodem port:$port" "$olm" 3 2>"$work/olm.err" &
door=$!; pids+=($door)
wait_listening "$port"
start_caller socat - "TCP:127.0.0.1:$port"
send_message "Ahoy, sysop is watching"
wait_exit "$door" 0
grep -aq "User:GUEST" "$work/view.out" || fail "the status line was not drawn on $work/pts"
grep -aq "Ahoy, sysop is watching" "$work/view.out" || fail "the caller's typing was not shown on $work/pts"
