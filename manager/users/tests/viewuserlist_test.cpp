// The user list read from a controller, headless, through the real device control, SDK and
// link against fake terminals on loopback.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "config/list_export.h"
#include "config/mod_pingtest.h"
#include "config/setup_config.h"
#include "config/window_thread.h"
#include "data/controller_hold.h"
#include "data/device_controls.h"
#include "data/site_link.h"
#include "data/site_tables.h"
#include "data/user_table.h"
#include "platform/pump.h"
#include "testing/fake_controllers.h"
#include "testing/program_folder_test.h"
#include "users/f_viewuserlist.h"

namespace {

// Clicks the form's own buttons and compares the rows, labels and button states that result with
// the commands each fake terminal counted. The fixture starts two controllers and fills the user
// table. A test then arranges what a terminal will send or refuse, opens the form, ticks a row and
// clicks View. That click returns only when the read has ended, so the checks follow it directly
// and the terminal has to be arranged before it. Setup, the controller table, the user table and
// the open links are global, so tests that start controllers again must disconnect and clear
// first.
constexpr uint16_t kRelease = 0x101, kAcquire = 0x102, kReadUserList = 0x109;

// A user-list entry as the terminal sends it: id, privilege, flags (bit 0 and 1 the fingers,
// bit 3 the card).
fake::Bytes Entry(uint32_t id, uint8_t privilege, uint8_t flags) {
    // The id goes lowest byte first: 30001 is 0x7531 and is sent as 31 75 00 00. The two trailing
    // zeros fill the entry up to eight bytes.
    return {static_cast<uint8_t>(id),
            static_cast<uint8_t>(id >> 8),
            static_cast<uint8_t>(id >> 16),
            static_cast<uint8_t>(id >> 24),
            privilege,
            flags,
            0,
            0};
}

// A site link that knows one member, "7", and keeps the ids it was asked for, so a test can tell
// both what the form showed and whether it asked at all. Ids arrive here without padding, "7" and
// not "00000007".
class DoorView : public SiteLink {
  public:
    bool DoorViewMember(const QString& member_id, QString& name, QString& mobile_id) override {
        // Noted before the id is judged, so a lookup that finds nothing is recorded too.
        asked << member_id;
        // On an unknown id the two output strings are left as the caller passed them.
        if (member_id != QLatin1String("7")) return false;
        name = QStringLiteral("Guest Seven");
        mobile_id = QStringLiteral("M-7");
        return true;
    }
    QStringList asked;
};

// Holds the fake controllers and the echo for one test. Both are members, so they outlive
// TearDown, which still needs them while it closes the links.
class ViewUserList : public managertest::ProgramFolderTest {
  protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        // The echoer is shared by the whole program and now points into this fixture. The previous
        // one is kept so that TearDown can put it back before the fixture is destroyed.
        previousEcho = Mod_PingTest::SetIcmpEchoer(&echo);
        ::Setup().ISCommTypeTcpIp = 1;
        // With these arguments the second controller shows as "002", "62" and "Door 2". If the
        // start fails, the assertion leaves SetUp and googletest skips the test body but still
        // runs TearDown.
        ASSERT_TRUE(managertest::StartControllers(2, 60, 7, QStringLiteral("Door"), controllers));
        members::UserTable& t = members::Users();
        // The ids are padded to eight digits, the form in which the list shows them: user 42 is
        // "00000042". The classes 128, 0 and 5 give the class filter users on both sides of its
        // limit, which lies at 0.
        const struct {
            const char *id, *name, *department, *cardId, *userClass;
        } table[] = {{"00000042", "Ann Lee", "Sales", "0000000042", "128"},
                     {"00000050", "Bo", "Stock", "0000000050", "0"},
                     {"00000051", "Cy", "Stock", "0000000051", "5"}};
        int i = 0;
        for (const auto& u : table) {
            // Table rows count from 1, so the index is raised first, and the row is reserved
            // before its fields are written.
            t.Reserve(++i);
            t.UserID[i] = u.id;
            t.DisplayName[i] = u.name;
            t.Department[i] = u.department;
            t.CardID[i] = u.cardId;
            t.UserClass[i] = u.userClass;
        }
        // After the loop i is the number of the last row written, here 3, which is also the count.
        t.UserTableCount = static_cast<int16_t>(i);
    }
    void TearDown() override {
        // The links are closed first, while the fake terminals at their other end still exist.
        Mod_TQ7000::fnc_DisconnectAll();
        Mod_PingTest::SetIcmpEchoer(previousEcho);
        site::Controllers() = {};
        ProgramFolderTest::TearDown();
    }

