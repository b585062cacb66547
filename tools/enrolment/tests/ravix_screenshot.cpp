// Shows the dialog on a real display (Xvfb), enrols one finger through the stand-in engine
// that RAVIX_ENGINE and RAVIX_ENGINE_SCRIPT name, and saves the screen as a PNG.
#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <cstdio>

#include "cravixdlg.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: ravix_screenshot PROGRAM_FOLDER OUTPUT.png\n");
        return 2;
    }
    QApplication app(argc, argv);
    struct Quiet : ravix::RavixBeeps {
        void Beep(unsigned) override {}
    } beeps;
    ravix::CRavixDlg dialog("00000042.dat", argv[1], nullptr, &beeps);
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog)) return 1;
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        if (b->text() == "Register Start") b->click();
    QTest::qWait(300);
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    return shot.save(argv[2]) ? 0 : 1;
}
