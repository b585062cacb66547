/*
 * Shows the time shift settings and writes them back in one go on OK. Form_Load fills the boxes
 * from the shared settings of Mod_TSAIniFile, and DisplayAll greys the rows above the chosen
 * total. While the dialog is open the edits live in the boxes alone; cmdOK_Click gathers them into
 * a copy, saves that copy to the file and then makes it the shared settings. Closing the dialog in
 * another way changes nothing.
 */
#include "attendance/f_tsaset.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "config/form_font.h"
#include "config/message_box.h"
#include "config/mod_mutilanguage.h"

namespace {

// The row labels' names in the caption table, rows 1 to 10.
const char* const kRowLabels[kTimeShifts] = {"SSPanel7",  "SSPanel2", "SSPanel3",  "SSPanel6",
                                             "SSPanel8",  "SSPanel9", "SSPanel10", "SSPanel11",
                                             "SSPanel12", "SSPanel13"};

QLabel* Label(QWidget* parent, const char* name) {
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Raised);
    l->setAlignment(Qt::AlignCenter);
    l->setMinimumHeight(24);
    return l;
}

QStringList OneToTen() {
    QStringList items;
    for (int i = 1; i <= 10; ++i) items << QString::number(i);
    return items;
}

}  // namespace

F_TSASet::F_TSASet(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("F_TSASet"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(Label(this, "SSPanel1_0"), 0, 0);
    CboTotalTimeShift = new QComboBox(this);
    CboTotalTimeShift->setObjectName(QStringLiteral("CboTotalTimeShift"));
    grid->addWidget(CboTotalTimeShift, 0, 1, 1, 2);
    grid->addWidget(Label(this, "SSPanel14"), 1, 1);
    grid->addWidget(Label(this, "SSPanel5"), 1, 2);
    // Shifts count from 1, so element 0 of the arrays stays null, while kRowLabels starts at 0.
    // Grid rows 0 and 1 hold the total and the headings, which puts shift 1 in row 2 and shift 10
    // in row 11.
    for (int i = 1; i <= kTimeShifts; ++i) {
        row_labels_[i] = Label(this, kRowLabels[i - 1]);
        TextTSName[i] = new QLineEdit(this);
        TextTSName[i]->setObjectName(QStringLiteral("TextTSName_%1").arg(i));
        CboWorkSch[i] = new QComboBox(this);
        CboWorkSch[i]->setObjectName(QStringLiteral("CboWorkSch_%1").arg(i));
        grid->addWidget(row_labels_[i], i + 1, 0);
        grid->addWidget(TextTSName[i], i + 1, 1);
        grid->addWidget(CboWorkSch[i], i + 1, 2);
    }
    cmdOK = new QPushButton(this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    grid->addWidget(cmdOK, kTimeShifts + 2, 2);
    grid->setColumnMinimumWidth(1, 180);

    // Loading comes before the connections, so filling the total's list does not run DisplayAll on
    // a half-filled form; Form_Load calls it once at its end.
    Form_Load();
    connect(CboTotalTimeShift, &QComboBox::currentIndexChanged, this, [this] { DisplayAll(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
}

void F_TSASet::Form_Load() {
    Mod_MutiLanguage::SetLanguage_TSASet(this);
    ApplyFormFont(this);
    const TimeShiftConfig& c = Mod_TSAIniFile::TimeShift();
    CboTotalTimeShift->addItems(OneToTen());
    // The lists hold 1 to 10 at indexes 0 to 9: a total of 3 selects index 2, and cmdOK_Click adds
    // the 1 again.
    CboTotalTimeShift->setCurrentIndex(c.TotalTS - 1);
    for (int i = 1; i <= kTimeShifts; ++i) {
        CboWorkSch[i]->addItems(OneToTen());
        TextTSName[i]->setText(c.TSName[i]);
        CboWorkSch[i]->setCurrentIndex(c.TotalWS[i] - 1);
    }
    DisplayAll();
}

void F_TSASet::DisplayAll() {
    const int total = CboTotalTimeShift->currentIndex() + 1;
    for (int i = 1; i <= kTimeShifts; ++i) {
        row_labels_[i]->setEnabled(i <= total);
        TextTSName[i]->setEnabled(i <= total);
        CboWorkSch[i]->setEnabled(i <= total);
    }
}

void F_TSASet::cmdOK_Click() {
    // A full copy, so that what this dialog does not show, such as the work schedules, is carried
    // over unchanged.
    TimeShiftConfig changed = Mod_TSAIniFile::TimeShift();
    changed.TotalTS = static_cast<int16_t>(CboTotalTimeShift->currentIndex() + 1);
    for (int i = 1; i <= kTimeShifts; ++i) {
        changed.TSName[i] = TextTSName[i]->text();
        changed.TotalWS[i] = static_cast<int16_t>(CboWorkSch[i]->currentIndex() + 1);
    }
    // The model changes only with its file, so that the next start shows what is in force.
    if (!Mod_TSAIniFile::SaveTSAConfig(changed)) {
        ShowMessage(QStringLiteral("[ERROR] ATTSetup.INI could not be written"),
                    QStringLiteral("ERROR"), MsgButtons::Ok, MsgIcon::Critical);
        // Without accept the dialog stays open with the operator's entries, and OK can be tried
        // again.
        return;
    }
    Mod_TSAIniFile::TimeShift() = changed;
    accept();
}
