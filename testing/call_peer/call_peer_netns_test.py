#!/usr/bin/env python3
"""Two call peers against the devserver, gateway and TURN server of the calls'
namespace: bob calls alice, who answers by herself; both connect; alice hangs
up. The devserver records the room's ExitRoom of both, and bob's side plays
the end tone and releases the call audio only after it. Then alice hosts a
room of her own and gets its link.

  call_peer_netns_test.py PATH_OF_CALL_PEER   (inside the namespace, with the fixtures' environment)
"""
import json
import os
import ssl
import sys
import time
import urllib.request
import uuid

from call_peer_process import CallPeerProcess

PEER = sys.argv[1]
SCOPE = "call-peer-" + uuid.uuid4().hex
WAIT = 40


class Peer(CallPeerProcess):
    """One call_peer signed in as the user; a line that does not come fails the test."""

    def __init__(self, user, *args):
        super().__init__(PEER, user, "--as", user, "--scope", SCOPE, *args, wait=WAIT)

    def expect(self, prefix):
        """The first line so far starting with the prefix, reading on until it comes; fails after WAIT s."""
        def refuse_errors(line):
            if line.startswith("error "):
                self.fail(line)
        found = self.next_line(prefix, on_line=refuse_errors)
        if found is None:
            self.fail(f"no line '{prefix}...'")
        return found

    def order(self, *lines):
        """Fails unless the lines all came, in this order."""
        at = [self.lines.index(self.expect(line)) for line in lines]
        if at != sorted(at):
            self.fail(f"lines out of order: {lines}")

    def fail(self, why):
        self.log.flush()
        with open(self.log.name, encoding="utf-8", errors="replace") as log:
            tail = log.read()[-6000:]
        raise AssertionError(f"{self.name}: {why}; lines so far: {self.lines}\n--- its standard error (end) ---\n{tail}")


def control_calls():
    with open(os.environ["PELORIN_DEVSERVER_PORT_FILE"]) as f:
        port = f.read().strip()
    context = ssl.create_default_context(cafile=os.environ["PELORIN_CA_FILE"])
    url = f"https://localhost:{port}/__control/calls?scope={SCOPE}"
    return json.load(urllib.request.urlopen(url, context=context))


def room_operations(room):
    """The operations recorded for the room, in order."""
    return [c["operation"] for c in control_calls() if f"<roomId>{room}</roomId>" in c.get("body", "")]


def main():
    alice = Peer("alice", "--auto-answer")
    bob = None
    try:
        alice.expect("ready alice")
        bob = Peer("bob", "call", "alice")
        bob.expect("ready bob")
        room = bob.expect("calling ").split()[1]
        assert bob.lines[-1] == f"calling {room} alice video", bob.lines
        assert alice.expect("incoming ").split()[1] == room
        alice.expect(f"joined {room}")
        bob.expect(f"joined {room}")
        alice.expect(f"connected {room}")
        bob.expect(f"connected {room}")

        alice.send("hangup")
        alice.expect(f"ended {room} user")
        alice.expect(f"closed {room}")
        # At bob's side the tone plays after the end and the audio goes only after the tone.
        bob.order(f"ended {room} remote", f"end-tone {room} playing end_03", f"end-tone {room} done",
                  f"audio-released {room}")
        bob.expect(f"closed {room}")

        deadline = time.monotonic() + 10
        while room_operations(room).count("ExitRoom") < 2 and time.monotonic() < deadline:
            time.sleep(0.2)
        operations = room_operations(room)
        assert operations.count("AcceptInvite") == 1, operations
        assert operations.count("ExitRoom") == 2, f"both left the room: {operations}"
        assert "CancelInvite" not in operations and "DeclineInvite" not in operations, operations

        # A room of her own: its link, and she waits in it.
        alice.send("host-room")
        hosted = alice.expect("room ").split()
        assert f"/room/{hosted[1]}?invite=inv-" in hosted[2], hosted
        alice.expect(f"joined {hosted[1]}")
    finally:
        codes = [alice.quit()] + ([bob.quit()] if bob else [])
    assert codes == [0] * len(codes), f"exit codes {codes}"
    print("ok")


if __name__ == "__main__":
    main()
