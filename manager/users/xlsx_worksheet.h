// The worksheet part of an .xlsx workbook: its cells, each as the text Excel shows for its
// value, with what the workbook's other parts say about them (shared strings, date styles, the
// date system).
#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringList>
#include <functional>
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

// Reads up to `size` bytes of the part into `to`: the count read, 0 at the part's end, -1 when
// the part cannot be read on.
using XlsxPartRead = std::function<qint64(char* to, qint64 size)>;

// The cells of the worksheet part that `read` gives, a block at a time, into `rows`. False with
// `error` set for damaged XML or a cell outside any worksheet, and false with `error` empty
// when `read` failed; `rows` is cleared then.
bool ParseXlsxWorksheet(const XlsxPartRead& read, const XlsxCellFormats& formats, XlsxRows& rows,
                        QString& error);

}  // namespace users
