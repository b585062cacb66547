// The about box of the quick-configuration tool.
#pragma once

#include <QDialog>

namespace zentrim {

class CAboutDlg : public QDialog {
  public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace zentrim
