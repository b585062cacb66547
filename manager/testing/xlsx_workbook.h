// A minimal .xlsx writer for tests and benchmarks that need workbooks made at run time.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <map>

namespace managertest {

// One worksheet; rows by number, each row's cells from column 1. A cell of digits alone is a
// number, any other non-empty cell a text, an empty one is left out. False when the file
// could not be written.
bool WriteXlsx(const QString& path, const std::map<int, QStringList>& rows);

// The same workbook with the worksheet part `sheet` and, when not empty, the shared strings
// part `shared`, both as they stand.
bool WriteXlsxParts(const QString& path, const QByteArray& sheet, const QByteArray& shared = {});

}  // namespace managertest
