#!/usr/bin/env bash
# socat as the listener: it accepts the caller and runs the door with the
# connection on standard input and output (the stdio line of olm-tcp).
#   socat TCP-LISTEN:2323,reuseaddr,fork,max-children=1 EXEC:"/usr/local/bin/olm-tcp 3"
# max-children=1 keeps to one caller at a time, since all of them would be
# node 3; run one socat per node.
. "$(dirname "$0")/lib.sh"
need socat
demo_tree
port=$(free_port)

TAVERN_DRIVE_C=$TAVERN_DRIVE_C OLM_DOOR_DIR=$doordir OLM=$olm OLM_LOG=$work/olm.err \
  socat "TCP-LISTEN:$port,bind=127.0.0.1,reuseaddr,fork,max-children=1" EXEC:"$repo/docs/recipes/olm-tcp 3" 2>"$work/socat.err" &
pids+=($!)
wait_listening "$port"

start_caller socat - "TCP:127.0.0.1:$port"
send_message "Ahoy through socat"
wait_exit "$caller_pid" 0
