// The user transfer screen's lists, filters, ticks, buttons and sorting, headless, without a
// controller call.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "user_send_fixture.h"

namespace {

using namespace transfer_test;

// Fills the controller and user tables, opens the form on them, works its widgets as a user would
// and reads the result back from list rows, labels and button states. The form takes its rows and
// site options when it opens, so users and INTER must be set before Open(); tests that vary the
// options or need fresh ticks open it again for each case. Questions and errors land in boxes,
// which also supplies the answer.
class UserSendScreen : public UserSendTest {
  protected:
    void SetUp() override {
        UserSendTest::SetUp();
        site::ControllerTable& c = site::Controllers();
        c.ControllerCount = 2;
        // The controller table counts from 1. The IDs 71 and 72 differ from the row numbers 001
        // and 002, so a swapped column is noticed.
        for (int k = 1; k <= 2; ++k) {
            c.ControllerName[k] = QStringLiteral("Door %1").arg(k);
            c.ID[k] = QString::number(70 + k);
        }
    }
    // Users 10, 15, 20, 30 of departments A, B, None, A; 15 with a first-finger file.
    void FourUsers() {
        // Added out of order on purpose: the user list must come out sorted by ID, while the
        // filter boxes keep the order of the table, which puts P2 ahead of P1.
        AddUser("00000020", {{"FirstName", "Cy"},
                             {"Department", "None"},
                             {"Position", "P2"},
                             {"CardType", "1"},
                             {"CardID", "77"},
                             {"FacilityCode", "3"},
                             {"License2", "2024-01-02 10:11:12"},
                             {"License3", "1"}});
        AddUser("00000010", {{"FirstName", "Al"},
                             {"Department", "A"},
                             {"Position", "P1"},
                             {"CardType", "0"},
                             {"CardID", "1234"},
                             {"FacilityCode", "00001"},
                             {"License3", "0"}});
        // Card type 11 gives an empty card text in the list although a card ID is set, and the
        // state "x" is not a number.
        AddUser("00000015", {{"FirstName", "Bo"},
                             {"Department", "B"},
                             {"Position", "P1"},
                             {"CardType", "11"},
                             {"CardID", "5"},
                             {"FacilityCode", "1"},
                             {"License3", "x"}});
        // A user without a card ID, who is listed with the card text "None".
        AddUser("00000030", {{"FirstName", "Al"},
                             {"Department", "A"},
                             {"Position", "None"},
                             {"CardType", "7"},
                             {
                                 "CardID",
                                 "",
                             },
                             {"FacilityCode", "1"},
                             {"License3", "1"}});
        ASSERT_TRUE(QDir(folder.path()).mkpath("FingerTemplete"));
        QFile f(TemplatePath("FingerTemplete", "00000015"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file is what gives user 15 the "Y" in the finger column.
        f.write(QByteArray(1404, 1));
    }
    QStringList Column(int c) const {
        QStringList out;
        for (int r = 0; r < form->ListUser->topLevelItemCount(); ++r)
            out << form->ListUser->topLevelItem(r)->text(c);
        return out;
    }
    QStringList ComboEntries(QComboBox* combo) const {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
        return out;
    }
};

TEST_F(UserSendScreen, OpeningFillsBothLists) {
    FourUsers();
    F_UserSend& f = Open();
    EXPECT_EQ(f.windowTitle(), "Transfer");
    EXPECT_EQ(f.cmdEnrollUser->text(), "Enroll User");
    EXPECT_TRUE(f.cmdView->isHidden());
    EXPECT_TRUE(f.SSPanelUserFiltering->isHidden());
    EXPECT_EQ(f.ListController->headerItem()->text(3), "User");
    EXPECT_EQ(f.ListController->topLevelItem(1)->text(0), "002");
    EXPECT_EQ(f.ListController->topLevelItem(1)->text(1), "72");
    EXPECT_EQ(f.ListController->topLevelItem(1)->text(2), "Door 2");
    EXPECT_EQ(f.LabelTotalController->text(), "2");
    EXPECT_EQ(UserIDs(), QStringList({"00000010", "00000015", "00000020", "00000030"}));
    EXPECT_EQ(Column(1), QStringList({"N", "Y", "N", "N"}));
    // The facility is shown for the type 0 card and left out for type 1, where the comma stays.
    // User 15's type gives no text, and user 30 has no card ID.
    EXPECT_EQ(Column(3), QStringList({"1234,00001 (STD-26)", "", "77, (Mifare-34)", "None"}));
    EXPECT_EQ(Column(4), QStringList({"A", "B", "None", "A"}));
    // "None" is not offered as a department or a position, though users have it.
    EXPECT_EQ(ComboEntries(f.ComboFilterDepartment), QStringList({"All Department", "A", "B"}));
    EXPECT_EQ(ComboEntries(f.ComboFilterPosition), QStringList({"All Position", "P2", "P1"}));
    EXPECT_EQ(f.LabelUserTotal->text(), "4");
    EXPECT_EQ(f.LabelUserDBTotal->text(), "4");
    EXPECT_EQ(f.LabelUserAtt->text(), "Card User: 0    Finger User: 0");
    for (QPushButton* b : {f.cmdEnrollUser, f.cmdDeleteUser, f.cmdDeleteAll, f.cmdGetUser})
        EXPECT_FALSE(b->isEnabled());
}

TEST_F(UserSendScreen, KindBoxes) {
    struct Case {
        const char* name;
        bool card, finger;
        QStringList ids, marks;
    };
    // The card box alone lists all four users, user 30 without a card ID included, and marks user
    // 15 "N" in spite of the finger file. The finger box alone lists just the user who has a file.
    const Case cases[] = {
        {"both",
         true,
         true,
         {"00000010", "00000015", "00000020", "00000030"},
         {"N", "Y", "N", "N"}},
        {"card only",
         true,
         false,
         {"00000010", "00000015", "00000020", "00000030"},
         {"N", "N", "N", "N"}},
        {"finger only", false, true, {"00000015"}, {"Y"}},
        {"neither", false, false, {}, {}},
    };
    FourUsers();
    F_UserSend& f = Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // setChecked does not emit clicked, so the list is still the old one until the clicks
        // below.
        f.CheckFilterCard->setChecked(c.card);
        f.CheckFilterFinger->setChecked(c.finger);
        f.CheckFilterFinger->click();  // a click refills; clicked twice to keep the state
        f.CheckFilterFinger->click();
        EXPECT_EQ(UserIDs(), c.ids);
        EXPECT_EQ(Column(1), c.marks);
    }
    // The last case left the user list empty, and deleting all users of a controller needs no
    // ticked user.
    TickControllers({1});
    EXPECT_TRUE(f.cmdDeleteAll->isEnabled());
    EXPECT_FALSE(f.cmdEnrollUser->isEnabled());
}

TEST_F(UserSendScreen, FilterPanel) {
    struct Case {
        const char* name;
        QString from, to;
        int department, position;
        QString first;
        QStringList ids;
    };
    // Index 0 is the "All" entry, so department 1 is A and position 2 is P1. Both ID bounds belong
    // to the range: 10 to 20 keeps users 10 and 20.
    const Case cases[] = {
        {"all", "00000000", "99999999", 0, 0, "", {"00000010", "00000015", "00000020", "00000030"}},
        {"10 to 20", "10", "20", 0, 0, "", {"00000010", "00000015", "00000020"}},
        {"department A", "0", "99999999", 1, 0, "", {"00000010", "00000030"}},
        {"position P1", "0", "99999999", 0, 2, "", {"00000010", "00000015"}},
        {"first name", "0", "99999999", 0, 0, "Al", {"00000010", "00000030"}},
        {"first name is whole", "0", "99999999", 0, 0, "A", {}},
    };
    FourUsers();
    F_UserSend& f = Open();
    // The form is the same for all cases and keeps what was entered, so every case sets all five
    // fields.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.cmdFiltering->click();
        EXPECT_FALSE(f.SSPanelUserFiltering->isHidden());
        f.TextFilterUserIDFrom->setText(c.from);
        f.TextFilterUserIDTo->setText(c.to);
        f.ComboFilterDepartment->setCurrentIndex(c.department);
        f.ComboFilterPosition->setCurrentIndex(c.position);
        f.TextFilterUserName->setText(c.first);
        f.cmdFilterOK->click();
        EXPECT_TRUE(f.SSPanelUserFiltering->isHidden());
        EXPECT_EQ(UserIDs(), c.ids);
    }
}

TEST_F(UserSendScreen, ALetterInAnIdBoundKeepsTheList) {
    FourUsers();
    F_UserSend& f = Open();
    f.TextFilterUserIDFrom->setText("10");
    f.cmdFilterOK->click();
    const QStringList before = UserIDs();
    f.cmdFiltering->click();
    f.TextFilterUserIDTo->setText("2x");
    f.cmdFilterOK->click();
    // A bound that is not a number shows one box and leaves the rows of the last good filter, 10
    // upwards.
    EXPECT_EQ(UserIDs(), before);
    EXPECT_EQ(BoxTexts(), QStringList({"User ID ERROR"}));
    // Cancel keeps what was typed for the next refill.
    f.cmdFiltering->click();
    f.TextFilterUserIDTo->setText("15");
    f.cmdFilterCancel->click();
    EXPECT_EQ(UserIDs(), before);
    // Another widget's refill picks up the bound typed before Cancel, so the range is now 10 to
    // 15.
    f.CheckFilterCard->click();
    f.CheckFilterCard->click();
    EXPECT_EQ(UserIDs(), QStringList({"00000010", "00000015"}));
}

TEST_F(UserSendScreen, ButtonsFollowTheTicks) {
    struct Case {
        const char* name;
        std::initializer_list<int> controllers;
        QStringList users;
        bool enroll, deleteUser, deleteAll, get;
    };
    // Enrolling and deleting need a ticked controller and a ticked user, and deleting all needs a
    // controller only. Getting is possible with one of each but not with two of each.
    const Case cases[] = {
        {"nothing", {}, {}, false, false, false, false},
        {"users only", {}, {"00000010"}, false, false, false, false},
        {"controller only", {1}, {}, false, false, true, false},
        {"one and one", {1}, {"00000010"}, true, true, true, true},
        {"two controllers", {1, 2}, {"00000010", "00000015"}, true, true, true, false},
    };
    FourUsers();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opened anew, so no tick of the case before is left.
        F_UserSend& f = Open();
        TickControllers(c.controllers);
        TickUsers(c.users);
        EXPECT_EQ(f.cmdEnrollUser->isEnabled(), c.enroll);
        EXPECT_EQ(f.cmdDeleteUser->isEnabled(), c.deleteUser);
        EXPECT_EQ(f.cmdDeleteAll->isEnabled(), c.deleteAll);
        EXPECT_EQ(f.cmdGetUser->isEnabled(), c.get);
        EXPECT_EQ(f.LabelControllerTotal->text(), QString::number(c.controllers.size()));
    }
    TickUsers({"00000020"});
    // Users 10, 15 and 20 are ticked now, yet the card count is 2: user 15 has the finger file,
    // and that card's type shows as empty text.
    EXPECT_EQ(form->LabelUserAtt->text(), "Card User: 2    Finger User: 1");
    // A ticked row turns blue; user 30, not ticked, stays black.
    EXPECT_EQ(UserRow("00000020")->foreground(2).color(), QColor(0, 0, 255));
    EXPECT_EQ(UserRow("00000030")->foreground(2).color(), QColor(0, 0, 0));
}

