#!/bin/sh
# Starts or stops the private network namespace of the call tests: libnice
# and the gateway gather no candidates on "lo", so the namespace has a veth
# pair holding 127.0.0.2 (its peer end 127.0.0.3), IPv6 off, and a TURN
# server (coturn) listening on 127.0.0.2:3478, UDP only, that relays between
# loopback peers. The namespace's name is written to DIR/netns; the tests run
# inside it with `ip netns exec NAME ...` and find the TURN server as
#   turn://pelorin:pelorin-turn@127.0.0.2:3478?transport=udp
# (test credentials of this fixture only), and the Janus gateway with a
# configuration written here (write_janus_config): only the video-room
# plug-in and the WebSocket transport, on ws://127.0.0.2:8188 with the admin
# API on ws://127.0.0.2:7188 (admin secret "pelorin-janus-admin"), ICE on the
# veth only, full trickle, mDNS candidates ignored, token authentication on
# (tests add their tokens through the admin API). Needs root, as CI has.
#
#   calls_netns_fixture.sh start DIR
#   calls_netns_fixture.sh stop DIR
set -eu
action=$1
dir=$2
# One namespace per build tree, so that trees can test side by side.
ns="pelorin_calls_$(printf '%s' "$(realpath -m "$dir")" | cksum | cut -d' ' -f1)"

janus_lib=$(dirname "$(find /usr/lib -name libjanus_videoroom.so -path '*janus/plugins*' 2>/dev/null | head -n 1)")/..

# Every module of a folder but the one kept, as a "disable" list.
all_but() {
  find "$janus_lib/$1" -maxdepth 1 -name '*.so' -printf '%f\n' | grep -vx "$2" | paste -sd, -
}

write_janus_config() {
  conf=$dir/janus
  mkdir -p "$conf"
  cat >"$conf/janus.jcfg" <<JCFG
general: {
  configs_folder = "$conf"
  plugins_folder = "$janus_lib/plugins"
  transports_folder = "$janus_lib/transports"
  events_folder = "$janus_lib/events"
  loggers_folder = "$janus_lib/loggers"
  debug_level = 4
  server_name = "pelorin-calls-test"
  session_timeout = 60
  token_auth = true
  admin_secret = "pelorin-janus-admin"
}
media: {
  ipv6 = false
  rtp_port_range = "40000-41999"
}
nat: {
  full_trickle = true
  ignore_mdns = true
  ice_enforce_list = "pv0"
}
plugins: {
  disable = "$(all_but plugins libjanus_videoroom.so)"
}
transports: {
  disable = "$(all_but transports libjanus_websockets.so)"
}
events: {
  broadcast = false
  disable = "$(all_but events none)"
}
loggers: {
  disable = "$(all_but loggers none)"
}
JCFG
  cat >"$conf/janus.plugin.videoroom.jcfg" <<JCFG
general: {
}
JCFG
  cat >"$conf/janus.transport.websockets.jcfg" <<JCFG
general: {
  json = "compact"
  ws = true
  ws_port = 8188
  ws_ip = "127.0.0.2"
  wss = false
}
admin: {
  admin_ws = true
  admin_ws_port = 7188
  admin_ws_ip = "127.0.0.2"
  admin_wss = false
}
JCFG
}

stop() {
  if [ -f "$dir/janus.pid" ]; then
    pid=$(cat "$dir/janus.pid")
    if kill "$pid" 2>/dev/null; then
      for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    fi
    rm -f "$dir/janus.pid"
  fi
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
    write_janus_config
    ip netns exec "$ns" janus --configs-folder="$dir/janus" --config="$dir/janus/janus.jcfg" \
      --log-file="$dir/janus.log" --disable-colors >"$dir/janus.out" 2>&1 &
    echo $! >"$dir/janus.pid"
    for _ in $(seq 100); do
      if ip netns exec "$ns" ss -uln 2>/dev/null | grep -q '127.0.0.2:3478' &&
        ip netns exec "$ns" ss -tln 2>/dev/null | grep -q '127.0.0.2:8188' &&
        ip netns exec "$ns" ss -tln 2>/dev/null | grep -q '127.0.0.2:7188'; then
        echo "$ns" >"$dir/netns"
        exit 0
      fi
      sleep 0.1
    done
    echo "coturn or janus did not come up; see $dir/turnserver.out, $dir/turnserver.log and $dir/janus.out" >&2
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
