"""Ctrl-C during a long call in an interactive Octave session: the call stops at once with
Octave's usual interrupt, and the session goes on (the next call works).

usage: interrupt_test.py LIBRARY_DIR LIBRARY SLOTS [THREADS]
SLOTS makes the call last far longer than the test waits (several seconds at least); THREADS,
when given, is passed as the fourteenth input. The interrupt comes 0.3 s after the call
has begun; what is measured is the time from the signal to the session's next statement, so that
work the host does before the kernel starts (creating the outputs) is not charged to the poll. LIBRARY varnholt_propagate:METHOD calls varnholt_propagate with that method, SLOTS
steps (the last one kept) and its progress display on. LIBRARY varnholt_moments factors a dense
Sigma of SLOTS variables (the eigendecomposition is the long part of the call)."""
import os
import re
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from octave_session import OctaveSession  # noqa: E402

mex_dir, library, slots = sys.argv[1], sys.argv[2], int(sys.argv[3])
threads = f", {int(sys.argv[4])}" if len(sys.argv) > 4 else ""
if library.startswith("varnholt_propagate:"):
    method = library.split(":")[1]
    threads = threads and f", 'Threads'{threads}"
    long_call = (f"varnholt_propagate(a(1:4), a(5:8), {slots}, 'Method', '{method}', "
                 f"'Progress', true, 'CheckSymmetry', false{threads})")
    next_call = "varnholt_propagate(a(1:2), a(5:6), 1, 'CheckSymmetry', false)"
elif library == "varnholt_moments":
    long_call = f"varnholt_moments({{rand(1, 1, {slots})}}, Sigma)"
    next_call = "varnholt_taylor({ones(16, 1, 2)}, ones(2, 16))"
else:
    long_call = f"{library}(a{{:}}, {slots}, 0, 4, N4, N5{threads})"
    next_call = f"{library}(a{{:}}, 1, 0, 2, N4, N5)"
session = OctaveSession()
octave, send = session.process, session.send
send(f"addpath('{mex_dir}'); N5 = 16; N4 = 16; s = 0.3;")
send("a = {rand(N4,N5), rand(N4,N5^2), rand(N4,N5^3), rand(N4,N5^4), s*rand(N5,N5), "
     "s*rand(N5,N5^2), s*rand(N5,N5^3), s*rand(N5,N5^4)};")
if library == "varnholt_moments":
    send(f"B = rand({slots}); Sigma = B * B' / {slots};")
outputs = "o1" if library == "varnholt_moments" else "[o1, o2, o3, o4]"
send(f"disp('calling'); fflush(stdout); tic; {outputs} = {long_call}; disp('finished')")
before = session.wait_for("calling")  # the call has begun
time.sleep(0.3)
signalled = time.time()
octave.send_signal(signal.SIGINT)
send("printf('stopped at %.3f\\n', time()); "
     f"x = {next_call}; printf('next call %d %d %d\\n', size(x)); exit(0)")
try:
    out, _ = octave.communicate(timeout=30)
    out = before + out
except subprocess.TimeoutExpired:
    octave.kill()
    print("FAIL: the session did not come back within 30 s of the interrupt")
    sys.exit(1)

# The call would run for several seconds at least; interrupted 0.3 s in, it must stop within a
# few seconds of the signal (generous: the machine may be loaded).
stopped = re.search(r"stopped at ([0-9.]+)", out)
latency = float(stopped.group(1)) - signalled if stopped else None
ok = ("finished" not in out and latency is not None and latency < 5
      and "next call 16 1 16" in out)
if latency is not None:
    print(f"stopped {latency:.2f} s after the signal")
print(out)
print("1 passed, 0 failed" if ok else "0 passed, 1 failed")
sys.exit(0 if ok else 1)
