"""An interactive octave-cli session driven through its standard input, for the Ctrl-C tests."""
import subprocess
import threading


class OctaveSession:
    def __init__(self, own_group=False):
        # own_group: the session leads a process group of its own, as a terminal's foreground
        # job does, so that a signal can go to it and every process it starts.
        self.process = subprocess.Popen(
            ["octave-cli", "--no-gui", "--quiet", "--interactive", "--no-line-editing", "--norc"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
            start_new_session=own_group)

    def send(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def wait_for(self, text, timeout=60):
        """Reads output until a line holds text and returns what it read; a session that does
        not get there within timeout seconds is killed."""
        watchdog = threading.Timer(timeout, self.process.kill)
        watchdog.start()
        seen = ""
        while text not in seen:
            line = self.process.stdout.readline()
            if not line:
                break
            seen += line
        watchdog.cancel()
        return seen
