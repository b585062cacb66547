// The time-shift attendance window and its report dialogs, headless; dialogs are answered
// through the window's dialog runner.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>

#include "attendance/f_tsaattendance.h"
#include "attendance/f_tsaparag.h"
#include "attendance/f_tsaparam.h"
#include "attendance/f_tsaparap.h"
#include "attendance/report_period.h"
#include "attendance_world.h"
#include "config/list_export.h"
#include "config/message_box.h"
#include "config/mod_languagetable.h"

namespace {

using attendance::TimeShiftReportParams;
using attendancetest::AttendanceWorld;

// Holds one shown attendance window for the length of a test, over the folder, model and users
// that AttendanceWorld sets up. Dialogs do not block, because a test puts its own answer in
// window->RunDialog before it clicks a search button.
class Window : public AttendanceWorld {
  protected:
    void SetUp() override {
        AttendanceWorld::SetUp();
        // Built after the base SetUp, so the window finds the program folder, the default shifts
        // and the user Kim in place.
        window = std::make_unique<F_TSAAttendance>();
        window->show();
    }
    void TearDown() override {
        // The window goes first, while the user table, the shifts and the folder it was built on
        // still exist; the base TearDown empties them.
        window.reset();
        AttendanceWorld::TearDown();
    }
    // Sub-items 1 to 16 of a result row, so index n of the list is column n + 1. Column 0, the
    // empty key column, is left out.
    QStringList Row(int r) const {
        QStringList texts;
        for (int c = 1; c <= 16; ++c) texts << window->ListViewResult->topLevelItem(r)->text(c);
        return texts;
    }
    // The user report of Kim over the days the events are on.
    static void AnswerUserReport(QDialog& d, const QDate& first, const QDate& last) {
        // The cast is unchecked: use this only for a button that opens F_TSAParaP, such as
        // cmdSearch[1].
        auto& p = static_cast<F_TSAParaP&>(d);
        // The order matters. The pickers are disabled while Yesterday is checked, and an end
        // before the start is moved up to the start, so the start is set before the end. With
        // yesterday still as the start, an end in May 2024 would not stay.
        p.Period->CheckYesterday->setChecked(false);
        p.Period->DTPickerStart->setDate(first);
        p.Period->DTPickerEnd->setDate(last);
        // Row 0 is user 00000042, the one user that SetUp puts in the table.
        p.ListUser->topLevelItem(0)->setCheckState(0, Qt::Checked);
        p.cmdOK->click();
    }
    std::unique_ptr<F_TSAAttendance> window;
};

// In these cases the scope alone decides the dialog: 1 opens F_TSAParaP, 2 F_TSAParaG and 3
// F_TSAParaM, whatever the kind. Button 4, for example, is scope 1 with kind 4, and button 9 is
// scope 3 with kind 1.
TEST_F(Window, ButtonsGiveScopeAndKind) {
    struct Case {
        int button, scope, kind;
        const char* dialog;
    };
    for (const Case c :
         {Case{1, 1, 1, "F_TSAParaP"}, Case{6, 2, 2, "F_TSAParaG"}, Case{11, 3, 3, "F_TSAParaM"},
          Case{4, 1, 4, "F_TSAParaP"}, Case{8, 2, 4, "F_TSAParaG"}, Case{9, 3, 1, "F_TSAParaM"}}) {
        SCOPED_TRACE(c.button);
        // Declared inside the loop, so a button that opens no dialog leaves it empty and fails the
        // name check instead of passing on the name of the case before.
        QString shown;
        window->RunDialog = [&](QDialog& d) {
            shown = d.objectName();
            // Not a check: with PORTORA_SCREENSHOTS naming a folder, the dialog as opened.
            if (const QString shots = qEnvironmentVariable("PORTORA_SCREENSHOTS"); !shots.isEmpty())
                d.grab().save(shots + "/" + shown.toLower() + ".png");
            // Accepts the dialog with its opening values. The button is found by object name
            // because the three dialogs are different classes.
            d.findChild<QPushButton*>("cmdOK")->click();
        };
        window->cmdSearch[static_cast<size_t>(c.button)]->click();
        EXPECT_EQ(shown, c.dialog);
        EXPECT_EQ(window->Params().ReportScope, c.scope);
        EXPECT_EQ(window->Params().ReportKind, c.kind);
    }
}

TEST_F(Window, UserReportFillsTheListAndHeading) {
    // The times carry seconds, but the row expected below counts in whole minutes: 09:00 less
    // 08:50 is 00:10, and 18:20 less 18:00 is 00:20. Worked time is 08:50 to 18:20, or 09:30, less
    // the lunch hour 12:00 to 13:00, which gives 08:30.
    WriteDayFiles({{QDate(2024, 5, 6), "08:50:40"}, {QDate(2024, 5, 6), "18:20:10"}});
    window->RunDialog = [](QDialog& d) {
        auto& p = static_cast<F_TSAParaP&>(d);
        p.Period->CheckYesterday->setChecked(false);
        p.Period->DTPickerStart->setDate(QDate(2024, 5, 6));
        p.Period->DTPickerEnd->setDate(QDate(2024, 5, 6));
        p.ListUser->topLevelItem(0)->setCheckState(0, Qt::Checked);
        // Checked inside the runner, after the tick and before OK, because the label belongs to
        // the dialog and has to follow the tick at once.
        EXPECT_EQ(p.SSPanelSelectUser->text(), "User: 00000042(Kim)");
        p.cmdOK->click();
    };
    window->cmdSearch[1]->click();
    // One user and one day give two items; the day's own row is the first, and the second is not
    // compared.
    ASSERT_EQ(window->ListViewResult->topLevelItemCount(), 2);
    EXPECT_EQ(Row(0), QStringList({"00000042 (Kim,Dev)", "06-05 (Mon)", "1", "1", "09:00", "08:50",
                                   "00:10", "18:00", "18:20", "00:20", "08:00", "08:30", "00:00",
                                   "00:00", "00:00", "Presence"}));
    // Column 6 is the arrival time, "08:50", at index 5 of Row().
    EXPECT_EQ(window->ListViewResult->topLevelItem(0)->foreground(6).color(), QColor(Qt::blue));
    EXPECT_EQ(window->SSPanel_Title->text(), "User (Detail)");
    EXPECT_EQ(window->SSPanel_Users->text(), "00000042(Kim)");
    EXPECT_EQ(window->SSPanel_StartDay->text(), "2024-05-06");
    // The print time comes from the clock, so just its shape is checked, as in "2024-05-06
    // (18:30:00)".
    EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\d \(\d\d:\d\d:\d\d\)$)")
                    .match(window->SSPanel_PrintTime->text())
                    .hasMatch())
        << window->SSPanel_PrintTime->text().toStdString();
    EXPECT_EQ(window->LableMessage->text(), "Finished");
    EXPECT_TRUE(window->cmdExcel->isEnabled());
    if (const QString shots = qEnvironmentVariable("PORTORA_SCREENSHOTS"); !shots.isEmpty())
        window->grab().save(shots + "/tsaattendance.png");
}

