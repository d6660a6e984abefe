#!/usr/bin/env bash
# Installs everything the build and the tests need: Debian packages (only the
# missing ones) and the devserver's npm packages. Idempotent and quiet when
# everything is there.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  # toolchain
  build-essential cmake ninja-build ccache mold pkg-config git python3
  # the fuzz targets (libFuzzer and the sanitizers' runtime)
  clang-14 libclang-rt-14-dev
  # calls: WebRTC on webrtcbin with libnice, and the TURN server and the video-room gateway of the calls' network-namespace fixture (iproute2)
  libgstreamer-plugins-bad1.0-dev gstreamer1.0-nice coturn janus iproute2
  # libraries
  qt6-base-dev qt6-base-dev-tools qcoro-qt6-dev qt6-websockets-dev qt6-webengine-dev
  nlohmann-json3-dev qtkeychain-qt6-dev libicu-dev libsimdjson-dev libssl-dev
  # passkeys on security keys (FIDO2 over USB HID)
  libfido2-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  # spell checking, video posters (and the test videos), JPEG writing
  libhunspell-dev hunspell-en-us hunspell-ru libavformat-dev libavcodec-dev libswscale-dev libavutil-dev ffmpeg libjpeg62-turbo-dev libxcb1-dev
  # the face photo's PNG stills: one-pass inflate
  libdeflate-dev
  # HTML paste (an HTML5 parser), QR codes (write and read back), playback on Qt Multimedia (its GStreamer backend), recording on
  # GStreamer, the PulseAudio test fixture, the clipboard's other program, keyboard layouts, the desktop default for "pelorin:" links (xdg-mime)
  libgumbo-dev libqrencode-dev libzxing-dev qt6-multimedia-dev libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-libav
  gstreamer1.0-tools pulseaudio pulseaudio-utils xclip x11-xkb-utils xdg-utils
  # the input-language switch on X11 (XKB group lock)
  libx11-dev
  # the avatar picture's PNG writer (zlib level 1, one filter)
  libpng-dev
  # printing: the print fonts, the preview's PDF pages, the text maps of written PDFs (libqpdf), the checks on them
  fonts-roboto-unhinted qt6-pdf-dev libqpdf-dev poppler-utils qpdf
  # printing to CUPS (the PDF itself goes to the queue) and its integration test: a private cupsd with a PDF printer
  cups printer-driver-cups-pdf libcups2-dev
  # Windows cross-build and its tests
  g++-mingw-w64-x86-64-posix wine64 wine
  # the update installer's signature test (a foreign publisher's Authenticode signature)
  osslsigncode
  # the taskbar badge's label font (metrics of the Windows badge font)
  fonts-liberation2
  # the call bar's clock: a face whose figures are all one width
  fonts-dejavu-core
  # headless UI runs and screenshots (gdbus: the tray test's calls on the program's bus)
  libglib2.0-bin
  xvfb xauth x11-apps imagemagick qt6-image-formats-plugins fonts-noto-core fonts-noto-ui-core fonts-noto-color-emoji xdotool
  # the emoji table's source data (emoji-test.txt, CLDR keyword annotations)
  unicode-data unicode-cldr-core
  # the local API host and its test CA
  nodejs openssl
  # the secret service that the key-store test runs against
  gnome-keyring dbus
  # the demo's notification service (scripts/run.sh: banners on its private session bus)
  dunst
  # the test CA for the embedded browser (an NSS database)
  libnss3-tools
  # the benchmarks' floors: the same bytes through a bare XML and a bare markdown parser
  libpugixml-dev libcmark-dev
  # the face analysis's fixture models (written at build time by the system python3)
  python3-onnx
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if [ -f devserver/package-lock.json ]; then
  if [ ! -d devserver/node_modules ] || [ devserver/package-lock.json -nt devserver/node_modules/.package-lock.json ]; then
    echo "setup: installing devserver npm packages"
    (cd devserver && npm ci --no-audit --no-fund --loglevel=error)
  fi
