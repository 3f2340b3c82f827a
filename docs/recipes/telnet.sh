#!/usr/bin/env bash
# Callers over telnet straight to the door: COM1 is a TCP port.
#   TAVERN_COM1="nullmodem port:2323"            (127.0.0.1 only)
#   TAVERN_COM1="nullmodem port:2323 bind:0.0.0.0"  (callers from outside)
#   olm 3          then, from the caller's side: telnet HOST 2323
. "$(dirname "$0")/lib.sh"
need telnet
demo_tree
port=$(free_port)

cd "$doordir"
TAVERN_COM1="nullmodem port:$port" "$olm" 3 2>"$work/olm.err" &
door=$!; pids+=($door)
wait_listening "$port"

start_caller telnet 127.0.0.1 "$port"
send_message "Ahoy from telnet"
wait_exit "$door" 0
