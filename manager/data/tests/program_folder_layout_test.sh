#!/usr/bin/env bash
# Usage: program_folder_layout_test.sh MAKE_PROGRAM_FOLDER SCHEMA_SQL BIN_DIR
# Lays out a program folder fresh and over one an earlier run left readable by everyone, and
# checks that every entry is its owner's only, the database holds the two sample controllers
# and the five sample users, the language files are ours but for the site's own, existing data
# are kept, and the enrolment program laid in from BIN_DIR starts there as the user editor
# starts it.
set -euo pipefail

make_folder=$1
schema=$2
bin=$3
languages=$(cd "$(dirname "$make_folder")/../manager/config/languages" && pwd)
work=$(mktemp -d)
ravix_pid=
cleanup() {
    if [[ -n "$ravix_pid" ]]; then
        kill "$ravix_pid" 2>/dev/null || true
        wait "$ravix_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
umask 022 # a permissive mask, so only the script can make the entries private

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Every file 0600, every folder and the programs laid in 0700, the folder itself included.
check_modes() {
    local wide
    wide=$(find "$1" \( -type d ! -perm 0700 \) -o \( ! -type d ! -perm 0600 \
        ! \( -perm 0700 \( -name Ravix -o -name '*.so' \) \) \))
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

check_users() {
    local got
    got=$(query "$1" "SELECT UserID || '|' || FirstName || ' ' || LastName || '|' || Department \
        || '|' || Position || '|' || UserClass FROM Member ORDER BY UserID")
    [[ "$got" == $'00000001|Anna Berg|Sales|Manager|0
00000002|Tomas Lind|Engineering|Developer|0
00000003|Mira Holm|Engineering|Team Lead|0
00000004|Jonas Ek|Facilities|Caretaker|0
00000005|Sara Dahl|Reception|Receptionist|0' ]] || fail "$2: users are [$got]"
}

# Ravix and the build's libraries it loads are in the folder, and it finds all of them there.
check_ravix() {
    [[ -x "$1/Ravix" && ! -L "$1/Ravix" ]] || fail "$2: no Ravix program file"
    ! ldd "$1/Ravix" | grep -q "not found" || fail "$2: Ravix misses $(ldd "$1/Ravix" | grep "not found")"
    local library bin_real
    bin_real=$(cd "$bin" && pwd -P)
    while read -r library; do
        [[ "$library" != "$bin_real/"* ]] || fail "$2: Ravix loads $library from the build"
    done < <(ldd "$1/Ravix" | sed -n 's/^.* => \(.*\) (0x[0-9a-f]*)$/\1/p' |
        xargs -r -d '\n' realpath)
}

# Fresh.
fresh="$work/fresh"
"$make_folder" "$fresh" "$schema" "$bin"
for f in Database/Database.MDB SystemSetup/Setup.INI; do
    [[ -f "$fresh/$f" ]] || fail "fresh: no $f"
done
# The user-defined language file starts as the English one.
for f in ENG:ENG KOR:KOR USER:ENG; do
    cmp -s "$fresh/MultiLanguage/LANGUAGE_${f%:*}.TXT" "$languages/LANGUAGE_${f#*:}.TXT" ||
        fail "fresh: LANGUAGE_${f%:*}.TXT is not the shipped LANGUAGE_${f#*:}.TXT"
done
check_modes "$fresh" "fresh"
check_controllers "$fresh" "fresh"
check_users "$fresh" "fresh"
check_ravix "$fresh" "fresh"

# Started as the user editor starts it (in the folder, with the template file name), it runs
# and waits in its window, which says that no fingerprint engine is there.
(cd "$fresh" && exec env -u RAVIX_ENGINE QT_QPA_PLATFORM=offscreen ./Ravix 00000001.dat \
    >"$work/ravix.log" 2>&1) &
ravix_pid=$!
for _ in $(seq 1 12); do
    kill -0 "$ravix_pid" 2>/dev/null || break
    sleep 0.25
done
if kill -0 "$ravix_pid" 2>/dev/null; then
    kill "$ravix_pid"
    wait "$ravix_pid" 2>/dev/null || true
else
    fail "Ravix ended at once: $(cat "$work/ravix.log")"
fi
ravix_pid=

# Over what an earlier run left readable by everyone.
old="$work/old"
mkdir -p "$old/SystemSetup" "$old/History/2024" "$old/PhotoLog"
printf '[COMMUNICATION]\r\nISCommTypeTcpIp=0\r\n' >"$old/SystemSetup/Setup.INI"
echo "event" >"$old/History/2024/01.txt"
echo "error" >"$old/err_2024.txt"
chmod 0755 "$old" "$old/SystemSetup" "$old/History" "$old/History/2024" "$old/PhotoLog"
chmod 0644 "$old/SystemSetup/Setup.INI" "$old/History/2024/01.txt" "$old/err_2024.txt"
"$make_folder" "$old" "$schema" "$bin"
check_modes "$old" "earlier run"
check_ravix "$old" "earlier run"
check_controllers "$old" "earlier run"
[[ "$(cat "$old/SystemSetup/Setup.INI")" == $'[COMMUNICATION]\r\nISCommTypeTcpIp=0\r' ]] ||
    fail "earlier run: Setup.INI was replaced"
[[ "$(cat "$old/History/2024/01.txt")" == "event" ]] || fail "earlier run: history lost"

# A second run over a database holding data keeps them and the site's language file, and lays a
# newer Ravix and our language files in.
query "$fresh" "DELETE FROM Member WHERE UserID <> '00000001'"
query "$fresh" "INSERT INTO Member (UserID) VALUES ('00000042')"
chmod 0644 "$fresh/Database/Database.MDB"
echo "an older build" >"$fresh/Ravix"
: >"$fresh/MultiLanguage/LANGUAGE_ENG.TXT"
printf '1,Granted,Ours\r\n' >"$fresh/MultiLanguage/LANGUAGE_USER.TXT"
"$make_folder" "$fresh" "$schema" "$bin"
check_modes "$fresh" "second run"
check_controllers "$fresh" "second run"
[[ "$(query "$fresh" "SELECT group_concat(UserID) FROM Member")" == "00000001,00000042" ]] ||
    fail "second run: the database was replaced"
cmp -s "$bin/Ravix" "$fresh/Ravix" || fail "second run: Ravix not replaced"
cmp -s "$languages/LANGUAGE_ENG.TXT" "$fresh/MultiLanguage/LANGUAGE_ENG.TXT" ||
    fail "second run: English language file not replaced"
[[ "$(cat "$fresh/MultiLanguage/LANGUAGE_USER.TXT")" == $'1,Granted,Ours\r' ]] ||
    fail "second run: the site's language file was replaced"

# Without a bin folder the folder is laid out without Ravix; a bin folder without it is refused.
bare="$work/bare"
"$make_folder" "$bare" "$schema"
[[ ! -e "$bare/Ravix" ]] || fail "bare: Ravix laid in"
status=0
"$make_folder" "$work/refused" "$schema" "$work" 2>/dev/null || status=$?
((status == 2)) || fail "a bin folder without Ravix: exit $status"

if ((failures > 0)); then
    exit 1
fi
echo "program folder layout: all checks passed"
