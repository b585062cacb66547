#!/usr/bin/env bash
# Usage: program_folder_layout_test.sh MAKE_PROGRAM_FOLDER SCHEMA_SQL
# Lays out a program folder fresh and over one an earlier run left readable by everyone, and
# checks that every entry is its owner's only, the database holds the two sample controllers
# and existing data are kept.
set -euo pipefail

make_folder=$1
schema=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
umask 022 # a permissive mask, so only the script can make the entries private

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Every file 0600 and every folder 0700, the folder itself included.
check_modes() {
    local wide
    wide=$(find "$1" \( -type d ! -perm 0700 \) -o \( ! -type d ! -perm 0600 \))
    [[ -z "$wide" ]] || fail "$2: not the owner's only: $wide"
}

query() {
    sqlite3 "$1/Database/Database.MDB" "$2"
}

check_controllers() {
    local got
    got=$(query "$1" "SELECT ControllerName || '@' || Address FROM SetupTcpip ORDER BY RowOrder")
    [[ "$got" == $'Front Door@127.0.0.2\nBack Door@127.0.0.3' ]] ||
        fail "$2: controllers are [$got]"
}

# Fresh.
fresh="$work/fresh"
"$make_folder" "$fresh" "$schema"
for f in Database/Database.MDB MultiLanguage/LANGUAGE_ENG.TXT SystemSetup/Setup.INI; do
    [[ -f "$fresh/$f" ]] || fail "fresh: no $f"
done
check_modes "$fresh" "fresh"
check_controllers "$fresh" "fresh"

# Over what an earlier run left readable by everyone.
old="$work/old"
mkdir -p "$old/SystemSetup" "$old/History/2024" "$old/PhotoLog"
printf '[COMMUNICATION]\r\nISCommTypeTcpIp=0\r\n' >"$old/SystemSetup/Setup.INI"
echo "event" >"$old/History/2024/01.txt"
echo "error" >"$old/err_2024.txt"
chmod 0755 "$old" "$old/SystemSetup" "$old/History" "$old/History/2024" "$old/PhotoLog"
chmod 0644 "$old/SystemSetup/Setup.INI" "$old/History/2024/01.txt" "$old/err_2024.txt"
"$make_folder" "$old" "$schema"
check_modes "$old" "earlier run"
check_controllers "$old" "earlier run"
[[ "$(cat "$old/SystemSetup/Setup.INI")" == $'[COMMUNICATION]\r\nISCommTypeTcpIp=0\r' ]] ||
    fail "earlier run: Setup.INI was replaced"
[[ "$(cat "$old/History/2024/01.txt")" == "event" ]] || fail "earlier run: history lost"

# A second run over a database holding data keeps them.
query "$fresh" "INSERT INTO Member (UserID) VALUES ('00000042')"
chmod 0644 "$fresh/Database/Database.MDB"
"$make_folder" "$fresh" "$schema"
check_modes "$fresh" "second run"
check_controllers "$fresh" "second run"
[[ "$(query "$fresh" "SELECT UserID FROM Member")" == "00000042" ]] ||
    fail "second run: the database was replaced"

if ((failures > 0)); then
    exit 1
fi
echo "program folder layout: all checks passed"