TEST_F(Window, ExportWritesEveryColumnOfEveryRow) {
    // Stands in for the save dialog and answers with a fixed path, so the export runs without a
    // user.
    struct Chooser : SaveFileChooser {
        QString path;
        QString ChooseSaveFile(const QString&, const QString&) override { return path; }
    } chooser;
    chooser.path = Path("report.csv");
    // The chooser is program-wide and this one is a local, so the previous one is kept and put
    // back.
    SaveFileChooser* previous_chooser = SetSaveFileChooser(&chooser);
    WriteDayFiles({{QDate(2024, 5, 6), "08:50:40"}, {QDate(2024, 5, 6), "18:20:10"}});
    window->RunDialog = [](QDialog& d) {
        AnswerUserReport(d, QDate(2024, 5, 6), QDate(2024, 5, 6));
    };
    window->cmdSearch[1]->click();
    window->cmdExcel->click();
    // Put back before the first ASSERT, which may leave the test early and would otherwise leave
    // the program pointing at a destroyed chooser.
    SetSaveFileChooser(previous_chooser);
    // Lines end in "\r\n"; splitting at "\n" leaves the "\r" at the end of each line, and the
    // expected row ends with it too.
    const QList<QByteArray> lines = ReadFile("report.csv").split('\n');
    ASSERT_GE(lines.size(), 3);
    // The row opens with a comma because column 0 is empty, and a comma also follows the last
    // field. The user text holds a comma itself, so it is quoted while the other fields are not.
    EXPECT_EQ(lines[1],
              ",\"00000042 (Kim,Dev)\",06-05 (Mon),1,1,09:00,08:50,00:10,18:00,18:20,00:20,08:00,"
              "08:30,00:00,00:00,00:00,Presence,\r");
    // The first title holds a comma; the heading may have it quoted or plain.
    EXPECT_TRUE(lines[0].startsWith(",User ID (User Name,Department)") ||
                lines[0].startsWith(",\"User ID (User Name,Department)\""))
        << lines[0].toStdString();
}

