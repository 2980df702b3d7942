#!/bin/bash
# A private PVM daemon for the current user and this checkout, for the strata
# farm and its tests. Its files live in a folder of its own (PVM_TMP, by
# default /tmp/mlsel-pvm-<uid>-<8 hex digits of this checkout's path>), so it
# never meets another daemon of the machine.
#
#   bash tools/pvm.sh start [--mark FILE]      start it unless it runs; waits until
#                                              its daemon file exists. FILE is
#                                              written when this call started it.
#   bash tools/pvm.sh stop [--if-marked FILE]  halt it (with --if-marked only when
#                                              FILE exists; FILE is removed)
#   bash tools/pvm.sh status                   exit status 0 when it runs
#   bash tools/pvm.sh env                      the settings that lead programs to
#                                              it: eval "$(bash tools/pvm.sh env)"
#
# The daemon reads a hostfile: PVM_HOSTFILE when set (the hosts of a cluster,
# see README), otherwise one written into PVM_TMP that adds this checkout's
# build/ to the folders where workers are looked for.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd -P)"
export PVM_ROOT="${PVM_ROOT:-/usr/lib/pvm3}"
if [ -z "${PVM_TMP:-}" ]; then
  PVM_TMP="/tmp/mlsel-pvm-$(id -u)-$(printf '%s' "$root" | md5sum | cut -c1-8)"
fi
export PVM_TMP
if [ "$(id -u)" -eq 0 ]; then
  export PVM_ALLOW_ROOT="${PVM_ALLOW_ROOT:-yes}"
fi
daemon_file="$PVM_TMP/pvmd.$(id -u)"
log="$PVM_TMP/pvmd.out"

# Process ids of this user's daemons whose environment names this PVM_TMP.
daemon_pids() {
  local process name
  for process in /proc/[0-9]*; do
    [ -O "$process" ] || continue
    name=""
    { read -r name <"$process/comm"; } 2>/dev/null || true
    [ "$name" = pvmd ] || [ "$name" = pvmd3 ] || continue
    if { tr '\0' '\n' <"$process/environ"; } 2>/dev/null | grep -qxF "PVM_TMP=$PVM_TMP"; then
      echo "${process#/proc/}"
    fi
  done
}

running() {
  [ -e "$daemon_file" ] && [ -n "$(daemon_pids)" ]
}

start() {
  local mark=""
  if [ "${1:-}" = "--mark" ]; then
    mark="${2:?--mark needs a file}"
  fi
  if running; then
    echo "PVM daemon already runs (PVM_TMP=$PVM_TMP)"
    return 0
  fi
  mkdir -p "$PVM_TMP"
  chmod 700 "$PVM_TMP"
  # A daemon that died leaves its file, which would stop a new one.
  rm -f "$daemon_file"
  local hostfile="${PVM_HOSTFILE:-}"
  if [ -z "$hostfile" ]; then
    hostfile="$PVM_TMP/hostfile"
    printf '* ep=%s/build:$HOME/pvm3/bin/$PVM_ARCH:$PVM_ROOT/bin/$PVM_ARCH\n' "$root" >"$hostfile"
  fi
  command -v pvmd >/dev/null || { echo "pvm.sh: pvmd not found: install Debian's pvm" >&2; return 1; }
  # The daemon keeps no descriptor of its caller: a test runner waiting for
  # the end of its output would wait for the daemon.
  (
    cd "$PVM_TMP"
    for descriptor in /proc/$BASHPID/fd/*; do
      descriptor="${descriptor##*/}"
      if [ "$descriptor" -gt 2 ]; then
        eval "exec $descriptor>&-"
      fi
    done
    exec setsid pvmd "$hostfile"
  ) </dev/null >"$log" 2>&1 &
  local tries
  for tries in $(seq 1 100); do
    if running; then
      echo "PVM daemon started (PVM_TMP=$PVM_TMP)"
      if [ -n "$mark" ]; then
        : >"$mark"
      fi
      return 0
    fi
    sleep 0.1
  done
  echo "pvm.sh: the PVM daemon did not start (PVM_TMP=$PVM_TMP); its output:" >&2
  cat "$log" >&2 2>/dev/null || true
  return 1
}

stop() {
  if [ "${1:-}" = "--if-marked" ]; then
    local mark="${2:?--if-marked needs a file}"
    [ -e "$mark" ] || return 0
    rm -f "$mark"
  fi
  local pids
  pids="$(daemon_pids)"
  if [ -z "$pids" ]; then
    echo "No PVM daemon runs (PVM_TMP=$PVM_TMP)"
    rm -f "$daemon_file"
    return 0
  fi
  # The console halts the daemon it finds through PVM_TMP.
  (echo halt | timeout 20 pvm >/dev/null 2>&1 || true) 2>/dev/null
  local pid tries
  for tries in $(seq 1 100); do
    [ -z "$(daemon_pids)" ] && break
    sleep 0.1
  done
  for pid in $(daemon_pids); do
    kill "$pid" 2>/dev/null || true
  done
  rm -f "$daemon_file"
  echo "PVM daemon stopped (PVM_TMP=$PVM_TMP)"
}

case "${1:-}" in
  start) shift; start "$@" ;;
  stop) shift; stop "$@" ;;
  status)
    if running; then
      echo "PVM daemon runs: pid $(daemon_pids | tr '\n' ' ')(PVM_TMP=$PVM_TMP)"
    else
      echo "No PVM daemon runs (PVM_TMP=$PVM_TMP)"
      exit 1
    fi
    ;;
  env)
    echo "export PVM_ROOT=$PVM_ROOT"
    echo "export PVM_TMP=$PVM_TMP"
    if [ -n "${PVM_ALLOW_ROOT:-}" ]; then
      echo "export PVM_ALLOW_ROOT=$PVM_ALLOW_ROOT"
    fi
    ;;
  *)
    echo "usage: bash tools/pvm.sh start [--mark FILE] | stop [--if-marked FILE] | status | env" >&2
    exit 2
    ;;
esac