TEST_F(UserSendScreen, SelectAllTicksThenUnticks) {
    FourUsers();
    F_UserSend& f = Open();
    f.cmdUserListSelect->click();
    EXPECT_EQ(f.cmdUserListSelect->text(), "Cancel All");
    // With user 30 ticked as well the card count rises from 2 to 3, so an empty card ID does not
    // keep a user out of it.
    EXPECT_EQ(f.LabelUserAtt->text(), "Card User: 3    Finger User: 1");
    f.cmdControllerListSelect->click();
    EXPECT_EQ(f.LabelControllerTotal->text(), "2");
    EXPECT_TRUE(f.cmdEnrollUser->isEnabled());
    f.cmdUserListSelect->click();
    EXPECT_EQ(f.cmdUserListSelect->text(), "Select All");
    EXPECT_EQ(f.LabelUserAtt->text(), "Card User: 0    Finger User: 0");
    EXPECT_FALSE(f.cmdEnrollUser->isEnabled());
}

TEST_F(UserSendScreen, HeaderClicksSortEachColumnItsOwnWay) {
    FourUsers();
    F_UserSend& f = Open();
    QHeaderView* header = f.ListUser->header();
    // Emits the header's signal directly, so the test needs no mouse position on a form that is
    // not shown.
    const auto click = [&](int section) { emit header->sectionClicked(section); };
    click(2);  // the name column, first click: descending
    EXPECT_EQ(Column(2).first(), "User 00000030");
    // The order of a column is kept at its section number plus 1, so section 2 uses entry 3. It
    // holds 1 after a descending sort and 0 after an ascending one.
    EXPECT_EQ(f.ColumnSortOrder[3], 1);
    click(2);
    EXPECT_EQ(Column(2).first(), "User 00000010");
    EXPECT_EQ(f.ColumnSortOrder[3], 0);
    click(4);  // another column starts descending too
    EXPECT_EQ(Column(4), QStringList({"None", "B", "A", "A"}));
}

