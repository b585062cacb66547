// Ravix: enrols the fingers of the user named on the command line (the template file name).
// The program folder is the executable's, or --folder PATH.
#include <QApplication>
#include <QStringList>

#include "cravixdlg.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QStringList args = QApplication::arguments();
    args.removeFirst();
    QString folder = QApplication::applicationDirPath();
    QString name;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == "--folder" && i + 1 < args.size())
            folder = args[++i];
        else if (name.isEmpty())
            name = args[i];
    }
    ravix::CRavixDlg dialog(name, folder.toStdString());
    dialog.exec();
    return 0;
}
