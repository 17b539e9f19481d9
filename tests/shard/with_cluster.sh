#!/usr/bin/env bash
# with_cluster.sh SERVERS COMMAND [ARGS...]
#
# Runs COMMAND beside SERVERS octave-pserver servers, each in network, UTS and PID namespaces
# of its own (its own address on a private bridge, its own host name), and cleans up after it.
# Everything lives in one outer set of namespaces (network, mount, UTS, PID) made here:
#   - the bridge, the veth links and the client's address exist only in the outer network
#     namespace; the machine's own interfaces are never touched;
#   - /etc/hosts (every host name), /etc/passwd and /etc/group (the unprivileged user the servers
#     run as: they refuse root) are private copies bind-mounted in the outer mount namespace;
#   - /tmp is a private tmpfs there (the servers' pid files and error logs land in /tmp), with
#     the folders of the machine's /tmp that the command names bound back into it.
# When the outer namespaces end, every process, link, mount and user entry made here ends with
# them; the cleanup below also does it explicitly and fails the run if anything is left.
#
# COMMAND runs as root in the outer namespaces, in a folder the servers may write, with
#   VARNHOLT_SHARD_HOSTS   the server host names, space-separated
#   VARNHOLT_SHARD_PIDS    one pid per server: SIGKILL to it ends that server's namespaces and
#                          every process in them, as when a machine is lost
#   VARNHOLT_SHARD_UID     the uid the servers run as
#
# Exit status: COMMAND's, 1 when cleanup found something left, 77 (skipped) when namespaces or
# the server cannot be made here.
set -euo pipefail

skip() {
  echo "SKIP: $*"
  exit 77
}

subnet=10.231.77
pserver=${VARNHOLT_PSERVER:-/usr/libexec/octave-pserver}
octave_bin=${VARNHOLT_OCTAVE_BINARY:-$(command -v octave-cli || true)}