    // Takes the controller's number as the site counts it, from 1; the vector counts from 0.
    managertest::FakeController& At(int k) { return *controllers[static_cast<size_t>(k - 1)]; }
    // The row counts from 1, like At(). Setting the check state makes the tree report a changed
    // item, as a user's click on the box does, so the form's own handling runs.
    static void Tick(F_ViewUserList& form, int row) {
        form.ListController->topLevelItem(row - 1)->setCheckState(0, Qt::Checked);
    }
    // Copies the nine columns as text, in the order shown. By index they are 0 running number, 1
    // user id, 2 name, 3 department, 4 user class, 5 card held, 6 card number, 7 and 8 the
    // fingers.
    static std::vector<QStringList> Rows(const F_ViewUserList& form) {
        std::vector<QStringList> rows;
        for (int i = 0; i < form.ListUser->topLevelItemCount(); ++i) {
            QStringList row;
            for (int c = 0; c < 9; ++c) row << form.ListUser->topLevelItem(i)->text(c);
            rows.push_back(row);
        }
        return rows;
    }
    // True only when Exit and View are both enabled, the state expected once a read has ended,
    // whether it succeeded or failed.
    static bool ButtonsBack(const F_ViewUserList& form) {
        return form.cmdExit->isEnabled() && form.cmdViewUserListTQ7000->isEnabled();
    }

    managertest::AnsweringEcho echo;
    platform::IcmpEchoer* previousEcho = nullptr;
    std::vector<std::unique_ptr<managertest::FakeController>> controllers;
};

TEST_F(ViewUserList, OpensWithTheControllersUntickedAndViewOff) {
    F_ViewUserList form(NoSiteLink());
    EXPECT_EQ(form.windowTitle(), "View User List");
    ASSERT_EQ(form.ListController->topLevelItemCount(), 2);
    EXPECT_EQ(form.ListController->topLevelItem(1)->text(0), "002");
    EXPECT_EQ(form.ListController->topLevelItem(1)->text(1), "62");
    EXPECT_EQ(form.ListController->topLevelItem(1)->text(2), "Door 2");
    EXPECT_FALSE(form.cmdViewUserListTQ7000->isEnabled());
    EXPECT_FALSE(form.cmdListPrint->isEnabled());
    EXPECT_EQ(form.LabelUserTotal->text(), "SearchResult : 0");
    EXPECT_EQ(form.ListUser->headerItem()->text(7), "FP1");
    // Asks isHidden, since isVisible is false for every child of a window that has not been shown
    // and would prove nothing here.
    EXPECT_TRUE(form.Combogubun->isHidden());
}

