"""Ctrl-C during a long call in an interactive Octave session: the call stops at once with
Octave's usual interrupt, and the session goes on (the next call works).

usage: interrupt_test.py [--after SECONDS] LIBRARY_DIR LIBRARY SLOTS [THREADS]
SLOTS makes the call last far longer than the test waits (several seconds at least); THREADS,
when given, is passed as the fourteenth input. The interrupt comes SECONDS (default 1) after the
call has begun; what is measured is the time from the signal to the session's next statement, so that
work the host does before the kernel starts (creating the outputs) is not charged to the poll.
It must be under half a second. LIBRARY varnholt_propagate:METHOD calls varnholt_propagate with
that method, SLOTS steps (the last one kept) and its progress display on."""
import os
import re
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from octave_session import OctaveSession  # noqa: E402

args = sys.argv[1:]
after = 1.0
if "--after" in args:
    at = args.index("--after")
    after = float(args[at + 1])
    del args[at:at + 2]
mex_dir, library, slots = args[0], args[1], int(args[2])
threads = f", {int(args[3])}" if len(args) > 3 else ""
if library.startswith("varnholt_propagate:"):
    method = library.split(":")[1]
    threads = threads and f", 'Threads'{threads}"
    long_call = (f"varnholt_propagate(a(1:4), a(5:8), {slots}, 'Method', '{method}', "
                 f"'Progress', true{threads})")
    next_call = "varnholt_propagate(a(1:2), a(5:6), 1)"
else:
    long_call = f"{library}(a{{:}}, {slots}, 0, 4, N4, N5{threads})"
    next_call = f"{library}(a{{:}}, 1, 0, 2, N4, N5)"
# The README promises a fraction of a second; measured here 0.01-0.23 s. A poll slowed to once
# a second must fail, a loaded machine must not: one retry when only the delay is over.
BOUND = 0.5


def attempt():
    """One interrupted call: (latency or None, whether the rest held, the session's output)."""
    session = OctaveSession()
    octave, send = session.process, session.send
    send(f"addpath('{mex_dir}'); N5 = 16; N4 = 16; s = 0.3;")
    send("a = {rand(N4,N5), rand(N4,N5^2), rand(N4,N5^3), rand(N4,N5^4), s*rand(N5,N5), "
         "s*rand(N5,N5^2), s*rand(N5,N5^3), s*rand(N5,N5^4)};")
    send(f"disp('calling'); fflush(stdout); tic; [o1, o2, o3, o4] = {long_call}; "
         "disp('finished')")
    before = session.wait_for("calling")  # the call has begun
    time.sleep(after)
    signalled = time.time()
    octave.send_signal(signal.SIGINT)
    send("printf('stopped at %.3f\\n', time()); "
         f"x = {next_call}; printf('next call %d %d %d\\n', size(x)); exit(0)")
    try:
        out, _ = octave.communicate(timeout=30)
        out = before + out
    except subprocess.TimeoutExpired:
        octave.kill()
        octave.communicate()
        return None, False, "the session did not come back within 30 s of the interrupt"
    stopped = re.search(r"stopped at ([0-9.]+)", out)
    latency = float(stopped.group(1)) - signalled if stopped else None
    rest = "finished" not in out and "next call 16 1 16" in out
    return latency, rest, out


for tries in (1, 2):
    latency, rest, out = attempt()
    if latency is not None:
        print(f"stopped {latency:.3f} s after the signal (bound {BOUND} s)")
    print(out)
    if not rest or latency is None or latency < BOUND:
        break
ok = rest and latency is not None and latency < BOUND
print("1 passed, 0 failed" if ok else "0 passed, 1 failed")
sys.exit(0 if ok else 1)
