// The first worksheet of an .xlsx workbook (Office Open XML) for WorkbookReader: the archive
// read through libzip with the inflated parts capped, each part found through the package's
// relationships, and closed again once the cells are read.
#pragma once

#include <QString>
#include <memory>

#include "users/workbook_sheet.h"

namespace users {

// Null with `error` set when the file cannot be read as an .xlsx workbook.
std::unique_ptr<WorkbookSheet> OpenXlsxSheet(const QString& path, QString& error);

}  // namespace users
