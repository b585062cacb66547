// Loading the table Member into UserTable, and writing and deleting one user.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "data/member_rows.h"

namespace Mod_Database {

// Replaces UserTable by the rows of Member in ascending UserID order. A Null UserID, a
// 32768th row or a database error shows its message and ends the load; the users loaded
// whole before stay, counted. False then.
bool fnc_ReadUserTable();

// fnc_ReadUserTable after ReplaceAllMembers wrote these rows and nothing else has written Member
// since: on the embedded SQLite file, whose TEXT columns give back the texts stored, the table
// is filled from the rows themselves, as the read would fill it, their texts moved into it;
// elsewhere (a site's database may pad or convert what it stores) the rows are read back.
bool LoadReplacedMembers(size_t count, const std::function<NewMember&(size_t i)>& rows);

// Writes entry `index` of UserTable: mode 0 inserts a row, any other mode updates the one row
// stored under `key` (with INTER position 8 "1", also under key's number without leading
// zeros). An update that finds no row or several, or any database error, shows the write
// message and writes nothing. True when the row was written. An update that would take the last
// master who can log in, as Member holds them inside the write, keeps the row's UserClass, ID and
// Password, in the entry too, writes the rest and sets *master_kept.
bool fnc_WriteUser(int16_t mode, int index, const QString& key, bool* master_kept = nullptr);

// Deletes the rows of Member under the UserID of entry `index`, then removes the entry and
// closes the gap. On failure shows the write message and leaves memory as it was. An index
// outside 1 to UserTableCount changes nothing and returns false; so does the last master who
// can log in, as Member holds them inside the delete, with an entry in the error log, no
// message, and *master_kept set.
bool fnc_DeleteUser(int index, bool* master_kept = nullptr);

// Room for one more user: raises UserTableCount and returns the new index with its fields
// cleared, or shows that the table is full (32767 users) and returns 0.
int fnc_AddUserEntry();
// The message that the table is full.
QString TableFullText();

// "00000123" for "123"; a text that is not a number comes back unchanged.
QString FormatDigits(const QString& text, int digits);
// The same for a number: FormatDigits(QString::number(number), digits).
QString PaddedNumber(qint64 number, int digits);

// The display name from the three name parts, skipping empty and "None" parts.
QString ComposeDisplayName(const QString& first, const QString& middle, const QString& last);

}  // namespace Mod_Database
