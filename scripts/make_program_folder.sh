#!/usr/bin/env bash
# Usage: scripts/make_program_folder.sh FOLDER SCHEMA_SQL [BIN_DIR]
# Lays out a program folder for Portora_DUZE: Database/Database.MDB made from SCHEMA_SQL with
# two sample controllers (on 127.0.0.2 and 127.0.0.3) and five sample users (numbers 1 to 5,
# none of them a master), the three language files and a Setup.INI choosing TCP/IP. What exists
# already is kept, so its data survive, except the English and Korean language files, which are
# ours and laid in afresh; the user-defined one starts as a copy of the English one and is then
# the site's. With BIN_DIR (a build's bin/ folder), the enrolment program Ravix and the build's
# shared libraries it loads are copied in afresh, so the user editor's enrolment buttons find it.
# Everything in the folder ends up readable by its owner only (files 0600, programs and folders
# 0700), including what an earlier run left wider.
# Exits 2 on a usage error.
set -euo pipefail

if (($# != 2 && $# != 3)); then
    echo "usage: $0 FOLDER SCHEMA_SQL [BIN_DIR]" >&2
    exit 2
fi
folder=$1
schema=$2
bin=${3:-}
languages=$(cd "$(dirname "${BASH_SOURCE[0]}")/../manager/config/languages" && pwd)
if [[ ! -f "$schema" ]]; then
    echo "make_program_folder: no such file: $schema" >&2
    exit 2
fi
if [[ -n "$bin" && ! -x "$bin/Ravix" ]]; then
    echo "make_program_folder: no program: $bin/Ravix" >&2
    exit 2
fi

# The folder holds operator password hashes and personal data.
umask 077
mkdir -p "$folder/Database" "$folder/MultiLanguage" "$folder/SystemSetup"
chmod -R u=rwX,go= "$folder"

database="$folder/Database/Database.MDB"
if [[ ! -e "$database" ]]; then
    # Built beside and renamed, so a failed run leaves no half database to be kept next time.
    rm -f "$database.new"
    sqlite3 "$database.new" <"$schema"
    sqlite3 "$database.new" <<'SQL'
INSERT INTO SetupTcpip (RowOrder, ControllerName, ID, Address, Port, Password, Fire)
VALUES (1, 'Front Door', '1', '127.0.0.2', '5005', '0', '0'),
       (2, 'Back Door', '2', '127.0.0.3', '5005', '0', '0');
-- The users of the fake terminals' access records. UserClass 0 is an ordinary user: with no
-- master, the first start still lets the operator in without a password to set one up.
INSERT INTO Member (UserID, FirstName, LastName, UserClass, UserMode, CompanyID, Department,
                    Position, Sex, TelOffice)
VALUES ('00000001', 'Anna', 'Berg', '0', '0', 'E-101', 'Sales', 'Manager', '1', '201'),
       ('00000002', 'Tomas', 'Lind', '0', '0', 'E-102', 'Engineering', 'Developer', '0', '202'),
       ('00000003', 'Mira', 'Holm', '0', '0', 'E-103', 'Engineering', 'Team Lead', '1', '203'),
       ('00000004', 'Jonas', 'Ek', '0', '0', 'E-104', 'Facilities', 'Caretaker', '0', '204'),
       ('00000005', 'Sara', 'Dahl', '0', '0', 'E-105', 'Reception', 'Receptionist', '1', '205');
SQL
    mv "$database.new" "$database"
fi
for name in LANGUAGE_ENG.TXT LANGUAGE_KOR.TXT; do
    cp "$languages/$name" "$folder/MultiLanguage/$name.new"
    mv -f "$folder/MultiLanguage/$name.new" "$folder/MultiLanguage/$name"
done
if [[ ! -e "$folder/MultiLanguage/LANGUAGE_USER.TXT" ]]; then
    cp "$languages/LANGUAGE_ENG.TXT" "$folder/MultiLanguage/LANGUAGE_USER.TXT"
fi
if [[ ! -e "$folder/SystemSetup/Setup.INI" ]]; then
    printf '[COMMUNICATION]\r\nISCommTypeTcpIp=1\r\n' >"$folder/SystemSetup/Setup.INI"
fi
if [[ -n "$bin" ]]; then
    # Copies, not links: Ravix writes its template folders beside its own file, which must be
    # this folder. Each is replaced through a new name, so a running copy keeps its old file.
    program_files=("$bin/Ravix")
    # The build's own libraries it loads (found beside it through its run path); the system's
    # stay where they are. The fingerprint engine is the site's to add.
    bin_real=$(cd "$bin" && pwd -P)
    while read -r library; do
        if [[ "$library" == "$bin_real/"* ]]; then
            program_files+=("$library")
        fi
    done < <(ldd "$bin/Ravix" | sed -n 's/^.* => \(.*\) (0x[0-9a-f]*)$/\1/p' |
        xargs -r -d '\n' realpath)
    for file in "${program_files[@]}"; do
        name=$(basename "$file")
        cp "$file" "$folder/$name.new"
        chmod 0700 "$folder/$name.new"
        mv -f "$folder/$name.new" "$folder/$name"
    done
fi
