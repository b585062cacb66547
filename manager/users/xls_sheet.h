// The first worksheet of an .xls workbook for WorkbookReader: the cells read by libfreexl in a
// child process, with the boolean and error cells told apart from the BOOLERR records.
#pragma once

#include <QString>
#include <memory>

#include "users/workbook_sheet.h"

namespace users {

// Null with `error` set when the file cannot be read as an .xls workbook.
std::unique_ptr<WorkbookSheet> OpenXlsSheet(const QString& path, QString& error);

}  // namespace users
