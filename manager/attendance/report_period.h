// The period panel the one-user and the one-shift report dialogs share: "Yesterday" or two
// dates at most 31 days apart, the end never before the start.
#pragma once

#include <QObject>

namespace attendance {
struct TimeShiftReportParams;
}

class QCheckBox;
class QDateEdit;
class QGridLayout;
class QWidget;

class ReportPeriod : public QObject {
    Q_OBJECT

  public:
    // Builds the controls into `layout` of `form`.
    ReportPeriod(QWidget* form, QGridLayout* layout);

    void DisplayAll();
    // The two dates into ReportStartDay and ReportEndDay.
    void Store(attendance::TimeShiftReportParams& params) const;

    QCheckBox* CheckYesterday = nullptr;
    QDateEdit* DTPickerStart = nullptr;
    QDateEdit* DTPickerEnd = nullptr;

  private:
    bool displaying_ = false;
};
