// Shows the dialog on a real display (Xvfb), searches with the environment's targets, picks
// the first terminal and saves the screen as a PNG: a look at what the operator sees.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <cstdio>

#include "zentrimdlg.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zentrim_screenshot OUTPUT.png\n");
        return 2;
    }
    QApplication app(argc, argv);
    zentrim::CZentrimDlg dialog;
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog)) return 1;
    dialog.findChild<QLineEdit*>("c1000")->setText("1000");
    dialog.findChild<QPushButton*>("c1001")->click();
    auto* list = dialog.findChild<QTableWidget*>("c1004");
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    QTest::qWait(300);
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    return shot.save(argv[1]) ? 0 : 1;
}