fi

# ONNX Runtime's released binaries (the .so and the DLL) for the face analysis;
# its install scripts (which would fetch more) are not run.
ort_dir=host_common/onnxruntime
if [ ! -d $ort_dir/node_modules ] || [ $ort_dir/package-lock.json -nt $ort_dir/node_modules/.package-lock.json ]; then
  echo "setup: installing ONNX Runtime"
  (cd $ort_dir && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
fi

# CommonMark's examples for the markdown conformance test.
spec_dir=app_ui_kit/test/markdown/commonmark_spec
if [ ! -d $spec_dir/node_modules ] || [ $spec_dir/package-lock.json -nt $spec_dir/node_modules/.package-lock.json ]; then
  echo "setup: installing the CommonMark examples"
  (cd $spec_dir && npm ci --no-audit --no-fund --loglevel=error)
fi

# The print fonts (SIL OFL; their licences are copied beside them): Roboto and
# Noto Sans Arabic and Bengali from the Debian packages, Roboto Mono and the
# monochrome Noto Emoji from npm.
fonts=assets/fonts
fonts_npm=$fonts/npm
if [ ! -d $fonts_npm/node_modules ] || [ $fonts_npm/package-lock.json -nt $fonts_npm/node_modules/.package-lock.json ]; then
  echo "setup: installing the print fonts"
  (cd $fonts_npm && npm ci --no-audit --no-fund --loglevel=error)
fi
roboto=/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF
noto=/usr/share/fonts/truetype/noto
expo=$fonts_npm/node_modules/@expo-google-fonts
for f in Roboto-Regular Roboto-Bold Roboto-Italic Roboto-BoldItalic; do
  install -m 644 -C $roboto/$f.ttf $fonts/$f.ttf
done
for f in NotoSansArabic-Regular NotoSansBengali-Regular; do
  install -m 644 -C $noto/$f.ttf $fonts/$f.ttf
done
# Noto Sans CJK for Chinese, Japanese and Korean text, taken out of its Debian
# package without installing it: installed, fontconfig would offer it to every
# screen as a fallback, and the screens' text would change with the machine.
if [ ! -f $fonts/NotoSansCJK-Regular.ttc ]; then
  cjk=$(mktemp -d)
  (cd "$cjk" && { apt-get download -qq fonts-noto-cjk 2>/dev/null || { apt-get update -qq && apt-get download -qq fonts-noto-cjk 2>/dev/null; }; } &&
    dpkg-deb -x fonts-noto-cjk_*.deb root)
  install -m 644 "$cjk"/root/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc $fonts/NotoSansCJK-Regular.ttc
  install -m 644 "$cjk"/root/usr/share/doc/fonts-noto-cjk/copyright $fonts/LICENSE-NotoSansCJK.txt
  rm -rf "$cjk"
fi
install -m 644 -C $expo/roboto-mono/400Regular/RobotoMono_400Regular.ttf $fonts/RobotoMono-Regular.ttf
install -m 644 -C $expo/noto-emoji/400Regular/NotoEmoji_400Regular.ttf $fonts/NotoEmoji-Regular.ttf
install -m 644 -C /usr/share/doc/fonts-roboto-unhinted/copyright $fonts/LICENSE-Roboto.txt
install -m 644 -C /usr/share/doc/fonts-noto-core/copyright $fonts/LICENSE-NotoSans.txt
install -m 644 -C $expo/roboto-mono/LICENSE_FONT $fonts/LICENSE-RobotoMono.txt
install -m 644 -C $expo/noto-emoji/LICENSE_FONT $fonts/LICENSE-NotoEmoji.txt

if [ -x scripts/make_test_ca.sh ]; then
  scripts/make_test_ca.sh >/dev/null
fi

# The demo chats' attachments, served by the devserver's file store.
if [ -x scripts/make_demo_files.sh ]; then
  scripts/make_demo_files.sh build/demo-files
fi
