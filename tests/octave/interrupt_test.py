"""Ctrl-C during a long call in an interactive Octave session: the call stops at once with
Octave's usual interrupt, and the session goes on (the next call works).

usage: interrupt_test.py LIBRARY_DIR LIBRARY SLOTS [THREADS]
SLOTS makes the call last far longer than the test waits (ten seconds or more); THREADS, when
given, is passed as the fourteenth input."""
import re
import signal
import subprocess
import sys
import time

mex_dir, library, slots = sys.argv[1], sys.argv[2], int(sys.argv[3])
threads = f", {int(sys.argv[4])}" if len(sys.argv) > 4 else ""
octave = subprocess.Popen(
    ["octave-cli", "--no-gui", "--quiet", "--interactive", "--no-line-editing", "--norc"],
    stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


def send(line):
    octave.stdin.write(line + "\n")
    octave.stdin.flush()


send(f"addpath('{mex_dir}'); N5 = 16; N4 = 16; s = 0.3;")
send("a = {rand(N4,N5), rand(N4,N5^2), rand(N4,N5^3), rand(N4,N5^4), s*rand(N5,N5), "
     "s*rand(N5,N5^2), s*rand(N5,N5^3), s*rand(N5,N5^4)};")
send(f"tic; o = {library}(a{{:}}, {slots}, 0, 4, N4, N5{threads}); disp('finished')")
time.sleep(3)
octave.send_signal(signal.SIGINT)
send("printf('interrupted after %.1f s\\n', toc); "
     f"x = {library}(a{{:}}, 1, 0, 2, N4, N5); printf('next call %d %d %d\\n', size(x)); exit(0)")
try:
    out, _ = octave.communicate(timeout=30)
except subprocess.TimeoutExpired:
    octave.kill()
    print("FAIL: the session did not come back within 30 s of the interrupt")
    sys.exit(1)

# The call would run for ten seconds or more; interrupted 3 s in, it must stop well before 10 s.
stopped = re.search(r"interrupted after ([0-9.]+) s", out)
ok = ("finished" not in out and stopped is not None and float(stopped.group(1)) < 10
      and "next call 16 1 16" in out)
print(out)
print("1 passed, 0 failed" if ok else "0 passed, 1 failed")
sys.exit(0 if ok else 1)