TEST_F(ViewUserList, OnlyOneControllerIsTickedAtATime) {
    F_ViewUserList form(NoSiteLink());
    Tick(form, 1);
    Tick(form, 2);
    EXPECT_EQ(form.ListController->topLevelItem(0)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(form.ListController->topLevelItem(1)->checkState(0), Qt::Checked);
    // The ticked row is drawn in blue; the row that lost its tick must go back to black.
    EXPECT_EQ(form.ListController->topLevelItem(1)->foreground(2).color(), QColor(0, 0, 255));
    EXPECT_EQ(form.ListController->topLevelItem(0)->foreground(2).color(), QColor(0, 0, 0));
    // Unticking the ticked row leaves it ticked.
    form.ListController->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(form.ListController->topLevelItem(1)->checkState(0), Qt::Checked);
    EXPECT_TRUE(form.cmdViewUserListTQ7000->isEnabled());
}

TEST_F(ViewUserList, ListsTheUsersOfTheTickedControllerWithTheirTableData) {
    // The first entry is spelled out in bytes: 0x2A is user 42, privilege 1 is listed as Master,
    // and 0x0B has bits 0, 1 and 3 set, so both fingers and the card read "Yes". User 7 has one
    // finger, no card and no row in the user table, hence the "None" texts.
    At(2).device.SetRawUserList(std::vector<fake::Bytes>{
        {0x2A, 0x00, 0x00, 0x00, 0x01, 0x0B, 0x00, 0x00}, Entry(7, 2, 0x01)});
    F_ViewUserList form(NoSiteLink());
    Tick(form, 2);
    form.cmdViewUserListTQ7000->click();
    const std::vector<QStringList> want = {
        {"0001", "00000042", "Ann Lee", "Sales", "Master", "Yes", "0000000042", "Yes", "Yes"},
        {"0002", "00000007", "None", "None", "User", "None", "None", "Yes", "None"}};
    EXPECT_EQ(Rows(form), want);
    EXPECT_EQ(form.LabelStatus->text(), "OK");
    EXPECT_EQ(form.LabelUserTotal->text(), "SearchResult : 2");
    EXPECT_TRUE(form.cmdListPrint->isEnabled());
    EXPECT_TRUE(ButtonsBack(form));
    // The bar ends at its full count although only two users were read.
    EXPECT_EQ(form.ProgressBar1->value(), F_ViewUserList::kProgressUsers);
    // One acquire is paired with one release, and the terminal must be enabled again at the end.
    EXPECT_EQ(At(2).Sent(kAcquire), 1u);
    EXPECT_EQ(At(2).Sent(kRelease), 1u);
    EXPECT_TRUE(At(2).device.Enabled());
    // The controller that was not ticked must not be asked for its list.
    EXPECT_EQ(At(1).Sent(kReadUserList), 0u);

    // Sorted by the number, then by a header: descending first.
    emit form.ListUser->header()->sectionClicked(1);
    // Descending puts 42 before 7. The ids have equal length, so comparing them as text gives the
    // same order as comparing numbers.
    EXPECT_EQ(Rows(form).front()[1], "00000042");
    emit form.ListUser->header()->sectionClicked(1);
    EXPECT_EQ(Rows(form).front()[1], "00000007");
    // Not a check: with PORTORA_SCREENSHOTS naming a folder, the window after a read.
    if (const QString shots = qEnvironmentVariable("PORTORA_SCREENSHOTS"); !shots.isEmpty())
        form.grab().save(shots + "/viewuserlist.png");
}

// Feeds records straight to AddUserRow, so no controller is read. The class comes from the manager
// word, where 1 gives Master while both 0 and 2 give User.
TEST_F(ViewUserList, CardAndManagerColumnsFollowTheRecordsWords) {
    struct Case {
        const char* name;
        int32_t user;
        uint8_t cardByte;  // the first of the eight card bytes
        uint8_t manager;   // the manager word's low byte
        // Counted from 1: the card number is at index 6 in a row from Rows().
        const char* card;  // column 7
        const char* userClass;
    };
    // User 42 has card 42 in the table, but the record's bytes 02 00 00 00, read lowest first,
    // make 2, and the record wins. With all card bytes zero the table's number is shown, or an
    // empty text when the table lacks the user.
    const Case cases[] = {
        {"card bytes decoded with the site's type", 42, 0x02, 1, "0000000002", "Master"},
        {"zero bytes show the table's card", 50, 0x00, 2, "0000000050", "User"},
        {"zero bytes of a user the table lacks", 9, 0x00, 0, "", "User"},
    };
    ::Setup().CARDTYPE = 7;  // Mifare 32 bit: the first bytes, lowest first
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        F_ViewUserList form(NoSiteLink());
        std::vector<uint8_t> record(F_ViewUserList::kRecordBytes, 0);
        // The card flag alone decides the "Yes" in column 5, so user 9 shows "Yes" beside an empty
        // card number.
        record[4] = 1;  // card flag
        record[20] = c.manager;
        record[24] = c.cardByte;
        form.AddUserRow(1, c.user, record.data());
        ASSERT_EQ(Rows(form).size(), 1u);
        EXPECT_EQ(Rows(form)[0][4], c.userClass);
        EXPECT_EQ(Rows(form)[0][5], "Yes");
        EXPECT_EQ(Rows(form)[0][6], c.card);
    }
}

TEST_F(ViewUserList, AnEmptyControllerSaysAllDataHaveBeenRead) {
    F_ViewUserList form(NoSiteLink());
    Tick(form, 1);
    form.cmdViewUserListTQ7000->click();
    EXPECT_TRUE(Rows(form).empty());
    // An empty list is no failure, yet it has its own text in place of "OK", and the controller is
    // still released.
    EXPECT_EQ(form.LabelStatus->text(), "All data have been read");
    EXPECT_EQ(form.LabelUserTotal->text(), "SearchResult : 0");
    EXPECT_FALSE(form.cmdListPrint->isEnabled());
    EXPECT_EQ(At(1).Sent(kRelease), 1u);
}

