#!/usr/bin/env bash
# A Linux BBS that hands the door its caller's socket. The BBS accepts the
# caller, then runs the door with the connected socket open as descriptor N
# (not closed on exec) and the number in the setting:
#   TAVERN_COM1="nullmodem socket:N"    telnet is on: the door repeats the
#                                       offer a BBS may have made already
#   olm NODE
# When the door ends normally the caller stays connected and the BBS goes
# on with them. A small stand-in BBS (python3) plays that part here: it
# takes one caller, runs `olm 3` with the socket under its own descriptor
# number, and greets the caller again afterwards.
. "$(dirname "$0")/lib.sh"
need python3 socat
demo_tree
port=$(free_port)

cat >"$work/bbs.py" <<'PY'
import os, socket, subprocess, sys
olm, port, door = sys.argv[1], int(sys.argv[2]), sys.argv[3]
server = socket.create_server(("127.0.0.1", port))
caller, _ = server.accept()
caller.sendall(b"Welcome to the BBS. Starting the door...\r\n")
fd = caller.fileno()
env = dict(os.environ, TAVERN_COM1="nullmodem socket:%d" % fd)
code = subprocess.call([olm, "3"], cwd=door, env=env, pass_fds=(fd,))
caller.sendall(b"Back at the BBS; the door ended with code %d.\r\n" % code)
caller.close()
sys.exit(code)
PY
python3 "$work/bbs.py" "$olm" "$port" "$doordir" 2>"$work/bbs.err" &
bbs=$!; pids+=($bbs)
wait_listening "$port"

start_caller socat - "TCP:127.0.0.1:$port"
expect "Starting the door"
send_message "Ahoy through the BBS"
expect "Back at the BBS; the door ended with code 0."
wait_exit "$bbs" 0
