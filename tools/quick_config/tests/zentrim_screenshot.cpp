// Shows the dialog, searches loopback terminals that answer in Simplified and Traditional
// Chinese, picks the first and saves a PNG: the whole screen under a display (Xvfb), the dialog
// alone on the offscreen platform. A look at what the operator sees, not a test.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <cstdio>

#include "testing/lan_responder.h"
#include "zentrimdlg.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zentrim_screenshot OUTPUT.png\n");
        return 2;
    }
    QApplication app(argc, argv);
    fake::LanResponder responder;
    for (const uint32_t language : {2u, 3u}) {
        fake::LanIdentity t;
        t.uniqueLow = 0x0A0B0C00 + language;
        t.uniqueHigh = 1;
        t.machineId = language;
        t.ip = 0x7F000001;
        t.mask = 0xFF000000;
        t.gateway = 0x7F0000FE;
        t.language = language;
        t.serverIp = 0xC0A80164;
        t.serverPort = 65535;
        t.printerIp = 0xC0A801C8;
        t.firmware = "FW 2.31 2016-05-05";
        responder.AddIdentity(t);
    }
    const uint16_t port = responder.Start();
    if (port == 0) return 1;
    zentrim::CZentrimDlg dialog;
    dialog.lanTargets = [port] {
        return std::optional<zentrim::LanTargets>(
            zentrim::LanTargets{{0x7F000001}, 0x7F000001, port});
    };
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog)) return 1;
    dialog.findChild<QLineEdit*>("c1000")->setText("500");
    dialog.findChild<QPushButton*>("c1001")->click();
    auto* list = dialog.findChild<QTableWidget*>("c1004");
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    QTest::qWait(300);
    const bool offscreen = QGuiApplication::platformName() == "offscreen";
    const QPixmap shot =
        offscreen ? dialog.grab() : QGuiApplication::primaryScreen()->grabWindow(0);
    return shot.save(argv[1]) ? 0 : 1;
}
