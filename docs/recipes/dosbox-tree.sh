#!/usr/bin/env bash
# Sharing the BBS tree of a DOS BBS that runs under DOSBox on the same
# machine. DOSBox mounts a host folder as drive C: (dosbox.conf,
# [autoexec]: mount c /srv/dosbox/c); olm is told the same:
#   TAVERN_DRIVE_C=/srv/dosbox/c  TAVERN='C:\TAVERN'
# and then reads the very paths the DOS BBS wrote into its records
# (C:\TAVERN\SYSTEM ...). Names are found whatever their case: the DOS BBS
# writes upper case, files a sysop adds from Linux may be lower case.
# Here the demo tree plays the DOSBox drive, with the door's folder and
# two of its display files renamed to lower case as a Linux sysop might
# have made them.
. "$(dirname "$0")/lib.sh"
need socat
demo_tree
mv "$work/demo/DOORS" "$work/demo/doors"
mv "$work/demo/doors/OLM" "$work/demo/doors/olm"
doordir=$work/demo/doors/olm
mv "$doordir/OLMTOP.PCB" "$doordir/olmtop.pcb"
mv "$doordir/WHO.LST" "$doordir/who.lst"
port=$(free_port)

cd "$doordir"
TAVERN_COM1="nullmodem port:$port" "$olm" 3 2>"$work/olm.err" &
door=$!; pids+=($door)
wait_listening "$port"
start_caller socat - "TCP:127.0.0.1:$port"
expect "ONLINE MESSAGE"        # olmtop.pcb
expect "RITA HAYES"            # node 2, read through C:\TAVERN\SYSTEM
expect "Telnet Line"           # who.lst
send_message "Ahoy, DOS side"
wait_exit "$door" 0
# The message file is where the DOS BBS looks, under the name it expects.
[ -f "$work/demo/TAVERN/SYSTEM/SXPAGE.1" ] || fail "SXPAGE.1 is not in TAVERN/SYSTEM"
