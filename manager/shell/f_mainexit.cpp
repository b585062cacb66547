/*
 * Builds a small fixed-size window in the middle of its screen, with a logo above a progress bar
 * whose range and value are left to the code that shows it.
 */
#include "shell/f_mainexit.h"

#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>

#include "config/program_folder.h"
#include "shell/startup.h"

F_MainExit::F_MainExit(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("F_MainExit"));
    setWindowTitle(QStringLiteral("Program End"));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    auto* layout = new QVBoxLayout(this);
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setFixedSize(480, 120);
    picture->setScaledContents(true);
    // Without a logo file the label stays empty but keeps its 480 by 120 pixels.
    if (const QString logo = Startup::LogoFile(ProgramFolder::Get()); !logo.isEmpty()) {
        picture->setPixmap(QPixmap(logo));
    }
    layout->addWidget(picture, 0, Qt::AlignHCenter);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    layout->addWidget(ProgressBar1);
    // The size is fixed after the last widget is added, and before rect() is used to centre the
    // window.
    setFixedSize(sizeHint());
    if (const QScreen* screen = this->screen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}
