#!/bin/sh
# Two network namespaces joined by a vde hub and a wirefilter that delays and drops packets.
#   jitter_link.sh up TAG DIR DELAY LOSS   -> namespaces TAG_a (10.77.0.1) and TAG_b (10.77.0.2)
#   jitter_link.sh down TAG DIR
# Runs in the caller's own network namespace; the taps are made here, then moved into the two.
set -u
cmd=$1 tag=$2 dir=$3
a=${tag}_a b=${tag}_b
case "$cmd" in
up)
  delay=$4 loss=$5
  set -e
  ip netns add "$a"
  ip netns add "$b"
  setsid -f sh -c "echo \$\$ >'$dir/sw.pid'; sleep infinity | exec vde_switch --hub --tap '${tag}A' --sock '$dir/sw'" \
    </dev/null >"$dir/sw.log" 2>&1
  for i in $(seq 50); do [ -S "$dir/sw/ctl" ] && break; sleep 0.05; done
  setsid -f sh -c "echo \$\$ >'$dir/wf.pid'; sleep infinity | exec wirefilter -v '$dir/sw:tap://${tag}B' -d $delay -l $loss" \
    </dev/null >"$dir/wf.log" 2>&1
  for i in $(seq 50); do ip link show "${tag}B" >/dev/null 2>&1 && break; sleep 0.05; done
  ip link set "${tag}A" netns "$a"
  ip link set "${tag}B" netns "$b"
  ip -n "$a" link set lo up
  ip -n "$b" link set lo up
  ip -n "$a" addr add 10.77.0.1/24 dev "${tag}A"
  ip -n "$b" addr add 10.77.0.2/24 dev "${tag}B"
  ip -n "$a" link set "${tag}A" up
  ip -n "$b" link set "${tag}B" up
  ;;
down)
  # Each pid file names the shell that runs a pipeline: end its children (sleep, wirefilter), then it.
  for f in wf.pid sw.pid; do
    [ -f "$dir/$f" ] || continue
    p=$(cat "$dir/$f")
    for c in $(cat /proc/"$p"/task/*/children 2>/dev/null); do kill "$c" 2>/dev/null; done
    kill "$p" 2>/dev/null
    for i in $(seq 40); do [ -d /proc/"$p" ] || break; sleep 0.05; done
  done
  ip netns del "$a" 2>/dev/null
  ip netns del "$b" 2>/dev/null
  true
  ;;
esac
