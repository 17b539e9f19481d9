"""Ctrl-C during a long call in an interactive Octave session: the call stops at once with
Octave's usual interrupt, and the session goes on (the next call works).

usage: interrupt_test.py [--warm] [--after SECONDS,...] LIBRARY_DIR LIBRARY SLOTS [THREADS]
SLOTS makes the call last far longer than the test waits (several seconds at least); THREADS,
when given, is passed as the fourteenth input. One call is interrupted for each of SECONDS
(default 1,1.33,1.67) that long after it has begun; what is measured is the time from the signal to
the session's next statement, so that work the host does before the kernel starts (creating the
outputs) is not charged to the poll. It must be under half a second. --warm: one call is
interrupted first and its delay not held to the bound, where the system's faulting in of memory
the process never had (which nothing can poll) would otherwise be charged to the poll.
LIBRARY varnholt_propagate:METHOD calls varnholt_propagate with that method, SLOTS steps (the
last one kept) and its progress display on. LIBRARY varnholt_moments factors a dense Sigma of
SLOTS variables (the eigendecomposition is the long part of the call)."""
import os
import re
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from octave_session import OctaveSession  # noqa: E402

args = sys.argv[1:]
afters = [1.0, 1.33, 1.67]
warm = "--warm" in args
if warm:
    args.remove("--warm")
if "--after" in args:
    at = args.index("--after")
    afters = [float(x) for x in args[at + 1].split(",")]
    del args[at:at + 2]
mex_dir, library, slots = args[0], args[1], int(args[2])
threads = f", {int(args[3])}" if len(args) > 3 else ""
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
# The README promises a fraction of a second; measured here 0.01-0.23 s. A poll slowed to once
# a second must fail, a loaded machine must not: each attempt interrupts one call per delay of
# --after, at phases a third of a second apart, so that such a poll takes 2/3 s or more in one of
# them whatever its phase. One retry when only a delay is over; each phase is held to the
# shorter of its two delays.
BOUND = 0.5


def interrupt(session, marker, after):
    """Starts the long call, sends SIGINT `after` s after it has begun: the time from the signal
    to the session's next statement (None when that never came), and what the session printed."""
    outputs = "o1" if library == "varnholt_moments" else "[o1, o2, o3, o4]"
    session.send(f"disp('{marker}'); fflush(stdout); {outputs} = {long_call}; disp('finished')")
    seen = session.wait_for(marker)  # the call has begun
    time.sleep(after)
    signalled = time.time()
    session.process.send_signal(signal.SIGINT)
    session.send(f"printf('stopped {marker} at %.3f\\n', time()); fflush(stdout);")
    seen += session.wait_for(f"stopped {marker} at", timeout=30)
    stopped = re.search(rf"stopped {marker} at ([0-9.]+)", seen)
    return (float(stopped.group(1)) - signalled if stopped else None), seen


def attempt():
    """One session, one interrupted call per delay: (the delays, whether the rest held, the
    session's output)."""
    session = OctaveSession()
    send = session.send
    send(f"addpath('{mex_dir}'); N5 = 16; N4 = 16; s = 0.3;")
    send("a = {rand(N4,N5), rand(N4,N5^2), rand(N4,N5^3), rand(N4,N5^4), s*rand(N5,N5), "
         "s*rand(N5,N5^2), s*rand(N5,N5^3), s*rand(N5,N5^4)};")
    if library == "varnholt_moments":
        send(f"B = rand({slots}); Sigma = B * B' / {slots};")
    latencies, out = [], ""
    try:
        if warm:
            out += interrupt(session, "warming", afters[0])[1]
        for n, after in enumerate(afters):
            latency, seen = interrupt(session, f"calling{n}", after)
            latencies.append(latency)
            out += seen
        send(f"x = {next_call}; printf('next call %d %d %d\\n', size(x)); exit(0)")
        rest, _ = session.process.communicate(timeout=30)
        out += rest
    except (subprocess.TimeoutExpired, BrokenPipeError, OSError):
        session.process.kill()
        session.process.communicate()
        return latencies, False, out + "\nthe session did not come back after the interrupt"
    rest = "finished" not in out and "next call 16 1 16" in out
    return latencies, rest, out


def shortest(runs):
    """Per delay of --after, the shortest latency of the attempts (None where none came)."""
    return [min((run[i] for run in runs if i < len(run) and run[i] is not None), default=None)
            for i in range(len(afters))]


def within(latencies):
    return all(x is not None and x < BOUND for x in latencies)


runs = []
for tries in (1, 2):
    latencies, rest, out = attempt()
    runs.append(latencies)
    print("stopped " + ", ".join("never" if x is None else f"{x:.3f} s" for x in latencies)
          + f" after the signals (bound {BOUND} s)")
    print(out)
    if not rest or within(shortest(runs)):
        break
ok = rest and within(shortest(runs))
print("1 passed, 0 failed" if ok else "0 passed, 1 failed")
sys.exit(0 if ok else 1)
