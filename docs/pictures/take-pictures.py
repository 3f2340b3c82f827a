#!/usr/bin/env python3
"""Takes the two pictures of the README from a real run of the door.

    take-pictures.py OLM DEMO OUT

OLM is the built door, DEMO a demo BBS tree (demo/build-demo.sh), OUT the
folder for sysop.ans and caller.ans. The door runs node 3 of the demo with
a scripted caller on a socket as COM1: the caller answers the node question
and types a message. sysop.ans is the sysop's local screen at the node
question (the door's screen dump, turned into code page 437 and ANSI
colours); caller.ans is every byte the caller received up to the middle of
the message, as it was sent.
"""
import os
import signal
import socket
import subprocess
import sys
import time

from scripted_caller import ScriptedCaller

PC_TO_ANSI = [0, 4, 2, 6, 1, 5, 3, 7]
# The PC glyphs of the control codes, as the screen dump shows them.
LOW_GLYPHS = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
# Codes an ANSI renderer acts on instead of drawing: drawn as a space.
ACTIVE = {0x0A, 0x0D, 0x1A, 0x1B}


def cp437_table():
    table = {}
    for b in range(256):
        if b < 0x20:
            glyph = LOW_GLYPHS[b]
        elif b == 0x7F:
            glyph = "⌂"
        else:
            glyph = bytes([b]).decode("cp437")
        table.setdefault(glyph, b)
    table[" "] = 0x20
    return table


def dump_to_ans(dump):
    """The screen dump as an .ANS file: each row's 80 cells, colours as SGR."""
    lines = dump.split("\n")
    rows = int(lines[0].split()[4])
    text, attrs = lines[1:1 + rows], lines[1 + rows:1 + 2 * rows]
    table = cp437_table()
    out = bytearray()
    last = None
    for r in range(rows):
        for c in range(80):
            a = int(attrs[r][2 * c:2 * c + 2], 16)
            if a != last:
                sgr = "0"
                if a & 0x08:
                    sgr += ";1"
                if a & 0x80:
                    sgr += ";5"
                sgr += ";3%d;4%d" % (PC_TO_ANSI[a & 7], PC_TO_ANSI[(a >> 4) & 7])
                out += ("\x1b[" + sgr + "m").encode()
                last = a
            b = table.get(text[r][c], ord("?"))
            out.append(0x20 if b in ACTIVE else b)
    out += b"\x1b[0m"
    return bytes(out)


class Door(ScriptedCaller):
    def __init__(self, olm, demo, dump):
        mine, theirs = socket.socketpair()
        super().__init__(mine)
        self.dump = dump
        env = dict(os.environ,
                   TAVERN_DRIVE_C=demo, TAVERN="C:\\TAVERN",
                   TAVERN_COM1="nullmodem socket:3 telnet:0",
                   TAVERN_CONSOLE="none", TAVERN_SCREEN_DUMP=dump,
                   TAVERN_CLOCK="1996-03-05 21:14:00")
        self.proc = subprocess.Popen(
            [olm, "3"], cwd=os.path.join(demo, "DOORS", "OLM"), env=env,
            stderr=subprocess.DEVNULL, pass_fds=(3,),
            preexec_fn=lambda: os.dup2(theirs.fileno(), 3))
        theirs.close()

    def screen(self, wanted, seconds=10):
        """The local screen, once it shows `wanted`."""
        end = time.time() + seconds
        while time.time() < end:
            self.proc.send_signal(signal.SIGUSR1)
            time.sleep(0.1)
            with open(self.dump, encoding="utf-8") as f:
                dump = f.read()
            if wanted in dump:
                return dump
        sys.exit("take-pictures: the local screen never showed %r" % wanted)


def main():
    olm, demo, out = sys.argv[1:4]
    door = Door(olm, demo, os.path.join(out, ".dump"))
    door.expect(b"Which node gets your message?")
    door.type("1")
    dump = door.screen("Enter quits) 1")
    with open(os.path.join(out, "sysop.ans"), "wb") as f:
        f.write(dump_to_ans(dump))

    door.type("\r")
    door.expect(b"Ctrl-X")
    door.type("Ahoy Ann! The ferry to the island leaves at ten.\r"
              "Meet me on the quay by the lighthouse?")
    door.expect(b"lighthouse?")
    with open(os.path.join(out, "caller.ans"), "wb") as f:
        f.write(door.received)

    door.type("\x18")
    door.expect(b"on its way")
    code = door.proc.wait(10)
    os.remove(os.path.join(out, ".dump"))
    if code != 0:
        sys.exit("take-pictures: the door ended with exit code %d" % code)


main()
