// The user report, headless, over a user table set up in memory; the CSV file through the
// save-dialog seam.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <vector>

#include "config/list_export.h"
#include "data/user_table.h"
#include "testing/program_folder_test.h"
#include "users/f_printuser.h"

namespace {

// Fields stand in the order in which SetUp copies them into the user table's columns, so a new
// field needs a matching copy there.
struct User {
    const char *id, *name, *company, *sex, *department, *position, *mobile, *engaged;
};

// The rows are picked so that each filter has something to trip over: a department with a comma,
// two departments that differ in case alone, "None" values, and a Sex of "9" that has no name. The
// IDs are not in ascending order, so table order can be told from sorted order.
const std::vector<User> kUsers = {
    {"00000012", "Ann Lee", "C1", "1", "Sales, East", "Clerk", "None", "2024-03-01"},
    {"00000003", "Bob", "C2", "2", "Sales", "Manager", "010", "2020-01-02"},
    {"00000007", "Cy", "C3", "0", "None", "Clerk", "None", "None"},
    {"00000020", "Di", "C4", "9", "Sales, East", "None", "None", "None"},
    {"00000021", "Ed", "C5", "1", "sales", "Manager", "None", "None"},
};

// Ignores both arguments and answers with the path set beforehand, so saving runs without a
// dialog.
class NamedFile : public SaveFileChooser {
  public:
    QString ChooseSaveFile(const QString&, const QString&) override { return path; }
    QString path;
};

class PrintUser : public managertest::ProgramFolderTest {
  protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        members::UserTable& t = members::Users();
        int i = 0;
        for (const User& u : kUsers) {
            // The index is raised before its first use, so the first user lands in row 1. Reserve
            // comes before the column writes that need the row.
            t.Reserve(++i);
            t.UserID[i] = u.id;
            t.DisplayName[i] = u.name;
            t.CompanyID[i] = u.company;
            t.Sex[i] = u.sex;
            t.Department[i] = u.department;
            t.Position[i] = u.position;
            t.MobilePhone[i] = u.mobile;
            t.EngagedDay[i] = u.engaged;
        }
        // After the loop i is both the last row used and the number of users, 5 here, because row
        // 0 holds nobody.
        t.UserTableCount = static_cast<int16_t>(i);
    }

