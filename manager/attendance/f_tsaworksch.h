// F_TSAWorkSch: the items of one work schedule of one time shift, with a timing chart drawn
// from the controls.
#pragma once

#include <QDialog>
#include <array>
#include <optional>
#include <vector>

#include "config/mod_tsainifile.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTabBar;

// Edits the schedule named by the two current numbers. Three private tables pair an item number
// with the controls that hold its value, so a new item's control needs its entry there as well as
// its pointer here.
class F_TSAWorkSch : public QDialog {
    Q_OBJECT

  public:
    // More than 24 columns, so an hour past midnight has a place of its own: 26 lies to the right
    // of 23.
    static constexpr int kHours = 36;  // "00" .. "35"
    // The highest bar number, not the number of panels.
    static constexpr int kBars = 29;

    explicit F_TSAWorkSch(QWidget* parent = nullptr);

    void SSTABDisplayAll();
    void SetDataToComponent();
    void SetDataFromComponent();
    void cmdRefresh_Click();
    // The chart position of a time: its hour column's left edge plus the minute's share.
    int GetPoint(int hour, int minute) const;

    int CurrentShift() const { return current_shift_; }
    int CurrentSchedule() const { return current_schedule_; }

    QTabBar* SSTabTimeShift = nullptr;
    QTabBar* SSTabWorkSchedule = nullptr;
    // Indexed by item number; element 0 belongs to no day and starts as null.
    std::array<QCheckBox*, 9> CheckDay{};  // items 1 (holiday) .. 8 (Saturday)
    QCheckBox* CheckLunEnable = nullptr;
    QComboBox *CboAttFKey = nullptr, *CboAttController = nullptr;
    QComboBox *CboAttTypicalH = nullptr, *CboAttTypicalM = nullptr;
    QComboBox *CboAttEnaStaH = nullptr, *CboAttEnaStaM = nullptr;
    QComboBox *CboAttEnaEndH = nullptr, *CboAttEnaEndM = nullptr;
    QComboBox *CboLeaFKey = nullptr, *CboLeaController = nullptr;
    QComboBox *CboLeaTypicalH = nullptr, *CboLeaTypicalM = nullptr;
    QComboBox *CboLeaEnaStaH = nullptr, *CboLeaEnaStaM = nullptr;
    QComboBox *CboLeaEnaEndH = nullptr, *CboLeaEnaEndM = nullptr;
    QComboBox *CboLunEnaStaH = nullptr, *CboLunEnaStaM = nullptr;
    QComboBox *CboLunEnaEndH = nullptr, *CboLunEnaEndM = nullptr;
    std::array<QComboBox*, 4> CboOTType{};  // bands 1..3
    std::array<QComboBox*, 4> CboOTEnaStaH{}, CboOTEnaStaM{}, CboOTEnaEndH{}, CboOTEnaEndM{};
    std::array<QLabel*, kHours> SSPanelGrid{};
    // Elements start as null and the numbering has gaps, such as 10 and 12 to 16, so a loop over 1
    // to kBars must test each pointer.
    std::array<QLabel*, kBars + 1> SSPanelLine{};  // 1..9, 11, 17..19, 27..29
    QPushButton* cmdRefresh = nullptr;
    QPushButton* cmdOK = nullptr;

  private:
    struct TimeControls {
        int item;
        QComboBox* hour;
        QComboBox* minute;
    };
    struct ListControl {
        int item;
        QComboBox* list;
    };

    void BuildControls();
    void Form_Load();
    void cmdOK_Click();
    // An empty result stays distinct from the time 0, and PlaceBar takes the same type for both
    // ends, so a missing time needs no reserved number.
    std::optional<int> TimeOf(QComboBox* hour, QComboBox* minute) const;
    void PlaceBar(int bar, std::optional<int> from, std::optional<int> to, bool shown);

    std::vector<TimeControls> times_;
    std::vector<ListControl> numbered_lists_;    // list index = the item's value
    std::vector<ListControl> controller_lists_;  // the item is the entry's text
    std::array<int, kBars + 1> bar_row_y_{};
    int current_shift_ = 1;
    int current_schedule_ = 1;
};
