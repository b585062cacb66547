/*
 * Builds the whole about box in its constructor, with every widget a child of the dialog, so Qt
 * deletes them together with it.
 */
#include "about_dlg.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QStyle>

namespace zentrim {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("About Zentrim");
    auto* grid = new QGridLayout(this);
    auto* icon = new QLabel(this);
    icon->setPixmap(windowIcon().pixmap(32, 32));
    grid->addWidget(icon, 0, 0, 2, 1);
    grid->addWidget(new QLabel("Zentrim, Version 1.7.0.160505", this), 0, 1);
    grid->addWidget(new QLabel("Quick configuration of door-access terminals", this), 1, 1);
    auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(ok, &QDialogButtonBox::accepted, this, &QDialog::accept);
    grid->addWidget(ok, 0, 2);
    // Comes last because the hint covers only what the grid already holds.
    setFixedSize(sizeHint());
}

}  // namespace zentrim
