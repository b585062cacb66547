/*
 * Builds a small fixed-size box with a version label and an OK button that closes it through
 * QDialog::accept; the child widgets belong to the dialog.
 */
#include "about_dlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>

namespace ravix {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("About Ravix");
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel("Ravix Version 1.1", this), 0, 0);
    auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(ok, &QDialogButtonBox::accepted, this, &QDialog::accept);
    grid->addWidget(ok, 0, 1);
    setFixedSize(sizeHint());
}

}  // namespace ravix
