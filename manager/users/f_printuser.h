// F_PrintUser: the user report. Users of the user table picked by user, department and
// position, listed and saved as a CSV file.
#pragma once

#include <QDialog>
#include <array>

#include "config/search_window_frame.h"

class QGroupBox;
class QKeyEvent;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTreeWidget;

class F_PrintUser : public QDialog, public SearchWindowFrame {
    Q_OBJECT

  public:
    explicit F_PrintUser(QWidget* parent = nullptr);

    void ComponentDisplay();
    // The number of users the last search found.
    int FoundCount() const { return found_; }

    QListWidget* ListUser = nullptr;
    QListWidget* ListDepartment = nullptr;
    QListWidget* ListPosition = nullptr;
    QTreeWidget* ListView1 = nullptr;

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void Form_Load();
    void cmdSearch_Click();
    void ListView1_ColumnClick(int column);

    int found_ = 0;
};
