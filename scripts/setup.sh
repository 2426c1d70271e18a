#!/usr/bin/env bash
# Shared set-up for run.sh and test.sh: packages, dependency sources, build.
# Every step that is already done is skipped quickly.
# Usage: source scripts/setup.sh   (sets ROOT, BUILD)
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${BUILD:-$ROOT/build}
DEPS=$ROOT/.deps

PACKAGES="cmake ninja-build mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
  binutils-mingw-w64-x86-64 wine wine64 xvfb xauth x11-utils socat googletest dpkg-dev
  imagemagick xdotool openssl osslsigncode python3"

as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

setup_packages() {
  local missing=""
  for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
  done
  [ -z "$missing" ] && return 0
  echo "== installing:$missing"
  as_root apt-get update -q
  DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -q --no-install-recommends $missing
}

# Upstream tarballs of Lua 5.1, LuaSocket and LuaFileSystem from Debian's source packages.
setup_dep_sources() {
  mkdir -p "$DEPS"
  if ls "$DEPS"/lua5.1_*.orig.tar.* "$DEPS"/luasocket_*.orig.tar.* "$DEPS"/lua-filesystem_*.orig.tar.* >/dev/null 2>&1; then
    return 0
  fi
  # deb822 form with the same key as the machine's own bookworm entry, so apt sees no conflict
  local list=/etc/apt/sources.list.d/tavrix-bookworm-src.sources
  if ! grep -rqsE "^(deb-src .*bookworm|Types:.*deb-src)" /etc/apt/sources.list /etc/apt/sources.list.d/; then
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' |
      as_root tee "$list" >/dev/null
  fi
  as_root apt-get update -q
  (cd "$DEPS" && apt-get source --tar-only --download-only lua5.1 luasocket lua-filesystem)
}

configure_and_build() {
  # Paths relative to the tree, so that ccache, where used, shares objects between work trees.
  export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=1
  if [ ! -f "$BUILD/build.ninja" ]; then
    local launcher=()
    if command -v ccache >/dev/null; then
      launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S "$ROOT" -B "$BUILD" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRIX_DEPS_DIR="$DEPS" "${launcher[@]}"
  fi
  cmake --build "$BUILD"
}

# A private Wine prefix under the build folder, one wineserver for the whole run.
setup_wine() {
  export WINEPREFIX=$BUILD/wineprefix
  export WINEDEBUG=-all
  # No Mono/Gecko prompts, no menu entries, and no debugger attached to a crashing
  # test program (it would wait for ever instead of letting the test fail).
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
  if [ -z "${DISPLAY:-}" ]; then
    # The server picks a free display itself and says which once it is ready:
    # two runs starting at once never end up sharing (and killing) one.
    local numfile
    numfile=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$numfile" >/dev/null 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 100); do [ -s "$numfile" ] && break; sleep 0.1; done
    export DISPLAY=":$(head -n 1 "$numfile")"
    rm -f "$numfile"
  fi
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "== creating Wine prefix $WINEPREFIX"
    wineboot -i </dev/null >/dev/null 2>&1 || true
    wineserver -w   # let wineboot's server go, so that ours is the persistent one
  fi
  # Exit 2 means a server already runs for this prefix: it is used as it is.
  wineserver -p </dev/null >/dev/null 2>&1 || true
  WINESERVER_STARTED=1
  # Xvfb has no window manager: with managed windows Wine would wait 2 s for
  # one each time a dialog or popup is hidden.
  if ! grep -qs '"Managed"="N"' "$WINEPREFIX/user.reg"; then
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1 || true
  fi
}

stop_wine() {
  if [ -n "${WINESERVER_STARTED:-}" ]; then wineserver -k 2>/dev/null || true; fi
  if [ -n "${XVFB_PID:-}" ]; then kill "$XVFB_PID" 2>/dev/null || true; fi
}

setup_all() {
  setup_packages
  setup_dep_sources
  configure_and_build
}
