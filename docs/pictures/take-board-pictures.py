#!/usr/bin/env python3
"""Takes the README's pictures of the live board from a real run.

    take-board-pictures.py OLM-BOARD OLM DEMO OUT

OLM-BOARD and OLM are the built programs, DEMO a demo BBS tree
(demo/build-demo.sh), OUT the folder for board-typing.ans and
board-receiving.ans. Two callers with a BBS terminal (code page 437) call
the board: RITA HAYES waits at the menu while ANN LEE runs the door and
types her a message. board-typing.ans is every byte Ann received up to the
end of her message, just before Ctrl-X sends it; board-receiving.ans every
byte Rita received, up to the message that popped up at her menu. The
telnet commands are taken out; the rest is as the board and the door sent
it.
"""
import os
import socket
import subprocess
import sys
import time

from scripted_caller import ScriptedCaller

# IAC WILL TTYPE, then the answer to the question before it is asked.
ANSI_TERMINAL = b"\xff\xfb\x18\xff\xfa\x18\x00ANSI\xff\xf0"
IAC, SB, SE = 0xFF, 0xFA, 0xF0


def without_telnet(data):
    """The data bytes of a telnet stream (commands and CR NUL's NUL out)."""
    out = bytearray()
    i = 0
    while i < len(data):
        b = data[i]
        if b != IAC:
            if not (b == 0 and out[-1:] == b"\r"):
                out.append(b)
            i += 1
        elif i + 1 < len(data) and data[i + 1] == IAC:
            out.append(IAC)
            i += 2
        elif i + 1 < len(data) and data[i + 1] == SB:
            end = data.find(bytes([IAC, SE]), i)
            i = len(data) if end < 0 else end + 2
        elif i + 1 < len(data) and 0xFB <= data[i + 1] <= 0xFE:
            i += 3
        else:
            i += 2
    return bytes(out)


class Caller(ScriptedCaller):
    program = "take-board-pictures"
    far_end = "board"

    def __init__(self, port):
        super().__init__(socket.create_connection(("127.0.0.1", port), 10))
        self.sock.sendall(ANSI_TERMINAL)

    def shown(self):
        return without_telnet(self.received)

    def screen(self):
        # The bell rings; it leaves nothing on the screen.
        return without_telnet(self.received).replace(b"\a", b"")


def main():
    board_program, olm, demo, out = sys.argv[1:5]
    port = 23000 + os.getpid() % 1000
    env = dict(os.environ, TAVERN_DRIVE_C=demo, TAVERN="C:\\TAVERN",
               TAVERN_CLOCK="1996-03-05 21:14:00")
    board = subprocess.Popen(
        [board_program, "port:%d" % port, "door:" + olm],
        cwd=os.path.join(demo, "DOORS", "OLM"), env=env,
        stderr=subprocess.PIPE)
    board.stderr.readline()  # "olm-board: callers on ..." once it listens
    try:
        rita = Caller(port)
        rita.expect(b"Your name: ")
        rita.type("RITA HAYES\r")
        rita.expect(b"Your choice")
        ann = Caller(port)
        ann.expect(b"Your name: ")
        ann.type("ANN LEE\r")
        ann.expect(b"Your choice")
        ann.type("m")
        ann.expect(b"Which node gets your message?")
        ann.type("5\r")
        ann.expect(b"Ctrl-X")
        ann.type("Ahoy Rita! The ferry to the island leaves at ten.\r"
                 "Meet me on the quay by the lighthouse?")
        ann.expect(b"lighthouse?")
        with open(os.path.join(out, "board-typing.ans"), "wb") as f:
            f.write(ann.screen())
        ann.type("\x18")
        rita.expect(b"lighthouse?")
        rita.expect(b"Your choice (M, W, G): ", after=b"lighthouse?")
        with open(os.path.join(out, "board-receiving.ans"), "wb") as f:
            f.write(rita.screen())
    finally:
        board.terminate()
        board.wait(20)


main()
