/*
 * Saves the rows of a tree list as comma-separated text in a file the operator picks, then reports
 * success or failure in a message box. The path comes from the installed chooser or, without one,
 * from the real dialog. ListViewCsvText builds the whole text in memory before anything is
 * written.
 */
#include "config/list_export.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QTreeWidget>

#include "config/message_box.h"
#include "config/program_folder.h"

namespace {

class DialogChooser : public SaveFileChooser {
  public:
    QString ChooseSaveFile(const QString& folder, const QString& filter) override {
        return QFileDialog::getSaveFileName(nullptr, QString(), folder, filter);
    }
};

// Returned by reference so that SetSaveFileChooser can assign through it. The pointer is not
// owned: an installed chooser must live until it is replaced.
SaveFileChooser*& Installed() {
    static SaveFileChooser* chooser = nullptr;
    return chooser;
}

QString Field(const QString& text) {
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\r') &&
        !text.contains(u'\n')) {
        return text;
    }
    QString quoted = text;
    // Inner quotes are doubled before the outer pair goes on: say "hi" becomes "say ""hi""".
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

// Restores the pointer however the export ends.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

SaveFileChooser* SetSaveFileChooser(SaveFileChooser* chooser) {
    SaveFileChooser* old = Installed();
    Installed() = chooser;
    return old;
}

namespace Mod_GeneralFun {

QByteArray ListViewCsvText(const QTreeWidget* list, int first_column) {
    QString out;
    const int columns = list->columnCount();
    const QTreeWidgetItem* header = list->headerItem();
    // `k` counts columns from 1 while Qt counts from 0, hence k - 1. With three columns and
    // first_column 2, texts 1 and 2 are written, and the line ends in a comma.
    for (int k = first_column; k <= columns; ++k) out += Field(header->text(k - 1)) + u',';
    out += QStringLiteral("\r\n");
    // Only top-level items become rows; children of an item would not be written.
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = list->topLevelItem(row);
        for (int k = first_column; k <= columns; ++k) out += Field(item->text(k - 1)) + u',';
        out += QStringLiteral("\r\n");
    }
    return out.toUtf8();
}

bool fnc_ListViewToCsv(QTreeWidget* list, const QString& first_column) {
    const QString folder = ProgramFolder::Join(ProgramFolder::Get(), QStringLiteral("ExcelOutput"));
    const QString filter = QStringLiteral("Excel Files(*.csv)");
    DialogChooser dialog;
    SaveFileChooser* chooser = Installed() ? Installed() : &dialog;
    const QString path = chooser->ChooseSaveFile(folder, filter);
    if (path.isEmpty()) return false;

    bool ok = false;
    {
        // The block ends before the message boxes below, so the operator does not meet them under
        // a wait cursor.
        WaitCursor wait;
        // Any value but "2", blank included, exports every column.
        const int first = first_column.trimmed() == QLatin1String("2") ? 2 : 1;
        // QSaveFile writes to a temporary file and replaces the target only in commit(), so a
        // failed export leaves an existing file as it was.
        QSaveFile file(path);
        ok = file.open(QIODevice::WriteOnly) && file.write(ListViewCsvText(list, first)) >= 0 &&
             file.commit();
    }
    if (!ok) {
        ShowMessage(QStringLiteral("[ERROR] The list could not be saved to ") + path,
                    QStringLiteral("ERROR"), MsgButtons::Ok, MsgIcon::Critical);
        return false;
    }
    ShowMessage(QFileInfo(path).absoluteFilePath(), QStringLiteral("confirm"), MsgButtons::Ok,
                MsgIcon::Information);
    return true;
}

}  // namespace Mod_GeneralFun