TEST_F(ViewUserList, TheControllerIsReleasedOnEveryFailedPath) {
    struct Case {
        const char* name;
        std::function<void(managertest::FakeController&)> arrange;
        size_t wantReleases;  // as the terminal saw them
    };
    const Case cases[] = {
        {"acquire refused",
         [](managertest::FakeController& c) {
             // Even a refused acquire is followed by one release, as the count below expects.
             c.terminal.SetHandler(kAcquire, fake::Scripted(fake::Script{0, {}}));
         },
         1},
        {"list announced, never sent",
         [](managertest::FakeController& c) { c.device.AnnounceOnce(kReadUserList, 3); }, 1},
        {"list frame truncated",
         [](managertest::FakeController& c) {
             c.device.SetRawUserList(std::vector<fake::Bytes>{Entry(5, 0, 0)});
             fake::FakeTerminal& t = c.terminal;
             t.SetHandler(kReadUserList, [&t](fake::Session& s, const fake::Command&) {
                 // The list command is accepted first, so the form is already waiting for the
                 // frame when the fault comes.
                 if (!s.Ack() || !s.Exe(1, 1)) return;
                 // Injected after the two answers, so that it falls on the frame sent next and not
                 // on them.
                 t.InjectFault({fake::Fault::Truncate});
                 s.SendBig(Entry(5, 0, 0));
             });
         },
         1},
        {"connection dropped during the list",
         [](managertest::FakeController& c) {
             fake::FakeTerminal& t = c.terminal;
             t.SetHandler(kReadUserList, [&t](fake::Session& s, const fake::Command&) {
                 // Set before the acknowledgement, so the connection goes at the first answer to
                 // the list command.
                 t.InjectFault({fake::Fault::Close});
                 s.Ack();
             });
         },
         1},  // given back over the link made again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Order matters: the links are closed, then the fakes destroyed, then the site's table
        // emptied, so that the new controller starts as number 1 with nothing left from the case
        // before.
        Mod_TQ7000::fnc_DisconnectAll();
        controllers.clear();
        site::Controllers() = {};
        ASSERT_TRUE(managertest::StartControllers(1, 70, 7, QStringLiteral("Door"), controllers));
        c.arrange(At(1));
        F_ViewUserList form(NoSiteLink());
        Tick(form, 1);
        form.cmdViewUserListTQ7000->click();
        EXPECT_TRUE(Rows(form).empty());
        // Only these two texts are ruled out; the wording of each failure is left open.
        EXPECT_NE(form.LabelStatus->text(), "OK");
        EXPECT_NE(form.LabelStatus->text(), "-----");
        EXPECT_TRUE(ButtonsBack(form));
        EXPECT_FALSE(form.cmdListPrint->isEnabled());
        EXPECT_EQ(At(1).Sent(kRelease), c.wantReleases);
        Mod_TQ7000::fnc_DisconnectAll();
    }
}

