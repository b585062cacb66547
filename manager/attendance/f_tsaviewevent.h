// F_TSAViewEvent: the access report by time shift. Granted events of a range of days and a daily
// window, narrowed by time shift, controller, department, position and function key, listed and
// saved as a CSV file.
#pragma once

#include <QDialog>

#include "attendance/access_report.h"
#include "config/search_window_frame.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTreeWidget;

class F_TSAViewEvent : public QDialog, public SearchWindowFrame {
    Q_OBJECT

  public:
    explicit F_TSAViewEvent(QWidget* parent = nullptr);

    // The filter as the lists and time boxes stand.
    attendance::AccessReportFilter Filter() const;
    int RowCount() const { return row_count_; }

    QDateEdit* DTPickerStart = nullptr;
    QDateEdit* DTPickerEnd = nullptr;
    QComboBox *CboStimeH = nullptr, *CboStimeM = nullptr;
    QComboBox *CboEtimeH = nullptr, *CboEtimeM = nullptr;
    QTabWidget *SSTab_Menu21 = nullptr, *SSTab1 = nullptr, *SSTab2 = nullptr, *SSTab3 = nullptr,
               *SSTab4 = nullptr;
    QListWidget* ListTimeShift = nullptr;
    QListWidget* ListPlace = nullptr;
    QListWidget* ListDep = nullptr;
    QListWidget* ListPos = nullptr;
    QListWidget* ListFkey = nullptr;
    QTreeWidget* ListEvent = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void Form_Load();
    void SizeColumns();
    void cmdSearch_Click();
    void AllButtons_Control(int flag);

    int row_count_ = 0;
};
