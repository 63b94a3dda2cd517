#!/usr/bin/env bash
# Quillet's one entry point for set-up:
#   scripts/quillet.sh run   installs what is missing, builds the program, starts it
#   scripts/quillet.sh test  installs what is missing, builds everything, runs every test
# Safe to run again: it installs only what is missing and builds incrementally.
set -euo pipefail

cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD_DIR=${QUILLET_BUILD_DIR:-$ROOT/build}

DEB_PACKAGES=(
    # build
    cmake ninja-build g++ ccache pkg-config fonttools
    qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-l10n-tools qt6-webengine-dev qt6-webengine-dev-tools qt6-declarative-dev
    qt6-webchannel-dev qt6-multimedia-dev qt6-svg-dev qt6-5compat-dev libpsl-dev libfontconfig-dev
    libgl-dev libvulkan-dev libxkbcommon-dev libcurl4-openssl-dev libssh-dev libbenchmark-dev
    libxxhash-dev
    qtkeychain-qt6-dev
    # run
    fonts-wine fonts-dejavu-core
    # WebP, a picture kind steps show, has its reader among Qt's extra image format plugins
    qt6-image-formats-plugins
    # video thumbnails: Qt Multimedia's FFmpeg back end, whose decoders (libavcodec, libavformat,
    # libswscale) come with the library itself; the GStreamer back end would need three plugin sets
    libqt6multimedia6
    # test: servers and tools on loopback, a browser for the published site, a screen for the GUI
    python3 python3-pyftpdlib python3-openssl python3-paramiko vsftpd openssh-server openssh-client lftp openssl
    # libraries of pure-ftpd and proftpd, which run unpacked (see unpack_test_servers)
    libsodium23 libcap2 libpam0g libhiredis0.14 libmemcached11 libmemcachedutil2 libpcre2-posix3 libidn2-0
    chromium xvfb xauth xdotool
    # test: a Secret Service in a private session bus for the FTP passwords
    dbus-daemon gnome-keyring
)

as_root() {
    if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

install_packages() {
    local missing=()
    for package in "${DEB_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' \
            || missing+=("$package")
    done
    # Node.js may come from elsewhere than Debian; only install Debian's when there is none.
    command -v node >/dev/null || missing+=(nodejs)
    command -v npm >/dev/null || missing+=(npm)
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        as_root apt-get update
        # Debian starts the servers' system services on install; the tests start their own.
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
    fi
}

# pure-ftpd and proftpd conflict with vsftpd as installed packages (each is "the" ftp-server), so the
# tests run them from their packages unpacked into the build folder, never as system services.
TEST_SERVER_PACKAGES=(pure-ftpd proftpd-core proftpd-mod-crypto)

unpack_test_servers() {
    local target=$BUILD_DIR/test-servers
    [ -x "$target/root/usr/sbin/pure-ftpd" ] && [ -f "$target/root/usr/lib/proftpd/mod_tls.so" ] && return 0
    mkdir -p "$target/debs" "$target/root"
    (cd "$target/debs" && apt-get download "${TEST_SERVER_PACKAGES[@]}")
    for deb in "$target"/debs/*.deb; do
        dpkg-deb -x "$deb" "$target/root"
    done
}

install_node_modules() {
    local stamp=node_modules/.quillet-lock
    if [ ! -f "$stamp" ] || ! cmp -s package-lock.json "$stamp"; then
        npm ci --no-audit --no-fund
        cp package-lock.json "$stamp"
    fi
}

# With target names, builds only those (and what they need); without, everything, tests and benchmarks too.
build() {
    local targets=()
    [ $# -gt 0 ] && targets=(--target "$@")
    cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release
    cmake --build "$BUILD_DIR" --parallel "$(nproc)" "${targets[@]}"
}

# The embedded browser's sandbox refuses to run for root, and the program needs no root rights.
launch_as_user() {
    if [ "$(id -u)" != 0 ]; then
        "$@"
    elif [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
        local keep=() name
        for name in DISPLAY XAUTHORITY WAYLAND_DISPLAY XDG_RUNTIME_DIR; do
            [ -n "${!name:-}" ] && keep+=("$name=${!name}")
        done
        runuser -u "$SUDO_USER" -- env HOME="$(getent passwd "$SUDO_USER" | cut -d: -f6)" "${keep[@]}" "$@"
    else
        echo "Started as root: the embedded browser runs without its sandbox. Start Quillet as a normal user to keep it." >&2
        QTWEBENGINE_DISABLE_SANDBOX=1 "$@"
    fi
}

run_program() {
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
        echo "No display: starting Quillet under Xvfb"
        launch_as_user xvfb-run -a "$BUILD_DIR/src/quillet" "$@"
    else
        launch_as_user "$BUILD_DIR/src/quillet" "$@"
    fi
}

# The first failures of each failing program, from CTest's log: the last lines a long run prints, where a
# reader of only its end still sees why.
say_why_tests_failed() {
    local log="$BUILD_DIR/Testing/Temporary/LastTest.log"
    [ -f "$log" ] || return 0
    echo "Why they failed (from $log):"
    awk '
        /^[0-9]+\/[0-9]+ Testing: / { name = $3; shown = 0; message = 0; failed = 0; next }
        message > 0 { --message; if (shown < 8) { print name ": " substr($0, 1, 300); ++shown }; next }
        # A location follows a skip or a warning too: only that of a failure is kept.
        /^   Loc: / { if (failed && shown < 8) { print name ": " substr($0, 1, 300); ++shown }; failed = 0; next }
        /^(FAIL!| *not ok )/ || (/^ +error: / && !/[|]-$/) {
            if (shown < 8) { print name ": " substr($0, 1, 300); ++shown }
            failed = /^FAIL!/
            next
        }
        /^ +error: [|]-$/ { message = 2 }
    ' "$log"
}

run_tests() {
    unpack_test_servers
    local jobs status=0
    # One more program than cores: the programs wait part of the time on their servers and browsers, and
    # the one beside them keeps the cores at work meanwhile.
    jobs=$(($(nproc) + 1))
    ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$jobs" --timeout 900 || status=$?
    if [ "$status" -ne 0 ]; then
        say_why_tests_failed
    fi
    return "$status"
}

command=${1:-}
shift || true
case "$command" in
    run)
        install_packages
        install_node_modules
        # The program and its resources only: the tests and benchmarks wait for "test".
        build quillet
        run_program "$@"
        ;;
    test)
        install_packages
        install_node_modules
        build
        run_tests
        ;;
    *)
        echo "usage: $0 run|test" >&2
        exit 2
        ;;
esac
