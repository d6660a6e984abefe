"""A call_peer process for the tests: its printed lines as they come, its
standard input for commands, its standard error kept in a file."""
import queue
import subprocess
import tempfile
import threading
import time


class CallPeerProcess:
    def __init__(self, program, name, *args, wait=40):
        self.name = name
        self.wait = wait
        self.lines = []
        self._queue = queue.Queue()
        self.log = tempfile.NamedTemporaryFile(prefix=f"call_peer_{name}_", suffix=".log", delete=False)
        self.proc = subprocess.Popen([program, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.log,
                                     text=True, bufsize=1)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self._queue.put(line.rstrip("\n"))

    def next_line(self, prefix, after=0, on_line=None):
        """The first line from index `after` on that starts with the prefix, reading on
        until it comes; none after `wait` seconds. Each new line goes to on_line first."""
        deadline = time.monotonic() + self.wait
        while True:
            found = [line for line in self.lines[after:] if line.startswith(prefix)]
            if found:
                return found[0]
            try:
                line = self._queue.get(timeout=max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                return None
            self.lines.append(line)
            print(f"{self.name}: {line}", flush=True)
            if on_line:
                on_line(line)

    def send(self, command):
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()

    def quit(self):
        """Asks the peer to quit (killed after 15 s); its exit code."""
        if self.proc.poll() is None:
            try:
                self.send("quit")
                self.proc.wait(timeout=15)
            except (BrokenPipeError, subprocess.TimeoutExpired):
                self.proc.kill()
                self.proc.wait()
        return self.proc.returncode
