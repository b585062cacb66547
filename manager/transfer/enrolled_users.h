// A user enrolled at a controller read back into the user table, the database and the template
// files. k is the controller's position (1 to ControllerCount), userID the user's UserID text.
#pragma once

#include <QString>

namespace Mod_Database {

// Shows "Auto save Enrolldata Error : Did not enable controller" when the controller cannot be
// acquired; four failed reads change nothing and go to the error log. The last master who can
// log in keeps the class, takes the rest and is named in the error log.
void fnc_AutoSaveEnrollUser(int k, const QString& userID);

}  // namespace Mod_Database