if [[ ${VARNHOLT_SHARD_LAB:-} != 1 ]]; then
  (($# >= 2)) || { echo "usage: with_cluster.sh SERVERS COMMAND [ARGS...]" >&2; exit 2; }
  [[ $(id -u) == 0 ]] || skip "making network namespaces needs root"
  for tool in unshare nsenter ip setpriv; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
  done
  [[ -x $pserver ]] || skip "$pserver is missing (Debian octave-parallel)"
  [[ -n $octave_bin ]] || skip "octave-cli is missing"
  # Everything made below, in miniature: a bridge, a veth pair, a tmpfs, nested namespaces.
  probe=$(mktemp -d)
  unshare --net --mount --uts --pid --fork --mount-proc bash -c '
    ip link add vtest type bridge && ip link add va type veth peer name vb &&
    mount -t tmpfs vtest "$1" && unshare --net --uts --pid --fork true' probe "$probe" \
    >/dev/null 2>&1 || { rmdir "$probe"; skip "network, mount and PID namespaces with a bridge cannot be made here"; }
  rmdir "$probe"
  VARNHOLT_SHARD_LAB=1 exec unshare --net --mount --uts --pid --fork --mount-proc --kill-child \
    "$0" "$@"
fi

# ---- inside the outer namespaces (this shell is their first process) ----
servers=$1
shift
command_line=("$@")
user=varnholt-shard
uid=""
work=""
pids=()
private_tmp=0
mounted=()

# Undoes everything made below, whatever was made before a failure or a skip, and reports
# what it finds left. Runs once, on exit.
cleanup() {
  local status=$? left=0 pid i f
  trap - EXIT
  set +e
  cd /
  for pid in "${pids[@]}"; do
    kill -KILL "$pid" 2>/dev/null
  done
  wait "${pids[@]}" 2>/dev/null
  if [[ -n $uid ]]; then
    for ((i = 0; i < 100; i++)); do
      pgrep -u "$uid" >/dev/null || break
      sleep 0.05
    done
    if pgrep -u "$uid" >/dev/null; then
      echo "left behind: processes of $user:" >&2
      ps -o pid,stat,cmd -u "$uid" >&2
      left=1
    fi
  fi
  for ((i = 1; i <= servers; i++)); do
    ip link del "vh$i" 2>/dev/null  # and its peer, if its namespace is still going away
  done
  ip link del varnholt-br 2>/dev/null
  if [[ -n $(ip -o link show | awk -F': ' '$2 != "lo"') ]]; then
    echo "left behind: links" >&2
    ip -o link show >&2
    left=1
  fi
  for f in "${mounted[@]}"; do
    umount "$f"
  done
  if getent passwd "$user" >/dev/null; then
    echo "left behind: user $user" >&2
    left=1
  fi
  # Every process in these namespaces but this shell and the listing itself.
  local others
  others=$(ps -e -o pid=,ppid=,comm= | awk '{p[NR] = $1; pp[NR] = $2; c[NR] = $0; if ($3 == "ps") s = $2}
    END {for (i = 1; i <= NR; i++) if (p[i] != 1 && p[i] != s && pp[i] != s) print c[i]}')
  if [[ -n $others ]]; then
    echo "left behind: processes $others" >&2
    left=1
  fi
  [[ -n $work ]] && rm -rf "$work"
  if ((private_tmp)); then
    umount -R /tmp
  fi
  if ((left)); then
    exit 1
  fi
  exit "$status"
}
trap cleanup EXIT

# A private /tmp, always: the servers' pid files (/tmp/.octave-HOST.pid, the same host names in
# every run) must not meet another run's. Where the command's own files lie under the
# machine's /tmp (a checkout there), the top-level folders that hold them are bound back into
# the private one, reached through a descriptor of the machine's /tmp kept open across the
# mount.
here=$(cd "$(dirname "$0")" && pwd)
tops=$(printf '%s\n' "$PWD" "$here" "${command_line[@]}" | grep -o '/tmp/[^/'"'"'" ;,)]*' |
       sort -u || true)
exec 9</tmp
mount -t tmpfs -o mode=1777 varnholt-shard-tmp /tmp
private_tmp=1
for top in $tops; do
  name=${top#/tmp/}
  if [[ -d /proc/self/fd/9/$name ]]; then
    mkdir -p "/tmp/$name"
    mount --no-canonicalize --bind "/proc/self/fd/9/$name" "/tmp/$name"
  fi
done
exec 9<&-
work=$(mktemp -d /tmp/varnholt-shard.XXXXXX)
chmod 755 "$work"

# The unprivileged user: a uid no one on the machine has, known only in this mount namespace.
candidate=61077
while getent passwd "$candidate" >/dev/null || getent group "$candidate" >/dev/null; do
  candidate=$((candidate + 1))
done
uid=$candidate
mkdir -m 700 "$work/home"
chown "$uid:$uid" "$work/home"
{ cat /etc/passwd; echo "$user:x:$uid:$uid::$work/home:/usr/sbin/nologin"; } >"$work/passwd"
{ cat /etc/group; echo "$user:x:$uid:"; } >"$work/group"
{
  echo "127.0.0.1 localhost"
  echo "$subnet.1 varnholt-client"
  for ((i = 1; i <= servers; i++)); do echo "$subnet.$((10 + i)) varnholt-server-$i"; done
} >"$work/hosts"
for f in passwd group hosts; do
  mount --bind "$work/$f" "/etc/$f"
  mounted+=("/etc/$f")
done

hostname varnholt-client
ip link set lo up
ip link add varnholt-br type bridge
ip addr add "$subnet.1/24" dev varnholt-br
ip link set varnholt-br up

# One server: waits for its link, takes its address and host name, then runs the server as the
# unprivileged user (it goes to the background), allowed to read every file (CAP_DAC_READ_SEARCH,
# in its namespaces only): the libraries it loads lie in the checkout, which may sit in a folder
# only its owner enters (a clone in a mktemp -d folder is mode 700), where the server would
# find no varnholt_propagate. The shell stays as the namespace's first
# process, so killing it (through unshare --kill-child) ends the server and every Octave
# process it started.
server_body='
  i=$1 subnet=$2 uid=$3 home=$4 pserver=$5 octave_bin=$6
  until ip link show "vs$i" >/dev/null 2>&1; do sleep 0.05; done
  ip link set lo up
  ip addr add "$subnet.$((10 + i))/24" dev "vs$i"
  ip link set "vs$i" up
  hostname "varnholt-server-$i"
  setpriv --reuid="$uid" --regid="$uid" --clear-groups \
    --inh-caps=+dac_read_search --ambient-caps=+dac_read_search \
    env HOME="$home" "$pserver" --octave-binary="$octave_bin" --no-auth
  exec sleep infinity
'
for ((i = 1; i <= servers; i++)); do
  ip link add "vh$i" type veth peer name "vs$i"
  ip link set "vh$i" master varnholt-br up
  unshare --net --uts --pid --fork --kill-child \
    bash -c "$server_body" server "$i" "$subnet" "$uid" "$work/home" "$pserver" "$octave_bin" \
    >"$work/server-$i.log" 2>&1 &
  pids+=($!)
  # The link moves once unshare has made the namespace (before, it would stay here).
  until [[ $(readlink "/proc/${pids[-1]}/ns/net") != "$(readlink /proc/self/ns/net)" ]]; do
    sleep 0.01
  done
  ip link set "vs$i" netns "${pids[-1]}"
done

# Ready when each server listens on its command port (12502, 0x30D6).
listening() {
  nsenter --net="/proc/$1/ns/net" cat /proc/net/tcp | awk '$2 ~ /:30D6$/ && $4 == "0A" {f=1} END {exit !f}'
}
for ((i = 0; i < servers; i++)); do
  for ((t = 0; t < 200; t++)); do
    listening "${pids[i]}" && break
    sleep 0.05
  done
  if ! listening "${pids[i]}"; then
    cat "$work/server-$((i + 1)).log" >&2
    skip "server $((i + 1)) did not start"
  fi
done

mkdir -m 777 "$work/client"
hosts=""
for ((i = 1; i <= servers; i++)); do hosts+="${hosts:+ }varnholt-server-$i"; done
cd "$work/client"
VARNHOLT_SHARD_HOSTS=$hosts VARNHOLT_SHARD_PIDS="${pids[*]}" VARNHOLT_SHARD_UID=$uid \
  "${command_line[@]}"
