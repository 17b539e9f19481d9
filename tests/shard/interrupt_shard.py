"""Ctrl-C during varnholt_shard in an interactive Octave session: the call stops within a few
seconds, the session goes on, nothing keeps computing for it, and the next call works.

usage: interrupt_shard.py local|local-alone|cluster LIBRARY_DIR FIXTURE_DIR
With the fixture in place of varnholt_propagate, block 2 of 3 waits a minute. local: three
worker processes, SIGINT to the session's process group, as a terminal sends it; local-alone:
the same with SIGINT to the Octave process alone; afterwards the session has no child process
and no temporary folder left. cluster (run by with_cluster.sh): the servers of
VARNHOLT_SHARD_HOSTS, SIGINT to the Octave process alone; afterwards the network is closed and
a new one works."""
import os
import re
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from octave_session import OctaveSession  # noqa: E402

mode, library_dir, fixture_dir = sys.argv[1], sys.argv[2], sys.argv[3]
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
