#!/bin/sh
# Starts or stops the private network namespace of the call tests: libnice
# and the gateway gather no candidates on "lo", so the namespace has a veth
# pair holding 127.0.0.2 (its peer end 127.0.0.3), IPv6 off, and a TURN
# server (coturn) listening on 127.0.0.2:3478, UDP only, that relays between
# loopback peers. The namespace's name is written to DIR/netns; the tests run
# inside it with `ip netns exec NAME ...` and find the TURN server as
#   turn://pelorin:pelorin-turn@127.0.0.2:3478?transport=udp
# (test credentials of this fixture only). Needs root, as CI has.
#
#   calls_netns_fixture.sh start DIR
#   calls_netns_fixture.sh stop DIR
set -eu
action=$1
dir=$2
# One namespace per build tree, so that trees can test side by side.
ns="pelorin_calls_$(printf '%s' "$(realpath -m "$dir")" | cksum | cut -d' ' -f1)"

stop() {
  if [ -f "$dir/turnserver.pid" ]; then
    pid=$(cat "$dir/turnserver.pid")
    if kill "$pid" 2>/dev/null; then
      for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    fi
    rm -f "$dir/turnserver.pid"
  fi
  # Deleting the namespace removes its veth pair with it.
  if ip netns list | grep -qw "$ns"; then ip netns delete "$ns"; fi
  rm -f "$dir/netns"
}

case "$action" in
  start)
    stop
    rm -rf "$dir"
    mkdir -p "$dir"
    ip netns add "$ns"
    ip -n "$ns" link set lo up
    ip netns exec "$ns" sysctl -q -w net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1
    ip -n "$ns" link add pv0 type veth peer name pv1
    ip -n "$ns" addr add 127.0.0.2/32 dev pv0
    ip -n "$ns" addr add 127.0.0.3/32 dev pv1
    ip -n "$ns" link set pv0 up
    ip -n "$ns" link set pv1 up
    ip netns exec "$ns" turnserver --listening-ip=127.0.0.2 --relay-ip=127.0.0.2 --listening-port=3478 \
      --min-port=49152 --max-port=49999 --no-tcp --no-tls --no-dtls --no-tcp-relay --no-cli \
      --allow-loopback-peers --lt-cred-mech --user=pelorin:pelorin-turn --realm=pelorin.test \
      --no-stun-backward-compatibility --simple-log --log-file="$dir/turnserver.log" \
      --pidfile="$dir/turnserver.pid.coturn" >"$dir/turnserver.out" 2>&1 &
    echo $! >"$dir/turnserver.pid"
    for _ in $(seq 50); do
      if ip netns exec "$ns" ss -uln 2>/dev/null | grep -q '127.0.0.2:3478'; then
        echo "$ns" >"$dir/netns"
        exit 0
      fi
      sleep 0.1
    done
    echo "coturn did not come up; see $dir/turnserver.out and $dir/turnserver.log" >&2
    stop
    exit 1
    ;;
  stop)
    stop
    ;;
  *)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
