"""varnholt_shard with no thread count named, under an affinity mask of two processors: its
local workers together run at most two threads, whatever the number of workers asked for.

usage: threads_within_mask.py OCTAVE_CLI LIBRARY_DIR   (runs the session under taskset -c 0-1)

The threads are sampled from /proc while the calls run: those of every child process of the
Octave session but the watcher (the first child of a call, which only waits), and any the
session itself runs beyond those it had before the calls."""
import os
import shutil
import subprocess
import sys
import threading
import time

octave, library_dir = sys.argv[1], sys.argv[2]
WORKERS = (1, 2, 4)
SCRIPT = f"""
addpath('{library_dir}'); pkg load parallel;
n = 12; rows = 1024;
F = cell(1, 4); G = cell(1, 4);
for k = 1:4
  c = size(varnholt_tuples(n, k), 1);
  F{{k}} = 0.1 ^ k * ones(rows, c); G{{k}} = 0.01 ^ k * ones(n, c);
end
G{{1}} = eye(n) / 2;
printf('processors %d\\n', nproc()); fflush(stdout); pause(0.5);
for w = [{' '.join(map(str, WORKERS))}]
  printf('call %d\\n', w); fflush(stdout);
  D = cell(1, 4); [D{{:}}] = varnholt_shard(F, G, 100, 'Workers', w, 'Layout', 'packed');
  printf('done %d\\n', w); fflush(stdout);
end
"""


def threads(pid):
    try:
        return len(os.listdir(f"/proc/{pid}/task"))
    except FileNotFoundError:
        return 0


def children(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(p) for p in f.read().split()]
    except FileNotFoundError:
        return []


def start_time(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return int(f.read().rsplit(")", 1)[1].split()[19])
    except FileNotFoundError:
        return 0


def main():
    if shutil.which("taskset") is None or not os.path.exists(
            f"/proc/{os.getpid()}/task/{os.getpid()}/children"):
        print("skipped: needs taskset and Linux's /proc/PID/task/PID/children")
        sys.exit(77)
    session = subprocess.Popen(["taskset", "-c", "0-1", octave, "--no-gui", "--quiet", "--norc", "--eval", SCRIPT],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    phase, lines = [None], []

    def read():
        for line in session.stdout:
            lines.append(line.rstrip())
            if line.startswith(("call ", "done ")):
                phase[0] = line.strip()
            elif line.startswith("processors"):
                phase[0] = "ready"  # the session's own threads are counted during its pause

    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    base, most, watchers = None, {}, {}
    while session.poll() is None:
        now = phase[0]
        if now == "ready":
            base = threads(session.pid)
        elif now is not None and now.startswith("call"):
            kids = children(session.pid)
            if kids and now not in watchers:
                watchers[now] = min(kids, key=lambda p: (start_time(p), p))
            count = max(0, threads(session.pid) - base) + sum(
                threads(p) for p in kids if p != watchers.get(now))
            most[now] = max(most.get(now, 0), count)
        time.sleep(0.0005)
    reader.join(timeout=5)
    if session.returncode != 0:
        print("\n".join(lines))
        sys.exit(1)
    processors = int(next(line.split()[1] for line in lines if line.startswith("processors")))
    problems = [f"processors() sees {processors}"] if processors > 2 else []
    for w in WORKERS:
        seen = most.get(f"call {w}", 0)
        print(f"Workers {w}: at most {seen} threads at once")
        # Two at most; and two seen, so the count is known to see the workers' threads.
        if seen != 2:
            problems.append(f"Workers {w}: {seen} threads at once, not 2")
    if problems:
        print("\n".join(problems))
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
