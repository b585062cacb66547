// A minimal .xlsx writer for tests and benchmarks that need workbooks made at run time.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <map>
#include <utility>
#include <vector>

namespace managertest {

// One worksheet; rows by number, each row's cells from column 1. A cell of digits alone is a
// number, any other non-empty cell a text, an empty one is left out. False when the file
// could not be written.
bool WriteXlsx(const QString& path, const std::map<int, QStringList>& rows);

// The same workbook with the worksheet part `sheet` and, when not empty, the shared strings
// part `shared`, both as they stand.
bool WriteXlsxParts(const QString& path, const QByteArray& sheet, const QByteArray& shared = {});

// A package's parts by name, in the order they are written.
using XlsxParts = std::vector<std::pair<QString, QByteArray>>;

// The parts of that workbook as a spreadsheet program names them: the content types, the
// package's relationships, xl/workbook.xml and its relationships, the worksheet `sheet` as
// xl/worksheets/sheet1.xml and, when not empty, `shared` as xl/sharedStrings.xml and `styles`
// as xl/styles.xml.
XlsxParts XlsxWorkbookParts(const QByteArray& sheet, const QByteArray& shared = {},
                            const QByteArray& styles = {});

// `parts` with each of `changes` in place of the part of its name, or added after them; a
// change with null bytes removes the part.
XlsxParts ChangedParts(XlsxParts parts, const XlsxParts& changes);

// The parts as a zip archive, each compressed or, with `stored`, stored as it is.
bool WriteZipParts(const QString& path, const XlsxParts& parts, bool stored = false);

}  // namespace managertest
