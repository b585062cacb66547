// F_PrintEvent: the event search. Stored events picked by dates, time of day, event type,
// controller, user, department and function key, listed and saved as a CSV file.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>

#include "config/search_window_frame.h"
#include "history/event_search.h"

class QComboBox;
class QDateEdit;
class QKeyEvent;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;
class QTreeWidget;

class F_PrintEvent : public QDialog, public SearchWindowFrame {
    Q_OBJECT

  public:
    explicit F_PrintEvent(QWidget* parent = nullptr);

    void AllDisplay();
    // The filters as the lists and time boxes stand.
    history::EventSearchFilter Filter() const;
    int32_t FoundCount() const { return found_; }

    QDateEdit* DTPickerStart = nullptr;
    QDateEdit* DTPickerEnd = nullptr;
    QComboBox* CboStimeH = nullptr;
    QComboBox* CboStimeM = nullptr;
    QComboBox* CboEtimeH = nullptr;
    QComboBox* CboEtimeM = nullptr;
    QListWidget* ListEventType = nullptr;
    QListWidget* ListUser = nullptr;
    QListWidget* ListPlace = nullptr;
    QListWidget* ListDep = nullptr;
    QListWidget* ListFkey = nullptr;
    QTreeWidget* ListEvent = nullptr;

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void Form_Load();
    void cmdSearch_Click();
    void List_Click(QListWidget* list, QListWidgetItem* item);
    void ListEvent_ColumnClick(int column);

    int32_t found_ = 0;
};