    static QStringList Entries(const QListWidget* list) {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
        return texts;
    }
    // Setting a check state makes the list emit itemChanged when the state differs, so a form can
    // react as it would to a mouse click.
    static void Tick(QListWidget* list, int i, bool on) {
        list->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    // Reads the rows in the order shown, so one comparison checks both which users were found and
    // how they are sorted.
    static QStringList Column(const F_PrintUser& form, int column) {
        QStringList texts;
        for (int i = 0; i < form.ListView1->topLevelItemCount(); ++i)
            texts << form.ListView1->topLevelItem(i)->text(column);
        return texts;
    }
};

TEST_F(PrintUser, OpensWithEveryAllEntryTicked) {
    F_PrintUser form;
    EXPECT_EQ(form.windowTitle(), "User Report");
    EXPECT_EQ(form.cmdPrint->text(), "Save Excel");
    EXPECT_EQ(Entries(form.ListUser),
              QStringList({"All User", "00000012  Ann Lee", "00000003  Bob", "00000007  Cy",
                           "00000020  Di", "00000021  Ed"}));
    // Two users share "Sales, East" but it is listed once, "None" is left out, and "Sales" and
    // "sales" stay separate entries. The order is that of first appearance.
    EXPECT_EQ(Entries(form.ListDepartment),
              QStringList({"All Department", "Sales, East", "Sales", "sales"}));
    EXPECT_EQ(Entries(form.ListPosition), QStringList({"All Position", "Clerk", "Manager"}));
    for (QListWidget* list : {form.ListUser, form.ListDepartment, form.ListPosition}) {
        EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
        for (int i = 1; i < list->count(); ++i)
            EXPECT_EQ(list->item(i)->checkState(), Qt::Unchecked);
    }
    EXPECT_TRUE(form.cmdSearch->isEnabled());
    EXPECT_FALSE(form.cmdPrint->isEnabled());
    EXPECT_EQ(form.ListView1->columnCount(), 8);
}

TEST_F(PrintUser, FiltersByUserDepartmentAndPosition) {
    struct Case {
        const char* name;
        std::vector<int> users, departments, positions;  // ticked entries; 0 is "All"
        bool searchEnabled;
        QStringList want;  // user IDs in table order
    };
    // By the lists checked above, departments 1, 2 and 3 are "Sales, East", "Sales" and "sales",
    // and positions 1 and 2 are "Clerk" and "Manager". With departments 1 to 3 ticked and position
    // 1, both Ann and Cy are clerks, but Cy's department is "None" and has no entry to tick, so
    // Ann alone is left.
    const Case cases[] = {
        {"all", {0}, {0}, {0}, true, {"00000012", "00000003", "00000007", "00000020", "00000021"}},
        {"no department ticked", {0}, {}, {0}, false, {}},
        {"one department, exact in case", {0}, {2}, {0}, true, {"00000003"}},
        {"a department with a comma", {0}, {1}, {0}, true, {"00000012", "00000020"}},
        {"None passes only through All", {0}, {1, 2, 3}, {1}, true, {"00000012"}},
        {"one user", {3}, {0}, {0}, true, {"00000007"}},
        {"one user the department filter refuses", {3}, {1}, {0}, true, {}},
        {"position", {0}, {0}, {2}, true, {"00000003", "00000021"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        F_PrintUser form;
        // Goes over all entries including 0, so the "All" tick a new form starts with is cleared
        // unless the case asks for it.
        const auto set = [](QListWidget* list, const std::vector<int>& ticked) {
            for (int i = 0; i < list->count(); ++i)
                Tick(list, i, std::find(ticked.begin(), ticked.end(), i) != ticked.end());
        };
        set(form.ListUser, c.users);
        set(form.ListDepartment, c.departments);
        set(form.ListPosition, c.positions);
        EXPECT_EQ(form.cmdSearch->isEnabled(), c.searchEnabled);
        // A click on a disabled button does nothing, so there would be no result to check.
        if (!c.searchEnabled) continue;
        form.cmdSearch->click();
        EXPECT_EQ(Column(form, 0), c.want);
        EXPECT_EQ(form.FoundCount(), c.want.size());
        EXPECT_EQ(form.LabelPercent->text(),
                  QStringLiteral("SearchResult : %1 / 5").arg(c.want.size()));
        EXPECT_EQ(form.cmdPrint->isEnabled(), !c.want.isEmpty());
        EXPECT_TRUE(form.cmdCancel->isEnabled());
    }
}

TEST_F(PrintUser, RowsShowGenderByItsNameAndSaveAsCsv) {
    F_PrintUser form;
    Tick(form.ListUser, 0, false);
    Tick(form.ListUser, 1, true);
    Tick(form.ListUser, 4, true);
    form.cmdSearch->click();
    // Entries 1 and 4 are Ann with Sex "1", shown as "Female", and Di with "9", which has no name
    // and is shown as stored.
    EXPECT_EQ(Column(form, 3), QStringList({"Female", "9"}));

    NamedFile file;
    file.path = Path(QStringLiteral("report.csv"));
    // The previous chooser is put back after the click because the pointer refers to a local
    // object that ends with this test.
    SaveFileChooser* previous = SetSaveFileChooser(&file);
    form.cmdPrint->click();
    SetSaveFileChooser(previous);
    // Each line, the header too, ends in a comma before CR LF, and the department is quoted
    // because it contains a comma.
    EXPECT_EQ(ReadFile(QStringLiteral("report.csv")),
              QByteArray("User ID,User Name,Company ID,Gender,Department,Position,Tel.Mobile,"
                         "Engaged,\r\n"
                         "00000012,Ann Lee,C1,Female,\"Sales, East\",Clerk,None,2024-03-01,\r\n"
                         "00000020,Di,C4,9,\"Sales, East\",None,None,None,\r\n"));
}

TEST_F(PrintUser, HeaderClicksSortDescendingThenAscending) {
    F_PrintUser form;
    form.cmdSearch->click();
    QHeaderView* header = form.ListView1->header();
    // The signal is emitted directly, so no mouse position within the header is needed.
    emit header->sectionClicked(1);
    EXPECT_EQ(Column(form, 1), QStringList({"Ed", "Di", "Cy", "Bob", "Ann Lee"}));
    emit header->sectionClicked(1);
    EXPECT_EQ(Column(form, 1), QStringList({"Ann Lee", "Bob", "Cy", "Di", "Ed"}));
    emit header->sectionClicked(0);  // each column keeps its own order
    EXPECT_EQ(Column(form, 0).front(), "00000021");
    // Not a check: with PORTORA_SCREENSHOTS naming a folder, the report after a search.
    if (const QString shots = qEnvironmentVariable("PORTORA_SCREENSHOTS"); !shots.isEmpty())
        form.grab().save(shots + "/printuser.png");
}

TEST_F(PrintUser, SaveStaysOffAfterASearchThatFoundNobody) {
    F_PrintUser form;
    Tick(form.ListUser, 0, false);
    Tick(form.ListUser, 4, true);
    Tick(form.ListPosition, 0, false);
    // Entry 2 is "Manager" while Di's position is "None", so the user filter and the position
    // filter have nobody in common.
    Tick(form.ListPosition, 2, true);  // Di has no position
    form.cmdSearch->click();
    EXPECT_EQ(form.FoundCount(), 0);
    EXPECT_FALSE(form.cmdPrint->isEnabled());
    EXPECT_EQ(form.LabelPercent->text(), "SearchResult : 0 / 5");
}

}  // namespace