// Against a controller that stops answering, Exit or a close ends the read's wait at once; the
// window stays until the read has unwound, the controller is given back and the libraries'
// waits run again afterwards.
TEST_F(ViewUserList, ExitOrACloseEndsTheWaitOfASilentRead) {
    // The click below blocks until the read ends, so the timer that leaves the window can fire
    // only if events are handled while the read waits.
    InstallWindowPump();
    struct Case {
        const char* name;
        std::function<void(F_ViewUserList&)> leave;
        uint16_t silentOn;
    };
    const Case cases[] = {
        {"Exit during the list", [](F_ViewUserList& f) { f.cmdExit->click(); }, kReadUserList},
        {"close during the list", [](F_ViewUserList& f) { f.close(); }, kReadUserList},
        {"Exit during the acquire", [](F_ViewUserList& f) { f.cmdExit->click(); }, kAcquire},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mod_TQ7000::fnc_DisconnectAll();
        controllers.clear();
        site::Controllers() = {};
        ASSERT_TRUE(managertest::StartControllers(1, 70, 7, QStringLiteral("Door"), controllers));
        // The handler returns without answering, which leaves the form waiting for this command.
        At(1).terminal.SetHandler(c.silentOn, [](fake::Session&, const fake::Command&) {});
        F_ViewUserList form(NoSiteLink());
        form.show();
        Tick(form, 1);
        bool exitEnabled = false, stayedAfterTheLeave = false;
        // 300 ms gives the read time to reach the silent command. The flags are stored here and
        // checked after the click has returned.
        QTimer::singleShot(300, &form, [&] {
            exitEnabled = form.cmdExit->isEnabled();
            c.leave(form);
            // Leaving must disable Exit at once while the window is still on screen.
            stayedAfterTheLeave = form.isVisible() && !form.cmdExit->isEnabled();
        });
        QElapsedTimer clock;
        clock.start();
        form.cmdViewUserListTQ7000->click();
        // The link's own time-outs are 5 s and more.
        EXPECT_LT(clock.elapsed(), 4000);
        EXPECT_TRUE(exitEnabled);
        EXPECT_TRUE(stayedAfterTheLeave) << "gone only once the read has unwound";
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.result(), QDialog::Rejected);
        EXPECT_EQ(PlatformCancelled(), 0);
        // When the acquire itself goes unanswered, neither the number of releases nor the enabled
        // state is checked.
        if (c.silentOn != kAcquire) {
            EXPECT_EQ(At(1).Sent(kRelease), 1u);
            EXPECT_TRUE(At(1).device.Enabled());
        }
    }
    // The hook is shared by the program, so it is taken out again for the tests that follow.
    PlatformSetPumpHook(nullptr, nullptr);
}

TEST_F(ViewUserList, AUserSentWithTheManagerFlagIsListedAsMaster) {
    // Written through the device control as the user transfer writes them.
    ASSERT_TRUE(Mod_TQ7000::fnc_EnableDevice(1, false));
    // The control is picked by the controller's number, 1, but SetEnrollData below wants the
    // machine number, which site::MachineNumber(1) supplies.
    device::TRV9QPC* control = device::TRV9QPC1().Element(1);
    for (const auto& [id, manager] : {std::pair{42, 1}, std::pair{50, 0}}) {
        std::vector<int32_t> record(device::kEnrollInts, 0);
        // The record is an array of 32-bit integers, so index 5 is byte 5 * 4 = 20, the same place
        // where the card and manager test sets record[20].
        record[5] = manager;  // the manager flag at byte 20
        ASSERT_TRUE(control->SetEnrollData(site::MachineNumber(1), id, record.data()));
    }
    Mod_TQ7000::fnc_EnableDevice(1, true);
    F_ViewUserList form(NoSiteLink());
    Tick(form, 1);
    form.cmdViewUserListTQ7000->click();
    const std::vector<QStringList> rows = Rows(form);
    ASSERT_EQ(rows.size(), 2u);
    // mid(1, 4) takes columns 1 to 4, from the id to the user class.
    EXPECT_EQ(rows[0].mid(1, 4), QStringList({"00000042", "Ann Lee", "Sales", "Master"}));
    EXPECT_EQ(rows[1].mid(1, 4), QStringList({"00000050", "Bo", "Stock", "User"}));
}

TEST_F(ViewUserList, EveryColumnIsInViewAtTheOpeningSize) {
    F_ViewUserList form(NoSiteLink());
    // The window has to be shown first, so that the layout has given the lists their real widths.
    form.show();
    for (QTreeWidget* list : {form.ListController, form.ListUser}) {
        SCOPED_TRACE(list->objectName().toStdString());
        const int last = list->columnCount() - 1;
        // The right edge of the last column is its start plus its width: a column starting at 400
        // and 80 wide needs a viewport of at least 480.
        EXPECT_LE(list->header()->sectionPosition(last) + list->header()->sectionSize(last),
                  list->viewport()->width());
    }
}

// The shared controller list's number column holds its tick box and "001" whole, in both
// windows on the frame.
TEST_F(ViewUserList, TheControllerNumberColumnFitsItsRows) {
    F_ViewUserList form(NoSiteLink());
    form.show();
    QTreeWidget* list = form.ListController;
    ASSERT_GT(list->topLevelItemCount(), 0);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "001");
    // Read before the resize below replaces it with the width the contents need.
    const int width = list->columnWidth(0);
    list->resizeColumnToContents(0);
    EXPECT_GE(width, list->columnWidth(0));
}

