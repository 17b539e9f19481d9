"""Ctrl-C during varnholt_shard in an interactive Octave session: the call stops within a few
seconds, the session goes on, nothing keeps computing for it, and the next call works.

usage: interrupt_shard.py local|local-alone|cluster|ended LIBRARY_DIR FIXTURE_DIR
With the fixture in place of varnholt_propagate, block 2 of 3 waits a minute. local: three
worker processes, SIGINT to the session's process group, as a terminal sends it; local-alone:
the same with SIGINT to the Octave process alone; afterwards the session has no child process
and no temporary folder left. cluster (run by with_cluster.sh): the servers of
VARNHOLT_SHARD_HOSTS, SIGINT to the Octave process alone; afterwards the network is closed and
a new one works. ended: the session is ended by SIGKILL, SIGTERM and SIGHUP in turn; its workers
and folders must go with it."""
import os
import re
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from octave_session import OctaveSession  # noqa: E402

mode, library_dir, fixture_dir = sys.argv[1], sys.argv[2], sys.argv[3]


def alive(pid):
    """True while pid runs (a zombie has ended)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


def ended_by(sig):
    """The caller ended by sig while block 2 computes: within 2 s no worker (nor the watcher)
    is left running and no temporary folder of the call is left. Returns what failed."""
    session = OctaveSession(own_group=True)
    octave, send = session.process, session.send
    send(f"addpath('{library_dir}'); addpath('{fixture_dir}'); pkg load parallel;")
    send("F = {(1:29)', zeros(29, 1)}; G = {1, 0}; slow = F; slow{1}(15) = -3;")
    send("disp('calling'); fflush(stdout); "
         "D = varnholt_shard(slow, G, 1, 'Workers', 3, 'Method', 'current'); disp('finished')")
    session.wait_for("calling")
    tmp = os.environ.get("TMPDIR", "/tmp")
    folders = lambda: [f for f in os.listdir("/dev/shm") + os.listdir(tmp)
                       if f.startswith(f"varnholt-shard-{octave.pid}-")]
    child_pids = lambda: subprocess.run(["ps", "-o", "pid=", "--ppid", str(octave.pid)],
                                        capture_output=True, text=True).stdout.split()
    # Two seconds into the call, and until the workers, the watcher and the folder are all seen:
    # on a loaded machine starting them can take longer (block 2 waits a minute).
    time.sleep(2)
    deadline = time.time() + 20
    while time.time() < deadline and (len(child_pids()) < 4 or not folders()):
        time.sleep(0.1)
    children = child_pids()
    made = folders()
    octave.send_signal(sig)
    octave.wait(timeout=30)
    deadline = time.time() + 2
    while time.time() < deadline and (any(alive(int(p)) for p in children) or folders()):
        time.sleep(0.05)
    left = [p for p in children if alive(int(p))]
    for p in left:
        os.kill(int(p), signal.SIGKILL)
    problems = []
    if len(children) < 4:  # three workers and the watcher
        problems.append(f"{signal.Signals(sig).name}: only {len(children)} child processes seen")
    if not made:
        problems.append(f"{signal.Signals(sig).name}: no temporary folder seen during the call")
    if left:
        problems.append(f"{signal.Signals(sig).name}: processes {left} still running after 2 s")
    if folders():
        problems.append(f"{signal.Signals(sig).name}: folders {folders()} left after 2 s")
    return problems


if mode == "ended":
    problems = [p for sig in (signal.SIGKILL, signal.SIGTERM, signal.SIGHUP) for p in ended_by(sig)]
    print("\n".join(problems))
    print("0 passed, 1 failed" if problems else "1 passed, 0 failed")
    sys.exit(1 if problems else 0)

session = OctaveSession(own_group=True)
octave, send = session.process, session.send
send(f"addpath('{library_dir}'); addpath('{fixture_dir}'); pkg load parallel;")
send("F = {(1:29)', zeros(29, 1)}; G = {1, 0}; slow = F; slow{1}(15) = -3;")
if mode == "cluster":
    hosts = ", ".join(f"'{h}'" for h in os.environ["VARNHOLT_SHARD_HOSTS"].split())
    connect = (f"conns = pconnect({{{hosts}}}, struct('use_tls', false)); "
               f"reval('addpath(''{fixture_dir}'');', conns);")
    send(connect)
    where = "'Cluster', conns"
else:
    connect = ""
    where = "'Workers', 3"
send(f"disp('calling'); fflush(stdout); tic; "
     f"D = varnholt_shard(slow, G, 1, {where}, 'Method', 'current'); disp('finished')")
before = session.wait_for("calling")  # the call has begun
time.sleep(2)
if mode == "local":
    os.killpg(octave.pid, signal.SIGINT)
else:
    octave.send_signal(signal.SIGINT)
after = ("try, network_get_info(conns); disp('network open'), catch, disp('network closed'), end;"
         if mode == "cluster" else
         "[~, c] = system(sprintf('ps -o args= --ppid %d', getpid())); "
         "printf('children: %d octave\\n', numel(strfind(c, 'octave'))); "
         "printf('folders: %d\\n', numel(dir(sprintf('/dev/shm/varnholt-shard-%d-*', getpid()))));")
send(f"printf('interrupted after %.1f s\\n', toc); {after} {connect} "
     f"D = varnholt_shard(F, G, 1, {where}); printf('next call %d %d\\n', size(D)); exit(0)")
try:
    out, _ = octave.communicate(timeout=60)
    out = before + out
except subprocess.TimeoutExpired:
    os.killpg(octave.pid, signal.SIGKILL)
    print("FAIL: the session did not come back within 60 s of the interrupt")
    sys.exit(1)

stopped = re.search(r"interrupted after ([0-9.]+) s", out)
cleaned = ("network closed" in out if mode == "cluster" else
           "children: 0 octave" in out and "folders: 0" in out)
ok = ("finished" not in out and stopped is not None and float(stopped.group(1)) < 10
      and cleaned and "next call 29 2" in out)
print(out)
print("1 passed, 0 failed" if ok else "0 passed, 1 failed")
sys.exit(0 if ok else 1)
