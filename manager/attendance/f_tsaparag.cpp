/*
 * Asks for the shift and period of a report and writes them into the caller's params, which must
 * outlive the dialog. The constructor resets the answer, and only OK stores a new one.
 */
#include "attendance/f_tsaparag.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "attendance/report_period.h"
#include "attendance/timeshift_engine.h"
#include "config/form_font.h"
#include "config/mod_mutilanguage.h"
#include "config/mod_tsainifile.h"

F_TSAParaG::F_TSAParaG(attendance::TimeShiftReportParams& params, QWidget* parent)
    : QDialog(parent), params_(params) {
    setObjectName(QStringLiteral("F_TSAParaG"));
    auto* grid = new QGridLayout(this);
    Period = new ReportPeriod(this, grid);
    auto* select = new QLabel(this);
    select->setObjectName(QStringLiteral("SSPanelSelectUser"));
    select->setFrameShape(QFrame::Panel);
    select->setAlignment(Qt::AlignCenter);
    auto* label = new QLabel(this);
    label->setObjectName(QStringLiteral("Label1_1"));
    CboTimeShift = new QComboBox(this);
    CboTimeShift->setObjectName(QStringLiteral("CboTimeShift"));
    cmdOK = new QPushButton(this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    grid->addWidget(select, 4, 0, 1, 2);
    grid->addWidget(label, 5, 0);
    grid->addWidget(CboTimeShift, 5, 1);
    grid->addWidget(cmdOK, 6, 1);

    Mod_MutiLanguage::SetLanguage_TSAParaG(this);
    ApplyFormFont(this);
    attendance::TimeShiftReportParams& p = params_;
    // Reset on opening, so closing the dialog without OK reads as not accepted.
    p.ReportAccepted = 0;
    p.ReportTimeShift = 0;
    const TimeShiftConfig& c = Mod_TSAIniFile::TimeShift();
    // The clamp offers at least one shift and never reads past the kTimeShifts names, whatever
    // TotalTS holds.
    for (int t = 1; t <= std::clamp<int>(c.TotalTS, 1, kTimeShifts); ++t)
        CboTimeShift->addItem(c.TSName[static_cast<size_t>(t)]);
    CboTimeShift->setCurrentIndex(0);
    // Ticked before DisplayAll, so that the period is drawn with this default in place.
    Period->CheckYesterday->setChecked(true);
    Period->DisplayAll();

    connect(cmdOK, &QPushButton::clicked, this, [this] {
        Period->Store(params_);
        // Shifts count from 1 and combo rows from 0, so the first entry is stored as shift 1.
        params_.ReportTimeShift = static_cast<int16_t>(CboTimeShift->currentIndex() + 1);
        params_.ReportAccepted = 1;
        accept();
    });
}
