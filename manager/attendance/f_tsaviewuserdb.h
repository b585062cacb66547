// F_TSAViewUserDB: the user report by time shift. Users of the user table with their shift,
// department, position and company ID, picked by user, shift, department and position, listed
// and saved as a CSV file.
#pragma once

#include <QDialog>

#include "config/search_window_frame.h"

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTreeWidget;

class F_TSAViewUserDB : public QDialog, public SearchWindowFrame {
    Q_OBJECT

  public:
    explicit F_TSAViewUserDB(QWidget* parent = nullptr);

    int RowCount() const { return row_count_; }

    QListWidget* ListUser = nullptr;
    QListWidget* ListTimeShift = nullptr;
    QListWidget* ListDep = nullptr;
    QListWidget* ListPos = nullptr;
    QTreeWidget* ListResult = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void Form_Load();
    void SizeColumns();
    void cmdSearch_Click();
    void AllButtons_Control(int flag);

    int row_count_ = 0;
    int user_count_ = 0;  // the users the lists were filled from
};
