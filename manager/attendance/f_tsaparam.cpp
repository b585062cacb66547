/*
 * Asks for a year, a month and a shift, and turns the month into its first and last day in the
 * caller's params. Combo positions, not their texts, carry the choice, so the fill order in the
 * constructor and the offsets in cmdOK_Click must agree.
 */
#include "attendance/f_tsaparam.h"

#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "attendance/timeshift_engine.h"
#include "config/form_font.h"
#include "config/mod_mutilanguage.h"
#include "config/mod_tsainifile.h"

namespace {

// Also the offset between a year and its combo row: row 0 is 2006, row 20 is 2026.
constexpr int kFirstYear = 2006;
constexpr int kLastYear = 2090;

QLabel* Caption(QWidget* form, const char* name, bool panel = false) {
    auto* l = new QLabel(form);
    l->setObjectName(QLatin1String(name));
    if (panel) {
        l->setFrameShape(QFrame::Panel);
        l->setAlignment(Qt::AlignCenter);
    }
    return l;
}

}  // namespace

F_TSAParaM::F_TSAParaM(attendance::TimeShiftReportParams& params, QWidget* parent)
    : QDialog(parent), params_(params) {
    setObjectName(QStringLiteral("F_TSAParaM"));
    CboYear = new QComboBox(this);
    CboYear->setObjectName(QStringLiteral("CboYear"));
    CboMonth = new QComboBox(this);
    CboMonth->setObjectName(QStringLiteral("CboMonth"));
    CboTimeShift = new QComboBox(this);
    CboTimeShift->setObjectName(QStringLiteral("CboTimeShift"));
    cmdOK = new QPushButton(this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(Caption(this, "SSPanelPeriod", true), 0, 0, 1, 2);
    grid->addWidget(Caption(this, "Label1_0"), 1, 0);
    grid->addWidget(CboYear, 1, 1);
    grid->addWidget(Caption(this, "Label2"), 2, 0);
    grid->addWidget(CboMonth, 2, 1);
    grid->addWidget(Caption(this, "SSPanelSelectUser", true), 3, 0, 1, 2);
    grid->addWidget(Caption(this, "Label1_1"), 4, 0);
    grid->addWidget(CboTimeShift, 4, 1);
    grid->addWidget(cmdOK, 5, 1);

    Mod_MutiLanguage::SetLanguage_TSAParaM(this);
    ApplyFormFont(this);
    attendance::TimeShiftReportParams& p = params_;
    // Only cmdOK_Click sets this to 1, so any other way of closing counts as a cancel.
    p.ReportAccepted = 0;
    p.ReportTimeShift = 0;
    const QDate today = QDate::currentDate();
    for (int y = kFirstYear; y <= kLastYear; ++y) CboYear->addItem(QString::number(y));
    // A clock outside the offered years selects the nearest one instead of no row at all.
    CboYear->setCurrentIndex(std::clamp(today.year(), kFirstYear, kLastYear) - kFirstYear);
    for (int m = 1; m <= 12; ++m)
        CboMonth->addItem(QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')));
    CboMonth->setCurrentIndex(today.month() - 1);
    const TimeShiftConfig& c = Mod_TSAIniFile::TimeShift();
    // Keeps the list to between 1 and kTimeShifts entries, even if TotalTS is out of range.
    for (int t = 1; t <= std::clamp<int>(c.TotalTS, 1, kTimeShifts); ++t)
        CboTimeShift->addItem(c.TSName[static_cast<size_t>(t)]);
    CboTimeShift->setCurrentIndex(0);
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
}

void F_TSAParaM::cmdOK_Click() {
    const QDate start(CboYear->currentIndex() + kFirstYear, CboMonth->currentIndex() + 1, 1);
    QDate end = start.addDays(32);
    // 32 days after the 1st is always day 2 to 5 of the next month, so at most five steps back
    // reach the last day. From 1 February 2023 it is 5 March, and five steps give 28 February;
    // from 1 January it is 2 February, and two steps give 31 January.
    for (int i = 0; i < 5 && end.month() != start.month(); ++i) end = end.addDays(-1);
    attendance::TimeShiftReportParams& p = params_;
    p.ReportStartDay = start.toString(Qt::ISODate);
    p.ReportEndDay = end.toString(Qt::ISODate);
    p.ReportTimeShift = static_cast<int16_t>(CboTimeShift->currentIndex() + 1);
    p.ReportAccepted = 1;
    accept();
}
