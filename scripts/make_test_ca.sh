#!/usr/bin/env bash
# Generates the local test certificate authority and a server certificate for
# localhost / 127.0.0.1 / 127.0.0.2 / ::1, used by the devserver (HTTPS, WSS).
# The client trusts ca.pem through the PELORIN_CA_FILE setting.
#
#   scripts/make_test_ca.sh [DIR]     (default: build/test-ca of the checkout)
#
# Idempotent: an existing set that still verifies and is valid for another
# 30 days is kept. A new set is made in a temporary folder and moved in place,
# so a concurrent run never sees half-written files.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="${1:-$root/build/test-ca}"
mkdir -p "$dir"

valid() {
  [[ -s "$dir/ca.pem" && -s "$dir/server.pem" && -s "$dir/server.key" ]] || return 1
  openssl verify -CAfile "$dir/ca.pem" "$dir/server.pem" >/dev/null 2>&1 || return 1
  openssl x509 -checkend $((30 * 24 * 3600)) -noout -in "$dir/server.pem" >/dev/null 2>&1 || return 1
}

if valid; then
  exit 0
fi

tmp="$(mktemp -d "$dir/.new.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT

openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650 \
  -keyout "$tmp/ca.key" -out "$tmp/ca.pem" \
  -subj "/CN=Pelorin Chat Test CA" \
  -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign" >/dev/null 2>&1

openssl req -newkey rsa:2048 -nodes -sha256 \
  -keyout "$tmp/server.key" -out "$tmp/server.csr" \
  -subj "/CN=localhost" >/dev/null 2>&1

cat >"$tmp/server.ext" <<'EXT'
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=DNS:localhost,IP:127.0.0.1,IP:127.0.0.2,IP:::1
EXT

openssl x509 -req -in "$tmp/server.csr" -CA "$tmp/ca.pem" -CAkey "$tmp/ca.key" \
  -CAcreateserial -days 825 -sha256 -extfile "$tmp/server.ext" \
  -out "$tmp/server.pem" >/dev/null 2>&1

chmod 600 "$tmp/ca.key" "$tmp/server.key"
for f in ca.key ca.pem server.key server.pem; do
  mv -f "$tmp/$f" "$dir/$f"
done
echo "test CA written to $dir"
