// The period panel the one-user and the one-shift report dialogs share: "Yesterday" or two
// dates at most 31 days apart, the end never before the start.
#pragma once

#include <QObject>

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
    void Store() const;  // the two dates into ReportStartDay and ReportEndDay

    QCheckBox* CheckYesterday = nullptr;
    QDateEdit* DTPickerStart = nullptr;
    QDateEdit* DTPickerEnd = nullptr;

  private:
    bool displaying_ = false;
};
