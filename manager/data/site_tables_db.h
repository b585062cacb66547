// Loading the controller, holiday and time-zone tables from the main database and writing
// them back whole. Rows come back in the order they were written.
#pragma once

#include <QString>

namespace Mod_Database {

// Loads SetupTcpip (ISCommTypeTcpIp 1) or SetupSerial into the fields of that mode; the other
// mode's fields keep their contents. Shows nothing: a database error, a Null or a 401st row
// returns false with the description, and the caller stops the program.
bool fnc_ReadControllerTable(QString* description = nullptr);
// The message the start-up shows for a failed controller load.
void ShowReadControllerError(const QString& description);

// The writers replace every row in one transaction: on failure they show their message, the
// table keeps its old rows and they return false. After a failed controller write the caller
// ends the program.
bool fnc_WriteControllerTable();
bool fnc_ReadHolidayTable();
bool fnc_WriteHolidayTable();
bool fnc_ReadTimezoneTable();
bool fnc_WriteTimezoneTable();

}  // namespace Mod_Database
