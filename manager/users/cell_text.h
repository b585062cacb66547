// The text Excel shows for a number cell and for a date or time serial, shared by the .xls and
// .xlsx sheets of WorkbookReader.
#pragma once

#include <QString>

namespace users {

// The text of a number cell, as WorkbookReader::Cell gives it.
QString NumberCellText(double value);

// A day serial in a date-formatted cell: "YYYY-MM-DD", with " HH:NN:SS" when there is a time of
// day; "HH:NN:SS" for a time alone. The 1900 system counts its phantom 29 February 1900 (serial
// 60); `date1904` chooses the 1904 system. A serial outside Excel's dates reads as a number.
QString SerialText(double serial, bool date1904);

}  // namespace users
