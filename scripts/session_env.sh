#!/usr/bin/env bash
# Runs a command in a profile of its own: its files and its single-instance
# name under PELORIN_PROFILE_DIR, and a private D-Bus session bus with an unlocked secret store
# (gnome-keyring) whose keyring and password live there too, so a demo
# sign-in never touches the user's own profile or key store. Both services
# stop when the command ends.
#   PELORIN_PROFILE_DIR=build/run-profile scripts/session_env.sh COMMAND...
set -euo pipefail
profile=${PELORIN_PROFILE_DIR:?set PELORIN_PROFILE_DIR to the profile folder}
mkdir -p "$profile"
chmod 700 "$profile"
# The runtime folder holds the single-instance socket: a profile's program
# never hands its start over to another profile's.
export XDG_DATA_HOME="$profile/data" XDG_CONFIG_HOME="$profile/config" XDG_CACHE_HOME="$profile/cache"
export XDG_RUNTIME_DIR="$profile/runtime"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# The embedded sign-in browser trusts the API host's test CA through an NSS
# database under this profile's home (never by ignoring certificate errors).
if [ -n "${PELORIN_CA_FILE:-}" ] && command -v certutil >/dev/null; then
  export HOME="$profile/home"
  nssdb="$HOME/.pki/nssdb"
  if [ ! -f "$nssdb/cert9.db" ]; then
    mkdir -p "$nssdb"
    certutil -N -d "sql:$nssdb" --empty-password
  fi
  certutil -A -d "sql:$nssdb" -n pelorin-test-ca -t "C,," -i "$PELORIN_CA_FILE"
fi

# The store's password is made once per profile, never built in.
password_file="$profile/keyring-password"
if [ ! -s "$password_file" ]; then
  (umask 077 && head -c 24 /dev/urandom | base64 >"$password_file")
fi

bus_info=$(dbus-daemon --session --fork --print-address=1 --print-pid=1)
export DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$bus_info")
bus_pid=$(sed -n 2p <<<"$bus_info")
gnome-keyring-daemon --foreground --unlock --components=secrets <"$password_file" >/dev/null 2>&1 &
keyring_pid=$!
notifications_pid=
trap 'kill "$keyring_pid" $notifications_pid "$bus_pid" 2>/dev/null || true' EXIT
# A service answers once it has taken its name on the bus.
wait_for_name() {
  for _ in $(seq 1 50); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
      string:"$1" 2>/dev/null | grep -q "boolean true" && return 0
    sleep 0.1
  done
  return 0
}
wait_for_name org.freedesktop.secrets
# Tests put a notification server of their own on this bus: the program
# PELORIN_NOTIFICATION_SERVER, given the file PELORIN_NOTIFICATION_RECORD.
if [ -n "${PELORIN_NOTIFICATION_SERVER:-}" ]; then
  "$PELORIN_NOTIFICATION_SERVER" "${PELORIN_NOTIFICATION_RECORD:?}" &
  notifications_pid=$!
  wait_for_name org.freedesktop.Notifications
fi
# And a tray host of their own: the program PELORIN_TRAY_WATCHER, given the file PELORIN_TRAY_RECORD.
if [ -n "${PELORIN_TRAY_WATCHER:-}" ]; then
  "$PELORIN_TRAY_WATCHER" "${PELORIN_TRAY_RECORD:?}" &
  notifications_pid="$notifications_pid $!"
  wait_for_name org.kde.StatusNotifierWatcher
fi
# The command runs as a child; a stop request for this script is passed on
# to it, and the script ends with the command's status once it has ended.
"$@" &
child=$!
trap 'kill -TERM "$child" 2>/dev/null || true' TERM INT HUP
status=0
wait "$child" || status=$?
while kill -0 "$child" 2>/dev/null; do wait "$child" || status=$?; done
exit "$status"
