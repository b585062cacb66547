// The about box of the enrolment program.
#pragma once

#include <QDialog>

namespace ravix {

class CAboutDlg : public QDialog {
  public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace ravix
