// Mod_Database: the one connection to the main database, MainConnection. DatabaseType 0 is an
// SQLite file at Database/Database.MDB; 1 (SQL Server) and 2 (any ODBC driver) go through
// unixODBC. Every table routine borrows this connection and never closes it.
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <cstdint>

#include "config/setup_config.h"

namespace Mod_Database {

// The database file of type 0, whatever its letter case on disk.
QString DatabaseFile(const QString& program_folder);

// What opens the database: for type 0 the database file; for 1 and 2 the ODBC connection text
// (every setting braced when it could end its value); empty for any other type.
QString ConnectionText(const SetupConfig& config, const QString& program_folder);

// Opens MainConnection by the settings, replacing an earlier one. On failure shows
// "[ERROR] Database Connection Error message:..." and returns false; the caller ends the
// program. Any other DatabaseType opens nothing, shows nothing and returns true: the first
// table routine reports the closed connection.
bool fnc_DBConnect(const SetupConfig& config = Setup());

// Closes MainConnection when it is open; nothing otherwise.
void fnc_DBClose();

bool IsOpen();
QSqlDatabase MainConnection();

// The statement that empties a table before a rewrite; empty for a type that deletes nothing.
QString DeleteAllStatement(int16_t database_type, const QString& table);

// The description for a routine that found the connection closed.
QString NotOpenDescription();

}  // namespace Mod_Database
