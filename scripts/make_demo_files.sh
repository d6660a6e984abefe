#!/bin/sh
# The attachments of the devserver's demo chats, made locally with ffmpeg:
# two pictures, a short video, a voice note, a PDF, an encrypted container
# and the demo avatars. Files already made are kept. Usage: scripts/make_demo_files.sh [DIR] (default build/demo-files).
set -eu
dir=${1:-build/demo-files}
mkdir -p "$dir"
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }
make() {  # make FILE COMMAND...: runs the command into a temporary name, then renames
  out=$1; shift
  [ -s "$dir/$out" ] && return 0
  tmp="$dir/$(dirname "$out")/.tmp-$(basename "$out")"
  "$@" "$tmp"
  mv "$tmp" "$dir/$out"
}
make IMG_2041.jpg ff -f lavfi -i "testsrc2=size=4032x3024" -frames:v 1 -q:v 3 -f mjpeg
make screenshot.png ff -f lavfi -i "smptehdbars=size=1920x1080" -frames:v 1 -f image2 -c:v png
make harbour.mp4 ff -f lavfi -i "testsrc2=size=1280x720:rate=25" -f lavfi -i "sine=frequency=330:sample_rate=44100" \
  -t 8 -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 96k -movflags +faststart -f mp4
make voice-message.m4a ff -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=14.2" -c:a aac -b:a 64k -f ipod

# The demo accounts' and group chats' avatars (avatars/<name>.png), each a
# two-colour gradient of its own.
mkdir -p "$dir/avatars"
avatar() {  # avatar NAME COLOUR0 COLOUR1 SEED
  make "avatars/$1.png" ff -f lavfi -i "gradients=s=256x256:c0=$2:c1=$3:nb_colors=2:seed=$4" -frames:v 1 -f image2 -c:v png
}
avatar alice 0x7E57C2 0xEC407A 1
avatar bob 0x26A69A 0x42A5F5 2
avatar carol 0xFFB74D 0xE57373 3
avatar dana 0x5C6BC0 0x26C6DA 4
avatar erin 0x66BB6A 0xD4E157 5
avatar greta 0xAB47BC 0x8D6E63 9
avatar weekend-trip 0x29B6F6 0xFFCA28 6
avatar lighthouse-crew 0x1E88E5 0xE53935 7
avatar pelorin-news 0x37474F 0x26A69A 8

# A one-page PDF with a line of text, written by hand (ffmpeg makes no PDFs).
pdf() {
  body='BT /F1 24 Tf 72 720 Td (Offer v3: the demo document) Tj ET'
  {
    printf '%%PDF-1.4\n'
    o1=$(( $(printf '%%PDF-1.4\n' | wc -c) ))
    printf '1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n'
    o2=$(( o1 + $(printf '1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n' | wc -c) ))
    printf '2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n'
    o3=$(( o2 + $(printf '2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n' | wc -c) ))
    p3='3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >> endobj\n'
    printf "$p3"
    o4=$(( o3 + $(printf "$p3" | wc -c) ))
    p4="4 0 obj << /Length ${#body} >> stream\n${body}\nendstream endobj\n"
    printf "$p4"
    o5=$(( o4 + $(printf "$p4" | wc -c) ))
    p5='5 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj\n'
    printf "$p5"
    x=$(( o5 + $(printf "$p5" | wc -c) ))
    printf 'xref\n0 6\n0000000000 65535 f \n'
    for o in $o1 $o2 $o3 $o4 $o5; do printf '%010d 00000 n \n' "$o"; done
    printf 'trailer << /Size 6 /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' "$x"
  } > "$1"
}
make offer-v3.pdf pdf

# An encrypted container as the companion app writes them: opaque bytes.
make holiday-plans.hvf sh -c 'head -c 49152 /dev/urandom > "$1"' -
