/*
 * Builds a checkbox and two date pickers into a dialog's grid and keeps the chosen period within
 * its limits. A change of any of the three controls runs DisplayAll, which locks or frees the
 * pickers and corrects the end date. Store then copies whatever the pickers show, so the checkbox
 * needs no handling of its own there.
 */
#include "attendance/report_period.h"

#include <QCheckBox>
#include <QDate>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>

#include "attendance/timeshift_engine.h"

namespace {

// A difference between two dates, not a count of days: 1 March to 1 April is 31 and is accepted,
// though it covers 32 days with both ends.
constexpr int kLongestPeriod = 31;

QDateEdit* Picker(QWidget* form, const char* name) {
    auto* p = new QDateEdit(form);
    p->setObjectName(QLatin1String(name));
    p->setCalendarPopup(true);
    p->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    p->setDate(QDate::currentDate());
    return p;
}

QLabel* Caption(QWidget* form, const char* name) {
    auto* l = new QLabel(form);
    l->setObjectName(QLatin1String(name));
    return l;
}

}  // namespace

ReportPeriod::ReportPeriod(QWidget* form, QGridLayout* layout) : QObject(form) {
    auto* panel = new QLabel(form);
    panel->setObjectName(QStringLiteral("SSPanelPeriod"));
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Raised);
    panel->setAlignment(Qt::AlignCenter);
    CheckYesterday = new QCheckBox(form);
    CheckYesterday->setObjectName(QStringLiteral("CheckYesterday"));
    DTPickerStart = Picker(form, "DTPickerStart");
    DTPickerEnd = Picker(form, "DTPickerEnd");
    layout->addWidget(panel, 0, 0, 1, 2);
    layout->addWidget(CheckYesterday, 1, 0, 1, 2);
    layout->addWidget(Caption(form, "Label1_0"), 2, 0);
    layout->addWidget(DTPickerStart, 2, 1);
    layout->addWidget(Caption(form, "Label2"), 3, 0);
    layout->addWidget(DTPickerEnd, 3, 1);
    // Connected after Picker has set today's date, so building the controls does not run
    // DisplayAll.
    connect(CheckYesterday, &QCheckBox::toggled, this, [this] { DisplayAll(); });
    connect(DTPickerStart, &QDateEdit::dateChanged, this, [this] { DisplayAll(); });
    connect(DTPickerEnd, &QDateEdit::dateChanged, this, [this] { DisplayAll(); });
}

void ReportPeriod::DisplayAll() {
    // Setting the dates reports them changed again.
    if (displaying_) return;
    // Every path from here must reach the reset at the end; an early return in between would turn
    // off all later corrections.
    displaying_ = true;
    const bool yesterday = CheckYesterday->isChecked();
    DTPickerStart->setEnabled(!yesterday);
    DTPickerEnd->setEnabled(!yesterday);
    if (yesterday) {
        DTPickerStart->setDate(QDate::currentDate().addDays(-1));
        DTPickerEnd->setDate(QDate::currentDate().addDays(-1));
    }
    const QDate start = DTPickerStart->date();
    // The start date is kept and the end gives way. With 1 March to 20 May the end becomes 1
    // April; with an end before the start it becomes the start, a period of one day.
    if (start.daysTo(DTPickerEnd->date()) > kLongestPeriod)
        DTPickerEnd->setDate(start.addDays(kLongestPeriod));
    if (DTPickerEnd->date() < start) DTPickerEnd->setDate(start);
    displaying_ = false;
}

void ReportPeriod::Store(attendance::TimeShiftReportParams& p) const {
    p.ReportStartDay = DTPickerStart->date().toString(Qt::ISODate);
    p.ReportEndDay = DTPickerEnd->date().toString(Qt::ISODate);
}
