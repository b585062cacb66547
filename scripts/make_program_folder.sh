#!/usr/bin/env bash
# Usage: scripts/make_program_folder.sh FOLDER SCHEMA_SQL
# Lays out a program folder for Portora_DUZE: Database/Database.MDB made from SCHEMA_SQL with
# two sample controllers (on 127.0.0.2 and 127.0.0.3), an empty English language file and a
# Setup.INI choosing TCP/IP. What exists already is kept, so its data survive. Everything in
# the folder ends up readable by its owner only (files 0600, folders 0700), including what an
# earlier run left wider. Exits 2 on a usage error.
set -euo pipefail

if (($# != 2)); then
    echo "usage: $0 FOLDER SCHEMA_SQL" >&2
    exit 2
fi
folder=$1
schema=$2
if [[ ! -f "$schema" ]]; then
    echo "make_program_folder: no such file: $schema" >&2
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
SQL
    mv "$database.new" "$database"
fi
if [[ ! -e "$folder/MultiLanguage/LANGUAGE_ENG.TXT" ]]; then
    # The English texts are built in.
    : >"$folder/MultiLanguage/LANGUAGE_ENG.TXT"
fi
if [[ ! -e "$folder/SystemSetup/Setup.INI" ]]; then
    printf '[COMMUNICATION]\r\nISCommTypeTcpIp=1\r\n' >"$folder/SystemSetup/Setup.INI"
fi
