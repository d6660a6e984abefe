#!/bin/sh
# Starts or stops a private PulseAudio daemon for the media tests, so that
# audio output works without sound hardware: two null sinks (the default
# "pelorin_null" and a second one, "pelorin_null_2"), the null sink's monitor
# as a source, and a socket in DIR that the tests reach through
#   PULSE_SERVER=unix:DIR/native
#
#   pulseaudio_fixture.sh start DIR
#   pulseaudio_fixture.sh stop DIR
set -eu
action=$1
dir=$2

export HOME="$dir/home" XDG_RUNTIME_DIR="$dir/run" XDG_CONFIG_HOME="$dir/home/.config"
export PULSE_RUNTIME_PATH="$dir/run/pulse" PULSE_STATE_PATH="$dir/state"
pidfile="$dir/run/pulse/pid"

stop() {
  if [ -f "$pidfile" ]; then
    pid=$(cat "$pidfile")
    if kill "$pid" 2>/dev/null; then
      for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    fi
    rm -f "$pidfile"
  fi
}

case "$action" in
  start)
    stop
    rm -rf "$dir"
    mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$PULSE_RUNTIME_PATH" "$PULSE_STATE_PATH"
    chmod 700 "$XDG_RUNTIME_DIR" "$PULSE_RUNTIME_PATH"
    pulseaudio --daemonize=yes --use-pid-file=yes --exit-idle-time=-1 --disallow-exit=no -n \
      --log-target=file:"$dir/pulseaudio.log" \
      --load="module-native-protocol-unix auth-anonymous=1 socket=$dir/native" \
      --load="module-null-sink sink_name=pelorin_null" \
      --load="module-null-sink sink_name=pelorin_null_2" \
      --load="module-always-sink" 2>>"$dir/pulseaudio.log"
    for _ in $(seq 50); do
      if PULSE_SERVER="unix:$dir/native" pactl info >/dev/null 2>&1; then
        PULSE_SERVER="unix:$dir/native" pactl set-default-sink pelorin_null
        PULSE_SERVER="unix:$dir/native" pactl set-default-source pelorin_null.monitor
        exit 0
      fi
      sleep 0.1
    done
    echo "pulseaudio did not come up; see $dir/pulseaudio.log" >&2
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
