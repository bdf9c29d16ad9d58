#!/bin/bash
# make run: the phone on a demo device root, with the test peers of
# tests/peers on 127.0.0.1: the MMS relay, the service server (in its demo
# mode, replying to each request by its kind, for as long as it runs) and a
# squid as the carrier's proxy when squid is installed. They start at once,
# and each is ready before tessel starts; every peer ends when tessel ends.
#
#   tools/run-demo.sh BUILD [tessel options]
#
# TESSEL_DEMO_BUILD, when set, is the command that builds the programs
# (make run's); it runs while the peers start.
#
# The root is BUILD/demo-root (TESSEL_DEMO_ROOT to choose another); it keeps
# what tessel stored between runs. tools/demo_root.py writes the demo's
# settings afresh each time. run/demo holds the peers' output, logs and
# ports (relay.port, service.port) and, in start.log, how long after this
# script's start the peers were ready.
set -euo pipefail
began=${EPOCHREALTIME/./}
# Up to the build's start, this script starts no process it can do without
# (bash itself, not through env, above): each takes time on a busy machine.
unset CDPATH
here=.
[[ $0 == */* ]] && here=${0%/*}
cd "$here/.." && top=$PWD && cd "$OLDPWD"
cd "${1:?usage: tools/run-demo.sh BUILD [tessel options]}" && build=$PWD && cd "$OLDPWD"
shift
root=${TESSEL_DEMO_ROOT:-$build/demo-root}
# The system's Python (the peers need its standard library only), which
# starts faster than a version manager's shim found first on $PATH; the
# peers and demo_root.py start without the site packages (-S): scanning
# them only adds to each start.
python=${TESSEL_TEST_PYTHON:-python3}
[ -z "${TESSEL_TEST_PYTHON:-}" ] && [ -x /usr/bin/python3 ] && python=/usr/bin/python3
peers=$top/tests/peers
[ -d "$root/run/demo" ] && [ -d "$root/log" ] || mkdir -p "$root/run/demo" "$root/log"
work=$root/run/demo
: >"$work/start.log"
# A line of start.log: what happened how long after this script's start.
mark() { echo "$1 $(( (${EPOCHREALTIME/./} - began) / 1000 )) ms" >>"$work/start.log"; }

builder=""
pids=()
writer=""
squid_dir=""
squid=""
stop_peers() {
  [ -z "$builder" ] || kill -- "-$builder" 2>/dev/null || true
  [ -z "$writer" ] || kill "$writer" 2>/dev/null || true
  # squid's own shut-down takes two seconds whatever its lifetime, and
  # nothing of it is kept: it and its helpers (its session) end at once,
  # and the shared memory its shut-down would remove goes here.
  if [ -n "$squid" ]; then
    kill -9 -- "-$squid" 2>/dev/null || true
    rm -f "/dev/shm/tesseldemo$$-"*
  fi
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do
    for ((i = 0; i < 50; i++)); do kill -0 "$pid" 2>/dev/null || break; nap 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
  [ -n "$squid_dir" ] && rm -rf "$squid_dir"
  return 0
}
trap stop_peers EXIT
trap 'exit 130' TERM
# Ctrl-C is tessel's: in a terminal it runs as a job of its own that holds
# the terminal (below), so the key reaches it alone (not make, not the
# peers); it ends, and so does this script, with the status tessel gives.
# Elsewhere Ctrl-C ends everything alike.
[ -t 0 ] || trap 'exit 0' INT

# The waits on the way to tessel's start take no process of their own: a
# sleep is a read that times out on a pipe nobody writes to, made at the
# first wait (once the peers have started).
tick=""
nap() {
  [ -n "$tick" ] || exec {tick}<> <(:)
  read -r -t "$1" -u "$tick" _ || true
}

# Starts a peer in the background, its output in a file; it prints "PORT n"
# first. (Not in a command substitution: the peer must be this shell's
# child.) A peer is a server, in a session of its own: the terminal's
# signals are not its, and the scheduler does not count its start against
# the terminal's programs (tessel among them) as one share.
start_peer() {
  local out=$1; shift
  # The file is there before the first read: the peer's shell makes it late.
  : >"$out"
  setsid "$@" </dev/null >"$out" 2>&1 &
  pids+=($!)
  # No word from the shell when the peer is ended.
  disown "$!"
}
# The port a started peer printed, once it has (30 s at most), to the
# file named; read without a process of its own, as this is waited for often.
peer_port() {
  local out=$1 line
  for ((i = 0; i < 1500; i++)); do
    # A whole first line only: the peer may be writing it.
    if read -r line <"$out" && [[ $line =~ ^PORT\ ([0-9]+)$ ]]; then
      echo "${BASH_REMATCH[1]}" >"$2"
      return 0
    fi
    nap 0.02
  done
  echo "peer did not start: $(head -c 2000 "$out")" >&2
  return 1
}
# Whether something listens on 127.0.0.1:port.
listening() { { : <>"/dev/tcp/127.0.0.1/$1"; } 2>/dev/null; }
# A port nothing listens on for squid, below the range the system hands out
# by itself.
free_port() {
  for ((i = 0; i < 100; i++)); do
    free=$((20000 + RANDOM % 12000))
    listening "$free" || return 0
  done
  echo "no free port for squid" >&2
  return 1
}

# The build goes first: finding nothing to do takes ninja about as long as
# the slowest peer takes to start. It runs as a process group of its own,
# ended whole if this script ends before it; this shell's own fork runs the
# command, as a shell started for it would only take longer to start.
if [ -n "${TESSEL_DEMO_BUILD:-}" ]; then
  echo "$TESSEL_DEMO_BUILD"
  set -m
  { eval "$TESSEL_DEMO_BUILD" && mark built; } &
  builder=$!
  set +m
fi

# The peers start at once, and each is ready before tessel starts; the
# Python ones take longest to get ready, and start first; the demo root is
# written meanwhile (demo_root.py waits for their ports).
start_peer "$work/relay.out" "$python" -S "$peers/mms_relay.py" --save "$work/relay" --lifetime 1e9
start_peer "$work/vrax.out" "$python" -S "$peers/vrax_server.py" --demo "$work/vrax.log"

nai=4255550100@nai.tessel.test
# tessel's push router binds a port the system picks and writes it to
# run/push.port: a port found free here could be taken before tessel binds it.
push_port=0
proxy_uri=""
squid_port=""
if [ -x /usr/sbin/squid ] && [ -x /usr/lib/squid/basic_ncsa_auth ]; then
  free_port
  squid_port=$free
  proxy_uri="http://<NAI>:qtz@127.0.0.1:$squid_port/"
fi

if [ -n "$squid_port" ]; then
  # Its files are written by this shell itself (mkdir aside): every process
  # started on the way delays the peers. squid reads them as its own user,
  # and writes to the folder.
  for ((i = 0; i < 100; i++)); do
    dir=/tmp/tessel-demo-squid-$$-$RANDOM
    if mkdir -m 777 "$dir" 2>/dev/null; then squid_dir=$dir; break; fi
  done
  [ -n "$squid_dir" ] || { echo "no folder for squid in /tmp" >&2; exit 1; }
  read -r -d '' conf <<CONF || true
http_port 127.0.0.1:$squid_port
pid_filename $squid_dir/squid.pid
cache_log $squid_dir/cache.log
access_log stdio:$squid_dir/access.log
cache_store_log none
coredump_dir $squid_dir
netdb_filename none
pinger_enable off
cache deny all
cache_mem 1 MB
visible_hostname tessel-demo-proxy
shutdown_lifetime 0 seconds
dns_nameservers 127.0.0.1
auth_param basic program /usr/lib/squid/basic_ncsa_auth $squid_dir/passwd
auth_param basic children 2
auth_param basic realm tessel
acl authenticated proxy_auth REQUIRED
http_access allow authenticated
http_access deny all
CONF
  (
    umask 022
    # The proxy password "qtz" as basic_ncsa_auth reads it (MD5-crypt).
    echo "$nai:\$1\$tessel\$2MU.1prIl0rbEe7FlRLBX0" >"$squid_dir/passwd"
    printf '%s\n' "$conf" >"$squid_dir/squid.conf"
  )
  start_peer "$work/squid.out" /usr/sbin/squid -N -n "tesseldemo$$" -f "$squid_dir/squid.conf"
  squid=${pids[-1]}
else
  echo "squid is not installed: the demo runs without the carrier's proxy" >&2
fi

# demo_root.py in a session of its own, as the peers: the build beside it
# has the terminal's share to itself.
setsid "$python" -S "$top/tools/demo_root.py" "$root" "$nai" "@$work/relay.out" "@$work/vrax.out" "$push_port" "$proxy_uri" \
  "$build/bin" "$top" &
writer=$!

peer_port "$work/relay.out" "$work/relay.port" || exit 1
peer_port "$work/vrax.out" "$work/service.port" || exit 1
if [ -n "$squid_port" ]; then
  for ((i = 0; i < 1500; i++)); do
    listening "$squid_port" && break
    kill -0 "$squid" 2>/dev/null || break
    nap 0.02
  done
  listening "$squid_port" || { echo "squid did not start: $(tail -n 5 "$squid_dir/cache.log" 2>/dev/null)" >&2; exit 1; }
fi
mark "peers ready"
if [ -n "$builder" ]; then
  wait "$builder" || exit
  builder=""
fi
wait "$writer" || exit 1
writer=""
mark "tessel started"
read -r relay_port <"$work/relay.port"
read -r vrax_port <"$work/service.port"

# Who runs beside tessel, for anyone who checks that they end with it; the
# peers' ports, for the commands that reach them.
printf '%s\n' "${pids[@]}" >"$work/peers.pid"
echo "demo root $root; relay 127.0.0.1:$relay_port, service 127.0.0.1:$vrax_port, push port in $root/run/push.port"
echo "a notification to the phone: $python $peers/mms_relay.py push \$(cat '$root/run/push.port') ID --location http://127.0.0.1:$relay_port/retrieve/ID"
echo "a service notice to the shell: TESSEL_ROOT='$root' '$build/bin/tessel-shellhost' sms +14255550199 'Anna sent you a Tessel http://127.0.0.1:$vrax_port/m/1 Click Go_frsthgl to reply STOP'"
status=0
# bash hands a job the terminal on its standard error: in a terminal that is
# the terminal while tessel runs, and tessel's own errors go where ours went.
if [ -t 0 ] && { : >/dev/tty; } 2>/dev/null; then
  exec {errors}>&2 2>/dev/tty
  set -m
  TESSEL_ROOT=$root "$build/bin/tessel" "$@" 2>&"$errors" || status=$?
else
  TESSEL_ROOT=$root "$build/bin/tessel" "$@" || status=$?
fi
exit $status
