#!/bin/sh
# Runs a command inside the calls' network namespace that the fixture
# "calls_netns" made (its name is in DIR/netns).
#
#   in_calls_netns.sh DIR COMMAND [ARGS...]
set -eu
dir=$1
shift
if [ ! -f "$dir/netns" ]; then
  echo "no calls namespace in $dir: run the fixture calls_netns_start first" >&2
  exit 1
fi
exec ip netns exec "$(cat "$dir/netns")" "$@"
