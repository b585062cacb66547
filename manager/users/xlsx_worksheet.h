// The worksheet part of an .xlsx workbook: its cells, each as the text Excel shows for its
// value, with what the workbook's other parts say about them (shared strings, date styles, the
// date system).
#pragma once

#include <QByteArray>
#include <QLatin1String>
#include <QString>
#include <QStringList>
#include <vector>

namespace users {

struct XlsxCell {
    QString text;
    bool error = false;  // an error value (#REF!, #DIV/0! ...)
};

// Rows and, in each, columns counted from 0; a row holds cells up to its last used one.
using XlsxRows = std::vector<std::vector<XlsxCell>>;

// What the other parts of the workbook say about a cell's value.
struct XlsxCellFormats {
    bool date1904 = false;
    QStringList shared;            // the shared strings, by index
    std::vector<bool> dateStyles;  // by cell style: its number format shows a date or time

    // The text of a cell of type `type` ("s", "str", "b", "n" ...) and style `style` whose
    // <v> or inline string is `value`; `error` set for an error value or a shared string that
    // does not exist.
    QString ValueText(QLatin1String type, int style, const QString& value, bool& error) const;
};

// The cells of the worksheet part `part` into `rows`. False with `error` set for a damaged
// part or a cell outside any worksheet; `rows` is cleared then.
bool ParseXlsxWorksheet(const QByteArray& part, const XlsxCellFormats& formats, XlsxRows& rows,
                        QString& error);

}  // namespace users
