// WorkbookReader: the first worksheet of an Excel workbook, .xls (BIFF, through libfreexl in a
// child process) or .xlsx (Office Open XML, through libzip and expat, with the inflated parts
// capped), each cell as the text Excel shows for its value.
#pragma once

#include <QString>
#include <memory>
#include <optional>

namespace users {

class WorkbookSheet;

class WorkbookReader {
  public:
    WorkbookReader();
    ~WorkbookReader();
    WorkbookReader(const WorkbookReader&) = delete;
    WorkbookReader& operator=(const WorkbookReader&) = delete;

    // Opens the workbook and its first worksheet; the format is told by the file's content,
    // not its name. False, with Error() set, for a file that is no workbook, is damaged or
    // needs more memory than there is.
    bool Open(const QString& path);
    // Open, on a thread of its own while the window's thread runs its events, so that the
    // window keeps answering however long the workbook takes to read. The reader is not to be
    // used from those events. Elsewhere than on the window's thread, the same as Open.
    bool OpenWhileWindowRuns(const QString& path);
    // Gives the workbook back; opening again or destroying the reader does it too.
    void Close();
    bool IsOpen() const;
    QString Error() const;

    // The number of the last row that holds a cell (1 for the first row); 0 for an empty
    // sheet. Empty rows above the first used row count.
    int LastRow() const;

    // Row and column counted from 1. The value as text: "" for an empty cell, whole numbers
    // without a fraction or exponent ("12"), other numbers with up to 15 significant digits
    // ("12.5"), dates "YYYY-MM-DD" (with " HH:NN:SS" when there is a time of day), times
    // "HH:NN:SS", booleans "True" and "False", texts as they stand. Nothing for an error
    // value (#REF!, #DIV/0! ...).
    std::optional<QString> Cell(int row, int column) const;
    // True when the cell of `row` and the cell of `other_row` in `column` are known to hold
    // the same value, so that Cell gives the same for both; found without making the texts.
    bool SameCell(int row, int other_row, int column) const;

  private:
    std::unique_ptr<WorkbookSheet> sheet_;
    QString error_;
};

}  // namespace users