// Reads two users from one controller, then fails on the other. The rows of the first read must
// not stay on screen as if they belonged to the second controller.
TEST_F(ViewUserList, AFailedReadCountsTheEmptyList) {
    At(1).device.SetRawUserList(std::vector<fake::Bytes>{Entry(5, 0, 0), Entry(6, 0, 0)});
    At(2).terminal.SetHandler(kAcquire, fake::Scripted(fake::Script{0, {}}));
    F_ViewUserList form(NoSiteLink());
    Tick(form, 1);
    form.cmdViewUserListTQ7000->click();
    ASSERT_EQ(form.LabelUserTotal->text(), "SearchResult : 2");
    Tick(form, 2);
    form.cmdViewUserListTQ7000->click();
    EXPECT_TRUE(Rows(form).empty());
    EXPECT_EQ(form.LabelUserTotal->text(), "SearchResult : 0");
    EXPECT_FALSE(form.cmdListPrint->isEnabled());
}

TEST_F(ViewUserList, MoreUsersThanTheBarsScaleAreReadToTheEnd) {
    std::vector<fake::Bytes> entries;
    // The ids run from 1 without gaps, so each user's running number equals the id.
    for (uint32_t id = 1; id <= 30001; ++id) entries.push_back(Entry(id, 1, 0));
    At(1).device.SetRawUserList(entries);
    F_ViewUserList form(NoSiteLink());
    Tick(form, 1);
    form.cmdViewUserListTQ7000->click();
    ASSERT_EQ(form.ListUser->topLevelItemCount(), 30001);
    // Sorted by the number's text: the last one read stands among the "3..." rows.
    const QList<QTreeWidgetItem*> last =
        form.ListUser->findItems(QStringLiteral("00030001"), Qt::MatchExactly, 1);
    ASSERT_EQ(last.size(), 1);
    // The running number is padded to four digits but not cut at four, so the fifth digit
    // survives.
    EXPECT_EQ(last.front()->text(0), "30001");
    EXPECT_EQ(form.ProgressBar1->value(), form.ProgressBar1->maximum());
    EXPECT_EQ(form.LabelUserTotal->text(), "SearchResult : 30001");
    EXPECT_EQ(At(1).Sent(kRelease), 1u);
}

// With this setting on, the class filter appears, and users missing from the table are looked up
// through the site link.
TEST_F(ViewUserList, MobileCardSitesFilterByClassAndAskTheDoorView) {
    SetInter(::Setup(), 5, true);
    At(1).device.SetRawUserList(std::vector<fake::Bytes>{Entry(42, 1, 0), Entry(50, 0, 0),
                                                         Entry(51, 0, 0), Entry(7, 0, 0)});
    struct Case {
        int filter;
        QStringList wantIds, wantNames;
    };
    // Filter 0 lists everyone, 1 the users of class 0, and 2 those above it. User 7 has no table
    // row and so no class, and appears only under filter 0.
    const Case cases[] = {
        {0,
         {"00000042", "00000050", "00000051", "00000007"},
         {"Ann Lee", "Bo", "Cy", "Guest Seven"}},
        {1, {"00000050"}, {"Bo"}},
        {2, {"00000042", "00000051"}, {"Ann Lee", "Cy"}},  // class 5 is above 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        // A new view for each case, so that its list of asked ids starts empty.
        DoorView view;
        F_ViewUserList form(view);
        EXPECT_FALSE(form.Combogubun->isHidden());
        form.Combogubun->setCurrentIndex(c.filter);
        Tick(form, 1);
        form.cmdViewUserListTQ7000->click();
        QStringList ids, names;
        for (const QStringList& row : Rows(form)) {
            ids << row[1];
            names << row[2];
        }
        EXPECT_EQ(ids, c.wantIds);
        EXPECT_EQ(names, c.wantNames);
        // Only user 7 is missing from the table, so only that id is asked for, and under a class
        // filter not even that one.
        EXPECT_EQ(view.asked, c.filter == 0 ? QStringList{"7"} : QStringList{});
        if (c.filter == 0) {
            // The mobile id the door view returns stands in the department column.
            EXPECT_EQ(Rows(form)[3][3], "M-7");
        }
    }
}

}  // namespace
