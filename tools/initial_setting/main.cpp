// CVMSETApp: the initial-setting tool's start. The Windows-only steps (common controls, shell
// manager, socket start-up, the registered window class) have no counterpart here.
#include <QApplication>
#include <QCommandLineParser>

#include "cvmsetdlg.h"
#include "single_instance.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Velmora");
    QCoreApplication::setApplicationName("VMSET");
    QCommandLineParser options;
    const QCommandLineOption folder("folder", "Program folder (touch_key_sense.txt).", "path");
    options.addOption(folder);
    options.addHelpOption();
    options.process(app);

    CVMSETDlg* dialog = nullptr;
    vmset::SingleInstance instance(vmset::SingleInstance::DefaultName());
    const bool first = instance.Claim([&dialog] {
        if (!dialog) return;
        dialog->showNormal();
        dialog->raise();
        dialog->activateWindow();
        // A box open over the dialog comes to the front as well.
        if (QWidget* popup = QApplication::activeModalWidget(); popup && popup != dialog) {
            popup->raise();
            popup->activateWindow();
        }
    });
    if (!first) return 0;

    CVMSETDlg dlg(vmset::Qzpccomm(), options.value(folder));
    dialog = &dlg;
    dlg.exec();
    return 0;
}
