#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing and running Portora need.
# Safe to run again: when every package is already installed it touches nothing.
set -euo pipefail

packages=(
    # toolchain and build
    build-essential binutils g++ cmake ninja-build pkg-config
    clang clang-format libclang-rt-14-dev
    # tests, benchmarks and the tools the tests call
    googletest libgtest-dev libgmock-dev libbenchmark-dev iproute2 procps
    # the door phone's reference coders for its tests
    sox libjpeg-turbo-progs
    # a second opinion on the splash picture's LZO1X-1 blocks
    lzop
    # Qt 6 programs and their databases
    qt6-base-dev qt6-multimedia-dev libqt6sql6-sqlite libqt6sql6-odbc
    # Qt's own texts (the message boxes' buttons) in Korean
    qt6-translations-l10n
    unixodbc-dev odbc-postgresql postgresql sqlite3 libsqlite3-dev
    # the ODBC driver sites register as "SQL SERVER" for their own database
    tdsodbc
    # libraries of the libraries
    libsodium-dev liblzo2-dev libortp-dev libjpeg62-turbo-dev libasound2-dev
    # the company name drawn in the SDK, without a display
    libfreetype-dev libfontconfig-dev
    # user workbooks: .xls and .xlsx readers, and the writers of the test workbooks
    libfreexl-dev libzip-dev libexpat1-dev python3-xlwt python3-openpyxl
    # the map panel's metafile maps: WMF through libwmf (with the fonts it loads at start), EMF
    # through libemf2svg, drawn with Qt SVG
    libwmf-dev fonts-urw-base35 libemf2svg-dev qt6-svg-dev
    # headless display for the program tests
    xvfb
    # "Arial" and "Arial Narrow" of the forms (metric-compatible faces) and Hangul texts
    fonts-liberation fonts-nanum
    # the Chinese language names the tools show ("简体中文", "繁体中文")
    fonts-wqy-zenhei
    # the face of the company-name golden test
    fonts-dejavu-core
)

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    if [[ "$status" != "install ok installed" ]]; then
        missing+=("$package")
    fi
done

if ((${#missing[@]} == 0)); then
    echo "setup: all ${#packages[@]} packages are installed"
    exit 0
fi

if ((EUID == 0)); then
    as_root=()
elif command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
else
    echo "setup: run as root (or install sudo) to install: ${missing[*]}" >&2
    exit 1
fi

echo "setup: installing ${missing[*]}"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y --no-install-recommends "${missing[@]}"
echo "setup: done"
