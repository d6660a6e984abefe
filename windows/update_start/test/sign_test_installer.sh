#!/usr/bin/env bash
# Signs the test installer with a self-made certificate of a foreign publisher
# (osslsigncode): sign_test_installer.sh IN OUT WORKDIR
set -euo pipefail
in=$1 out=$2 work=$3
mkdir -p "$work"
if [ ! -f "$work/foreign.key" ]; then
  openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=Foreign Publisher Ltd" \
    -keyout "$work/foreign.key" -out "$work/foreign.crt" >/dev/null 2>&1
fi
rm -f "$out"
osslsigncode sign -certs "$work/foreign.crt" -key "$work/foreign.key" -n "Foreign installer" -in "$in" -out "$out" >/dev/null