TEST_F(UserSendScreen, SendStateOptions) {
    FourUsers();
    struct Case {
        const char* inter;
        bool captions, combo, contents;
    };
    // Positions count from 0. A 1 at position 4 or 7 turns on captions, state box and contents; a
    // 2 at position 7 turns on the first two only. A text too short to reach these positions
    // counts as off.
    const Case cases[] = {
        {"000010000", true, true, true},  {"000000010", true, true, true},
        {"000000020", true, true, false}, {"000000000", false, false, false},
        {"0000", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inter);
        ::Setup().INTER = QLatin1String(c.inter);
        F_UserSend& f = Open();
        EXPECT_EQ(f.ListUser->headerItem()->text(4), c.captions ? "전송일자" : "Department");
        EXPECT_EQ(f.ListUser->headerItem()->text(5), c.captions ? "전송상태" : "Position");
        EXPECT_EQ(!f.ComboFilterState->isHidden(), c.combo);
        EXPECT_EQ(UserRow("00000020")->text(4), c.contents ? "2024-01-02 10:11:12" : "None");
        if (!c.combo) continue;
        EXPECT_EQ(f.ComboFilterState->count(), 5);
        // Users 20 and 30 have state 1. Where the contents are off, the choice filters nothing and
        // all four users stay.
        f.ComboFilterState->setCurrentIndex(2);  // not sent: state 1
        f.cmdFilterOK->click();
        // A state that is not a number matches nothing and ends nothing.
        EXPECT_EQ(UserIDs(), c.contents
                                 ? QStringList({"00000020", "00000030"})
                                 : QStringList({"00000010", "00000015", "00000020", "00000030"}));
    }
}