TEST_F(Window, CancelledDialogEmptiesTheReport) {
    window->RunDialog = [](QDialog& d) { d.findChild<QPushButton*>("cmdOK")->click(); };
    window->cmdSearch[5]->click();
    // Makes sure there is something to lose: without rows here, the empty list after the cancelled
    // dialog would prove nothing. No events are written, yet the report has rows.
    EXPECT_GT(window->ListViewResult->topLevelItemCount(), 0);
    window->RunDialog = [](QDialog& d) { d.reject(); };
    window->cmdSearch[5]->click();
    EXPECT_EQ(window->ListViewResult->topLevelItemCount(), 0);
    EXPECT_EQ(window->SSPanel_Title->text(), "----");
    EXPECT_EQ(window->SSPanel_StartDay->text(), "-----");
    EXPECT_EQ(window->SSPanel_EndDay->text(), "-----");
    EXPECT_EQ(window->SSPanel_PrintTime->text(), "-----");
    EXPECT_EQ(window->SSPanel_Users->text(), "-----");
    EXPECT_EQ(window->LableMessage->text(), "Message");
    EXPECT_FALSE(window->cmdExcel->isEnabled());
}

// February in a leap year and in a common one, a month of 30 days, and December, where the month
// after lies in the next year.
TEST_F(Window, MonthlyDialogEndsOnTheMonthsLastDay) {
    struct Case {
        int year, month;
        const char* last;
    };
    for (const Case c : {Case{2024, 2, "2024-02-29"}, Case{2023, 2, "2023-02-28"},
                         Case{2024, 4, "2024-04-30"}, Case{2024, 12, "2024-12-31"}}) {
        SCOPED_TRACE(c.last);
        TimeShiftReportParams params;
        F_TSAParaM dialog(params);
        // The year list starts at 2006, so 2024 is index 18, and the month list starts at January,
        // so February is index 1.
        dialog.CboYear->setCurrentIndex(c.year - 2006);
        dialog.CboMonth->setCurrentIndex(c.month - 1);
        // List positions count from 0 and shifts from 1, so index 1 must arrive as ReportTimeShift
        // 2.
        dialog.CboTimeShift->setCurrentIndex(1);
        // The dialog is neither shown nor run: OK writes straight into the params it was built on.
        dialog.cmdOK->click();
        EXPECT_EQ(params.ReportStartDay, QDate(c.year, c.month, 1).toString(Qt::ISODate));
        EXPECT_EQ(params.ReportEndDay, c.last);
        EXPECT_EQ(params.ReportTimeShift, 2);
        EXPECT_EQ(params.ReportAccepted, 1);
    }
}

TEST_F(Window, PeriodIsYesterdayOrAtMost31DaysOn) {
    TimeShiftReportParams params;
    params.ReportAccepted = 1;  // a report accepted before
    F_TSAParaG dialog(params);
    // Building the dialog withdraws the earlier acceptance, so closing it without OK cannot pass
    // for an accepted report.
    EXPECT_EQ(params.ReportAccepted, 0);
    EXPECT_FALSE(dialog.Period->DTPickerStart->isEnabled());
    EXPECT_EQ(dialog.Period->DTPickerStart->date(), QDate::currentDate().addDays(-1));
    EXPECT_EQ(dialog.Period->DTPickerEnd->date(), QDate::currentDate().addDays(-1));
    dialog.Period->CheckYesterday->setChecked(false);
    dialog.Period->DTPickerStart->setDate(QDate(2024, 5, 1));
    dialog.Period->DTPickerEnd->setDate(QDate(2024, 6, 10));
    // 1 May plus 31 days is 1 June, so the asked 10 June is pulled back. Both ends count, which
    // makes 32 dates.
    EXPECT_EQ(dialog.Period->DTPickerEnd->date(), QDate(2024, 6, 1)) << "start + 31";
    dialog.Period->DTPickerEnd->setDate(QDate(2024, 4, 20));
    EXPECT_EQ(dialog.Period->DTPickerEnd->date(), QDate(2024, 5, 1)) << "never before the start";
    dialog.cmdOK->click();
    EXPECT_EQ(params.ReportStartDay, "2024-05-01");
    EXPECT_EQ(params.ReportEndDay, "2024-05-01");
    // No shift was picked in this dialog, so the report takes shift 1.
    EXPECT_EQ(params.ReportTimeShift, 1);
}

