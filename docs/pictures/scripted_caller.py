"""A scripted caller on a socket, shared by the picture scripts: it reads
what the far end sends until a text shows, and types keys one at a time."""
import socket
import sys
import time


class ScriptedCaller:
    # Set by each script: its name and what the far end is, for the one-line
    # reports that end a run.
    program = "take-pictures"
    far_end = "door"

    def __init__(self, sock):
        self.sock = sock
        self.received = b""

    def shown(self):
        """What the caller's terminal has been given so far."""
        return self.received

    def expect(self, text, seconds=10, after=b""):
        """Reads until text is there (after the last `after`, if given)."""
        self.sock.settimeout(0.1)
        end = time.time() + seconds
        while True:
            screen = self.shown()
            start = screen.rfind(after) if after else 0
            if start >= 0 and text in screen[start:]:
                return
            if time.time() > end:
                sys.exit("%s: the caller never saw %r" % (self.program, text))
            try:
                data = self.sock.recv(65536)
            except socket.timeout:
                continue
            if not data:
                sys.exit("%s: the %s hung up before %r" % (self.program, self.far_end, text))
            self.received += data

    def type(self, text):
        for ch in text:
            self.sock.sendall(ch.encode("cp437"))
            self.expect(b"", 0)
            time.sleep(0.01)
