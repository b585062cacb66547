// F_MainExit: the exit window whose bar counts the close sequence's steps.
#pragma once

#include <QProgressBar>
#include <QWidget>

class F_MainExit : public QWidget {
    Q_OBJECT

  public:
    explicit F_MainExit(QWidget* parent = nullptr);

    QProgressBar* ProgressBar1 = nullptr;
};