// Each result column shows its title whole, at the opening size and on the screens operators
// use; there the English titles fit the table's widths, which they keep.
TEST_F(Window, EveryColumnTitleIsWhole) {
    // Each column's share of the list's width in percent, by column number; index 0 is unused. The
    // shares add up to 98, so a little width is left for the last column.
    const int percent[] = {0, 19, 9, 3, 3, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 9};
    for (const int language : {0, 1}) {
        StartInLanguage(language);
        for (const QSize size : {QSize(1200, 700), QSize(1600, 900), QSize(1600, 1200)}) {
            SCOPED_TRACE(QStringLiteral("language %1 at %2 x %3")
                             .arg(language)
                             .arg(size.width())
                             .arg(size.height())
                             .toStdString());
            // A new window for each size, built after the language is loaded; the fixture's window
            // was built before that.
            F_TSAAttendance w;
            w.resize(size);
            w.show();
            const QHeaderView* header = w.ListViewResult->header();
            const int width = w.ListViewResult->width();
            for (int c = 1; c <= 16; ++c) {
                SCOPED_TRACE(
                    header->model()->headerData(c, Qt::Horizontal).toString().toStdString());
                // The share is cut to whole pixels: 19 percent of a list 1180 wide is 224. The
                // hint is the width the title needs.
                const int hint = header->sectionSizeHint(c), share = width * percent[c] / 100;
                EXPECT_GE(header->sectionSize(c), hint);
                // English keeps the table's widths (the last column also takes what is left).
                if (language == 0 && c < 16) {
                    // At 1600 wide the English titles have to fit their shares. At 1200 a title
                    // may need more, and then its column is held just to the hint.
                    if (size.width() == 1600) {
                        EXPECT_LE(hint, share);
                    }
                    if (hint <= share) {
                        EXPECT_EQ(header->sectionSize(c), share);
                    }
                }
            }
        }
    }
}

// Not a check: with PORTORA_SCREENSHOTS naming a folder, the window after a user report at its
// opening size and as large as the screen, and a question box as the program shows one, in
// English and in Korean.
TEST_F(Window, ShotsInEachLanguage) {
    const QString shots = qEnvironmentVariable("PORTORA_SCREENSHOTS");
    if (shots.isEmpty()) GTEST_SKIP() << "PORTORA_SCREENSHOTS not set";
    // Two days with events; the report below also covers 8 May, which has none.
    WriteDayFiles({{QDate(2024, 5, 6), "08:50:40"},
                   {QDate(2024, 5, 6), "18:20:10"},
                   {QDate(2024, 5, 7), "09:12:00"},
                   {QDate(2024, 5, 7), "17:40:00"}});
    for (const int language : {0, 1}) {
        StartInLanguage(language);
        const QString suffix = language == 0 ? QStringLiteral("_eng") : QStringLiteral("_kor");
        F_TSAAttendance w;
        w.RunDialog = [](QDialog& d) { AnswerUserReport(d, QDate(2024, 5, 6), QDate(2024, 5, 8)); };
        w.show();
        w.cmdSearch[1]->click();
        w.grab().save(shots + "/tsaattendance" + suffix + ".png");
        w.resize(QGuiApplication::primaryScreen()->availableSize());
        QApplication::processEvents();  // the list's scroll bars follow its columns later
        w.grab().save(shots + "/tsaattendance_screen" + suffix + ".png");

        // With no recorder set, ShowMessage opens a real box that can be grabbed. The fixture's
        // recorder is kept, to be put back after the picture.
        MessageBoxes* recorded = SetMessageBoxes(nullptr);
        // Queued before ShowMessage because that call does not return until the box closes. The
        // timer fires inside the box's own event loop, takes the picture and closes it.
        QTimer::singleShot(0, [&] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                box->grab().save(shots + "/messagebox" + suffix + ".png");
                box->close();
            }
        });
        ShowMessage(Mod_LanguageTable::Text(279), Mod_LanguageTable::Text(273), MsgButtons::YesNo,
                    MsgIcon::Question);
        SetMessageBoxes(recorded);
    }
}

}  // namespace
