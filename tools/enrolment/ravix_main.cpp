// Ravix: enrols the fingers of the user named on the command line (the template file name).
// The program folder is the executable's, or --folder PATH.
#include <QApplication>
#include <QStringList>

#include "command_line.h"
#include "cravixdlg.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QStringList args = QApplication::arguments();
    args.removeFirst();
    const ravix::CommandLine line =
        ravix::ParseCommandLine(args, QApplication::applicationDirPath());
    ravix::CRavixDlg dialog(line.argument, line.folder.toStdString());
    dialog.EndOnCloseSignals();
    dialog.exec();
    return 0;
}