TEST_F(UserSendScreen, ViewButtonShownBySiteOptions) {
    FourUsers();
    for (const char* inter : {"00001", "0000001", "0000101", "0001", ""}) {
        SCOPED_TRACE(inter);
        ::Setup().INTER = QLatin1String(inter);
        F_UserSend& f = Open();
        // The first 1 decides here: "0000101" has it at 4 and shows the button, "0001" has it at 3
        // and does not. The empty text gives -1.
        const bool shown = QString(inter).indexOf('1') == 4 || QString(inter).indexOf('1') == 6;
        EXPECT_EQ(!f.cmdView->isHidden(), shown);
        EXPECT_EQ(f.cmdView->text(), "ViewTable");
    }
}

TEST_F(UserSendScreen, NoToTheQuestionsChangesNothing) {
    FourUsers();
    F_UserSend& f = Open();
    // One controller and one user are ticked because that enables all four buttons; a click on a
    // disabled button would ask nothing.
    TickControllers({1});
    TickUsers({"00000010"});
    boxes.answer = MsgAnswer::No;
    for (QPushButton* b : {f.cmdEnrollUser, f.cmdDeleteUser, f.cmdDeleteAll, f.cmdGetUser}) {
        SCOPED_TRACE(b->objectName().toStdString());
        boxes.shown.clear();
        b->click();
        ASSERT_EQ(boxes.shown.size(), 1u);
        // The question is the button's own caption followed by " ?", asked once per click.
        EXPECT_EQ(boxes.shown[0].text, b->text() + " ?");
        // After No the form must be usable again, with the ticks kept and the status text
        // unchanged, so that the next button in the loop starts from the same state.
        EXPECT_TRUE(f.cmdExit->isEnabled());
        EXPECT_TRUE(f.ListUser->isEnabled());
        EXPECT_TRUE(ControllerTicked(1));
        EXPECT_EQ(f.LabelStatus->text(), "State");
    }
}

}  // namespace
