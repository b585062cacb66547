// Export of a report list to a comma-separated text file.
#pragma once

#include <QByteArray>
#include <QString>

class QTreeWidget;

// The save-file dialog, behind a seam so that tests name the file.
class SaveFileChooser {
  public:
    virtual ~SaveFileChooser() = default;
    // The chosen file, or empty when the operator cancelled.
    virtual QString ChooseSaveFile(const QString& folder, const QString& filter) = 0;
};

// Installs the chooser to use (null: the real dialog) and returns the previous one.
SaveFileChooser* SetSaveFileChooser(SaveFileChooser* chooser);

namespace Mod_GeneralFun {

// The file's bytes: a header line and one line a row, columns first_column to the last, each
// field followed by ","; lines end in CR LF. A field holding a comma, a quote or a line break
// is quoted, quotes doubled.
QByteArray ListViewCsvText(const QTreeWidget* list, int first_column);

// Asks for a file in "ExcelOutput" below the program folder, writes the list and shows how many
// rows went to which file. first_column: "1" for every column, "2" to leave out the first. A
// cancelled dialog ends quietly; a failed write is reported. True when the file was written.
bool fnc_ListViewToCsv(QTreeWidget* list, const QString& first_column);

}  // namespace Mod_GeneralFun
