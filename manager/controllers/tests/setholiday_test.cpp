// The holiday form, headless, against an SQLite main database and fake terminals reached
// through the real device control.
#include <gtest/gtest.h>

#include <QDate>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "config/mod_pingtest.h"
#include "config/setup_config.h"
#include "controllers/f_setholiday.h"
#include "data/controller_hold.h"
#include "data/device_controls.h"
#include "data/mod_database.h"
#include "data/mod_transferdata_rules.h"
#include "data/site_tables.h"
#include "testing/fake_controllers.h"
#include "testing/program_folder_test.h"
#include "testing/schema_database.h"

namespace {

// Command numbers the tests count with Sent() or override with SetHandler(), so they must match
// what the device control puts on the wire.
constexpr uint16_t kRelease = 0x101, kAcquire = 0x102, kWriteRuleTable = 0x11A;

// One row to insert, all as text, so a test can store a date that is no date. used is "1" or "0".
struct Holiday {
    QString date, name, used;
};

// Bytes as 8-digit hex groups, one group per 32-bit word, as they lie in memory.
std::string Hex(const uint8_t* bytes, size_t count) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        // A space goes in before bytes 4, 8, 12 and so on, never at the start. Since the bytes
        // stay in memory order, a little-endian 32-bit 12 reads "0c000000".
        if (i && i % 4 == 0) out += ' ';
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// Row r of the holiday rows the device control was handed.
std::string CallerRow(int r) {
    const auto& rows = Mod_TransferData::HolidayDeviceTable();
    uint8_t bytes[16];
    // The step of r * 4 elements and the 16 copied bytes make a row four 32-bit words. There is no
    // bounds check, so r must stay within the 256 rows the tests read.
    std::memcpy(bytes, rows.data() + r * 4, sizeof bytes);
    return Hex(bytes, sizeof bytes);
}

// Word w of a packed table as the terminal keeps it.
std::string PackedWord(const fake::Bytes& table, size_t w) {
    // Word 1 needs 8 bytes, for example. A table that is too short gives "missing", which fails
    // the comparison instead of reading past the end.
    if (table.size() < (w + 1) * 4) return "missing";
    return Hex(table.data() + w * 4, 4);
}

// Gives each test its own database, ping answer and controller list, and undoes the global parts
// afterwards. The form under test reads the same globals, so a test must store its rows and start
// its controllers before it uses the form.
class SetHoliday : public managertest::ProgramFolderTest {
  protected:
    void SetUp() override {
        managertest::ProgramFolderTest::SetUp();
        // The earlier echoer is kept because this one is a member of the fixture: left installed,
        // the global pointer would dangle once the test object is gone.
        previousEcho = Mod_PingTest::SetIcmpEchoer(&echo);
        ::Setup().ISCommTypeTcpIp = 1;
        // The database has to exist in the folder before the connect. If either assertion fails,
        // googletest skips the test body but still runs TearDown.
        ASSERT_TRUE(managertest::MakeSchemaDatabase(dir.path()));
        ASSERT_TRUE(Mod_Database::fnc_DBConnect());
    }
    void TearDown() override {
        // Disconnecting comes first, while the fake terminals are still alive; the controllers
        // member is destroyed only after TearDown has returned.
        Mod_TQ7000::fnc_DisconnectAll();
        Mod_Database::fnc_DBClose();
        Mod_PingTest::SetIcmpEchoer(previousEcho);
        // The controller list is global, so it is emptied here to keep one test's doors out of the
        // next one's send.
        site::Controllers() = {};
        managertest::ProgramFolderTest::TearDown();
    }

    // Controllers 1..n, machine 80 + k on 127.0.0.(80 + k).
    void StartControllers(int n) {
        // A failed assertion leaves this helper and not the calling test, which goes on but is
        // already marked as failed. The base 80 gives the machine numbers 81, 82, 83 that the
        // messages are checked for.
        ASSERT_TRUE(managertest::StartControllers(n, 80, 7, QStringLiteral("Door"), controllers));
    }
    // k counts from 1 like the door names, so At(1) is controllers[0]. Zero would wrap to a huge
    // index.
    managertest::FakeController& At(int k) { return *controllers[static_cast<size_t>(k - 1)]; }

    static void Store(const std::vector<Holiday>& rows) {
        QSqlDatabase db = Mod_Database::MainConnection();
        // All rows go in under one transaction, so SQLite commits once even for the tests that
        // store hundreds of rows.
        ASSERT_TRUE(db.transaction());
        QSqlQuery q(db);
        q.prepare(QStringLiteral(
            "INSERT INTO Holidays (RowOrder, HolidayDate, HolidayName, Used) VALUES (?,?,?,?)"));
        int order = 0;
        for (const Holiday& h : rows) {
            // RowOrder starts at 1 and follows the order of the vector, which is the order the
            // form lists and sends in.
            q.bindValue(0, ++order);
            q.bindValue(1, h.date);
            q.bindValue(2, h.name);
            q.bindValue(3, h.used);
            ASSERT_TRUE(q.exec());
        }
        ASSERT_TRUE(db.commit());
    }
    // Reads the table back in list order, with rowid settling equal RowOrder values. A failed
    // query gives no rows, so the checks on size or content fail rather than pass.
    static std::vector<std::vector<QString>> Stored() {
        std::vector<std::vector<QString>> rows;
        QSqlQuery q(Mod_Database::MainConnection());
        if (!q.exec(QStringLiteral(
                "SELECT HolidayDate, HolidayName, Used FROM Holidays ORDER BY RowOrder, rowid")))
            return rows;
        while (q.next())
            rows.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toString()});
        return rows;
    }
    // The list as the user reads it, top to bottom. Ticks are not included and have to be checked
    // on the items.
    static QStringList Rows(const F_SetHoliday& form) {
        QStringList rows;
        for (int i = 0; i < form.List1->count(); ++i) rows << form.List1->item(i)->text();
        return rows;
    }
    // The constructor sets one second per tick, so this has to be called after it and before Send.
    // Three ticks then take about 15 ms.
    static void Shorten(F_SetHoliday& form) { form.TimerDelay1000->setInterval(5); }
    // qWaitFor keeps the event loop running, without which the timer would never tick. It gives
    // false if the form is still sending after 5 seconds.
    static bool WaitEnded(F_SetHoliday& form) {
        return QTest::qWaitFor([&] { return !form.Sending(); }, 5000);
    }

    managertest::AnsweringEcho echo;
    platform::IcmpEchoer* previousEcho = nullptr;
    std::vector<std::unique_ptr<managertest::FakeController>> controllers;
};

// A date in YYYY-MM-DD is shown as day-month with the year dropped, so 2024-12-25 becomes 25-12.
// Text that does not parse, like 25/12/2024, is shown just as it is stored.
TEST_F(SetHoliday, ListsTheStoredRowsWithTheirTicks) {
    Store({{"2024-12-25", "Christmas", "1"},
           {"2023-05-01", "Labour", "0"},
           {"25/12/2024", "Typed", "1"}});
    F_SetHoliday form;
    EXPECT_EQ(form.windowTitle(), "Holiday Setup");
    EXPECT_EQ(form.cmdSend->objectName(), "CmdSend");
    EXPECT_EQ(form.cmdSend->text(), "Send");
    EXPECT_EQ(Rows(form), QStringList({"[Date/Month] 25-12  [Name] : Christmas",
                                       "[Date/Month] 01-05  [Name] : Labour",
                                       "[Date/Month] 25/12/2024  [Name] : Typed"}));
    EXPECT_EQ(form.List1->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(form.List1->item(1)->checkState(), Qt::Unchecked);
    // The item carries its row number counted from 1: the item at index 2 holds 3.
    EXPECT_EQ(form.List1->item(2)->data(Qt::UserRole).toInt(), 3);
    EXPECT_EQ(form.List1->currentRow(), 0);
    EXPECT_TRUE(form.cmdDelete->isEnabled());
    EXPECT_FALSE(form.cmdAdd->isEnabled());  // no name yet
    EXPECT_EQ(form.DTPicker1->date(), QDate::currentDate());
    EXPECT_TRUE(boxes.shown.empty());
}

// With no row to select there is nothing to delete, but Send stays on, because sending an empty
// table is how the terminals' holidays are emptied.
TEST_F(SetHoliday, EmptyTableDisablesDelete) {
    F_SetHoliday form;
    EXPECT_EQ(form.List1->count(), 0);
    EXPECT_FALSE(form.cmdDelete->isEnabled());
    EXPECT_TRUE(form.cmdSend->isEnabled());
}

// Two holidays clash when day and month match, whatever the year: 25 December 2031 is refused
// beside a stored 25 December 2024. An empty name refuses Add even on a free day.
TEST_F(SetHoliday, AddIsOfferedForANewDayMonthWithAName) {
    struct Case {
        const char* name;
        QDate picked;
        QString typed;
        bool wantAdd;
    };
    const Case cases[] = {
        {"same day-month, other year", QDate(2031, 12, 25), "Again", false},
        {"same day-month, earlier year", QDate(1999, 12, 25), "Again", false},
        {"other day", QDate(2024, 12, 24), "Eve", true},
        {"other month", QDate(2024, 11, 25), "Eve", true},
        {"no name", QDate(2024, 12, 24), "", false},
    };
    Store({{"2024-12-25", "Christmas", "1"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new form for each case starts from the stored row again. No case clicks Add, so the
        // table stays the same throughout.
        F_SetHoliday form;
        form.DTPicker1->setDate(c.picked);
        form.Text_HolidayName->setText(c.typed);
        EXPECT_EQ(form.cmdAdd->isEnabled(), c.wantAdd);
    }
}

TEST_F(SetHoliday, AddIsDisabledOnAFullTable) {
    std::vector<Holiday> rows;
    // All rows share 1 January, which the table accepts. The day picked below, 6 June, is free and
    // has a name, so a full table is the one reason left for Add to be off.
    for (int i = 0; i < site::kMaxHolidays; ++i)
        rows.push_back({QDate(2024, 1, 1).toString("yyyy-MM-dd"), QString("H%1").arg(i), "1"});
    Store(rows);
    F_SetHoliday form;
    form.DTPicker1->setDate(QDate(2024, 6, 6));
    form.Text_HolidayName->setText("One more");
    EXPECT_EQ(form.List1->count(), site::kMaxHolidays);
    EXPECT_FALSE(form.cmdAdd->isEnabled());
}

// Add and Delete change the list in memory and lock Cancel and Send until cmdUpdate writes the
// rows. A user therefore cannot leave with unsaved edits by Cancel, nor send a list that differs
// from the stored one.
TEST_F(SetHoliday, EditsKeepCancelAndSendOffUntilOk) {
    struct Case {
        const char* name;
        bool add;  // else delete the first row
        QStringList wantRows;
        std::vector<std::vector<QString>> wantStored;
    };
    const Case cases[] = {
        {"add",
         true,
         {"[Date/Month] 01-01  [Name] : New Year", "[Date/Month] 25-12  [Name] : Christmas",
          "[Date/Month] 01-05  [Name] : Labour", "[Date/Month] 04-07  [Name] : Fourth"},
         {{"2024-01-01", "New Year", "1"},
          {"2024-12-25", "Christmas", "0"},
          {"2024-05-01", "Labour", "1"},
          {"2030-07-04", "Fourth", "1"}}},
        {"delete the first of three",
         false,
         {"[Date/Month] 25-12  [Name] : Christmas", "[Date/Month] 01-05  [Name] : Labour"},
         {{"2024-12-25", "Christmas", "0"}, {"2024-05-01", "Labour", "1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database, so the rows saved by the first have to go before the
        // second stores its own.
        QSqlQuery(Mod_Database::MainConnection()).exec("DELETE FROM Holidays");
        Store({{"2024-01-01", "New Year", "1"},
               {"2024-12-25", "Christmas", "0"},
               {"2024-05-01", "Labour", "1"}});
        F_SetHoliday form;
        if (c.add) {
            form.DTPicker1->setDate(QDate(2030, 7, 4));
            form.Text_HolidayName->setText("Fourth");
            QTest::mouseClick(form.cmdAdd, Qt::LeftButton);
            EXPECT_EQ(form.Text_HolidayName->text(), "Fourth");  // kept
            EXPECT_FALSE(form.cmdAdd->isEnabled());              // now a duplicate
        } else {
            form.List1->setCurrentRow(0);
            QTest::mouseClick(form.cmdDelete, Qt::LeftButton);
        }
        EXPECT_EQ(Rows(form), c.wantRows);
        EXPECT_EQ(form.List1->currentRow(), 0);
        EXPECT_FALSE(form.ButtonCancel->isEnabled());
        EXPECT_FALSE(form.cmdSend->isEnabled());
        // Both cases start from three rows. An add saved too early would show 4 here, a delete 2.
        EXPECT_EQ(Stored().size(), 3u);  // nothing saved yet

        // A tick on the screen is no edit.
        form.List1->item(0)->setCheckState(Qt::Unchecked);
        QTest::mouseClick(form.cmdUpdate, Qt::LeftButton);
        EXPECT_TRUE(form.ButtonCancel->isEnabled());
        EXPECT_TRUE(form.cmdSend->isEnabled());
        // In the add case New Year was unticked just before and is still stored as "1", so the
        // saved Used value does not come from the tick. The added row keeps its picked year, 2030,
        // and is stored as used.
        EXPECT_EQ(Stored(), c.wantStored);
        EXPECT_TRUE(boxes.shown.empty());
    }
}

// Escape closes a QDialog by default through reject(). The form has to swallow that key while
// Cancel still ends with Rejected.
TEST_F(SetHoliday, CancelClosesAndEscapeDoesNot) {
    F_SetHoliday form;
    form.show();
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_TRUE(form.isVisible());
    QTest::mouseClick(form.ButtonCancel, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Rejected);
}

// Follows one send from the stored rows through the caller's table to the packed words in each
// terminal. The unused row in the middle leaves no gap: New Year moves up to row 1.
TEST_F(SetHoliday, SendsUsedHolidaysInTableOrderToEveryController) {
    StartControllers(2);
    Store({{"2024-12-25", "Christmas", "1"},
           {"2023-07-04", "Kept", "0"},
           {"2024-01-01", "New Year", "1"}});
    F_SetHoliday form;
    Shorten(form);
    // The spy is connected before the click, so it counts every SendFinished and would show a
    // second one.
    QSignalSpy finished(&form, &F_SetHoliday::SendFinished);
    QTest::mouseClick(form.cmdSend, Qt::LeftButton);
    EXPECT_TRUE(form.Sending());
    ASSERT_TRUE(WaitEnded(form));
    EXPECT_EQ(finished.count(), 1);

    // The words are used flag, month, day and zero: 1, 0x0c = 12, 0x19 = 25, 0.
    EXPECT_EQ(CallerRow(0), "01000000 0c000000 19000000 00000000");
    EXPECT_EQ(CallerRow(1), "01000000 01000000 01000000 00000000");
    for (int r = 2; r < 256; ++r) {
        SCOPED_TRACE(r);
        // Unfilled rows carry flag 0 but month 1 and day 1, not zeros.
        EXPECT_EQ(CallerRow(r), "00000000 01000000 01000000 00000000");
    }
    for (int k : {1, 2}) {
        SCOPED_TRACE(k);
        const fake::Bytes table = At(k).device.Table(1);
        // 256 rows packed into one 32-bit word each make 1024 bytes.
        ASSERT_EQ(table.size(), 1024u);
        // Flag at bit 0, month from bit 1, day from bit 5: 1 + 12 * 2 + 25 * 32 = 825 = 0x339,
        // lowest byte first. New Year gives 1 + 2 + 32 = 0x23, and an empty row 0x22, the same
        // without the flag.
        EXPECT_EQ(PackedWord(table, 0), "39030000");
        EXPECT_EQ(PackedWord(table, 1), "23000000");
        for (size_t w = 2; w < 256; ++w) EXPECT_EQ(PackedWord(table, w), "22000000") << w;
        EXPECT_TRUE(At(k).device.Enabled());  // given back
        EXPECT_EQ(At(k).Sent(kAcquire), 1u);
        EXPECT_EQ(At(k).Sent(kRelease), 1u);
        // The whole table travels in a single write, between one acquire and one release.
        EXPECT_EQ(At(k).Sent(kWriteRuleTable), 1u);
    }
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(form.ProgressBar1->maximum(), F_SetHoliday::kSendWaitSeconds);
    // One step for each tick, so the bar ends at its maximum of 3.
    EXPECT_EQ(form.ProgressBar1->value(), 3);
    EXPECT_TRUE(form.cmdSend->isEnabled());
    EXPECT_TRUE(form.ButtonCancel->isEnabled());
    EXPECT_EQ(Stored().size(), 3u);
}

// A send that left controllers out must not end on a full bar with nothing said.
TEST_F(SetHoliday, ASendNamesTheControllersItLeftOutWhenTheWaitEnds) {
    // refusing holds controller numbers for At(), from 1. head is the start of the message, and
    // named the start of each line expected after it.
    struct Case {
        const char* name;
        int count;
        std::vector<int> refusing;
        const char* head;
        std::vector<const char*> named;
    };
    const Case cases[] = {
        {"none reached",
         2,
         {1, 2},
         "Holidays sent to no controller. Not reached:\n",
         {"81 (Door 1): ", "82 (Door 2): "}},
        {"one of three reached",
         3,
         {1, 3},
         "Holidays sent to 1 of 3 controllers. Not reached:\n",
         {"81 (Door 1): ", "83 (Door 3): "}},
        {"two of three reached",
         3,
         {2},
         "Holidays sent to 2 of 3 controllers. Not reached:\n",
         {"82 (Door 2): "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The order matters: disconnect while the old terminals still exist, then destroy them,
        // then empty the global list. The next StartControllers uses the same addresses and
        // machine numbers from 81 again.
        Mod_TQ7000::fnc_DisconnectAll();
        controllers.clear();
        site::Controllers() = {};
        StartControllers(c.count);
        for (int k : c.refusing)
            At(k).terminal.SetHandler(kAcquire, fake::Scripted(fake::Script{0, {}}));
        boxes.shown.clear();
        F_SetHoliday form;
        Shorten(form);
        QTest::mouseClick(form.cmdSend, Qt::LeftButton);
        // The message waits for the last tick. Shown straight after the click, it would come while
        // the bar is still at its start.
        EXPECT_TRUE(boxes.shown.empty()) << "told when the wait ends";
        ASSERT_TRUE(WaitEnded(form));
        EXPECT_EQ(form.ProgressBar1->value(), form.ProgressBar1->maximum());
        ASSERT_EQ(boxes.shown.size(), 1u);
        const QString text = boxes.shown[0].text;
        EXPECT_TRUE(text.startsWith(QLatin1String(c.head))) << text.toStdString();
        // The newline in front ties each match to the start of a line. For the first name it is
        // the one that ends the head.
        for (const char* line : c.named)
            EXPECT_TRUE(text.contains(QLatin1Char('\n') + QLatin1String(line)))
                << text.toStdString();
        // The head ends in one newline and the names are joined by one each, with none at the end:
        // two names give 1 + 1 = 2. An extra controller in the list would break the count.
        EXPECT_EQ(text.count(u'\n'), static_cast<qsizetype>(c.named.size()));
        EXPECT_EQ(boxes.shown[0].icon, MsgIcon::Warning);
        EXPECT_EQ(boxes.shown[0].title, form.windowTitle());
        for (int k = 1; k <= c.count; ++k) {
            const bool refused =
                std::find(c.refusing.begin(), c.refusing.end(), k) != c.refusing.end();
            // A refused acquire must leave that terminal without a table, and every other one must
            // have received it.
            EXPECT_EQ(At(k).device.Table(1).empty(), refused) << k;
        }
    }
}

// With no holidays the form still writes all 256 rows, each with its flag off, so whatever a
// terminal held before is overwritten.
TEST_F(SetHoliday, EmptyTableSendsEmptyRows) {
    StartControllers(1);
    F_SetHoliday form;
    Shorten(form);
    QTest::mouseClick(form.cmdSend, Qt::LeftButton);
    ASSERT_TRUE(WaitEnded(form));
    const fake::Bytes table = At(1).device.Table(1);
    ASSERT_EQ(table.size(), 1024u);
    for (size_t w = 0; w < 256; ++w) EXPECT_EQ(PackedWord(table, w), "22000000") << w;
}

// The other tests shorten or replace the interval, so the real length of the wait is pinned here:
// three ticks of 1000 ms, with the timer idle until Send.
TEST_F(SetHoliday, TheWaitIsThreeTicksOfASecond) {
    F_SetHoliday form;
    EXPECT_EQ(form.TimerDelay1000->interval(), 1000);
    EXPECT_FALSE(form.TimerDelay1000->isActive());
    EXPECT_EQ(F_SetHoliday::kSendWaitSeconds, 3);
}

TEST_F(SetHoliday, EveryControlIsDisabledThroughTheWait) {
    StartControllers(1);
    Store({{"2024-12-25", "Christmas", "1"}});
    F_SetHoliday form;
    form.show();
    // A free day and a name turn Add on before the send. Otherwise finding it disabled during the
    // wait would prove nothing.
    form.DTPicker1->setDate(QDate(2024, 3, 3));
    form.Text_HolidayName->setText("Spring");
    ASSERT_TRUE(form.cmdAdd->isEnabled());
    form.TimerDelay1000->setInterval(60000);  // ticks come from the test
    QTest::mouseClick(form.cmdSend, Qt::LeftButton);
    ASSERT_TRUE(form.Sending());
    ASSERT_TRUE(form.TimerDelay1000->isActive());

    struct Control {
        const char* name;
        QWidget* widget;
    };
    // Every control the user can work is listed, so one left enabled during the wait is reported
    // by name.
    const Control controls[] = {{"List1", form.List1},
                                {"Text_HolidayName", form.Text_HolidayName},
                                {"DTPicker1", form.DTPicker1},
                                {"cmdAdd", form.cmdAdd},
                                {"cmdDelete", form.cmdDelete},
                                {"cmdUpdate", form.cmdUpdate},
                                {"ButtonCancel", form.ButtonCancel},
                                {"CmdSend", form.cmdSend}};
    // The bar reads 0, 1 and 2 ahead of the three ticks, and the third tick ends the wait.
    for (int tick = 0; tick < 3; ++tick) {
        SCOPED_TRACE(tick);
        for (const Control& c : controls) EXPECT_FALSE(c.widget->isEnabled()) << c.name;
        EXPECT_EQ(form.ProgressBar1->value(), tick);
        // A click now is lost: no add, no second send, no close.
        QTest::mouseClick(form.cmdAdd, Qt::LeftButton);
        QTest::mouseClick(form.ButtonCancel, Qt::LeftButton);
        QTest::mouseClick(form.cmdSend, Qt::LeftButton);
        QTest::keyClick(&form, Qt::Key_Escape);
        EXPECT_EQ(site::Holidays().HolidayCount, 1);
        EXPECT_TRUE(form.isVisible());
        // Invoking the signal by name runs the connected slot at once, in the same thread, so each
        // pass is exactly one tick and no real time goes by.
        QMetaObject::invokeMethod(form.TimerDelay1000, "timeout");
    }
    EXPECT_FALSE(form.Sending());
    EXPECT_FALSE(form.TimerDelay1000->isActive());
    // Add comes back on as well, because the picked day and the name were left in place and are
    // still valid.
    for (const Control& c : controls) EXPECT_TRUE(c.widget->isEnabled()) << c.name;
    // Three more clicks on Send during the wait have added no second write.
    EXPECT_EQ(At(1).Sent(kWriteRuleTable), 1u);
}

// The form drops a used row for one of two reasons, an unreadable date or no room among the 256,
// and reports each in its own box.
TEST_F(SetHoliday, MoreThan256UsedAndUndatedHolidaysAreNamed) {
    StartControllers(1);
    std::vector<Holiday> rows;
    rows.push_back({"someday", "Undated", "1"});
    rows.push_back({"2024-02-29", "Leap", "0"});  // not used: neither sent nor named
    const QDate first(2024, 1, 1);
    // i runs from 0 to 256, so 257 dated rows compete for 256 places and the last, Day 256, falls
    // out.
    for (int i = 0; i < 257; ++i)
        rows.push_back({first.addDays(i).toString("yyyy-MM-dd"), QString("Day %1").arg(i), "1"});
    Store(rows);
    F_SetHoliday form;
    Shorten(form);
    QTest::mouseClick(form.cmdSend, Qt::LeftButton);
    ASSERT_TRUE(WaitEnded(form));

    const fake::Bytes table = At(1).device.Table(1);
    ASSERT_EQ(table.size(), 1024u);
    // The undated row is first in the table but takes up no place, so word 0 already holds the
    // first dated row.
    EXPECT_EQ(PackedWord(table, 0), "23000000");  // 1 January: valid, month 1, day 1
    // 12 September 2024 is day 256: valid 1, month 9 at bit 1, day 12 at bit 5.
    EXPECT_EQ(PackedWord(table, 255), "93010000");
    // One box for each reason, dates first. The unused Leap row must appear in neither text.
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].text, "Not sent, the date is not YYYY-MM-DD:\nsomeday  Undated");
    EXPECT_EQ(boxes.shown[1].text,
              "The controllers hold 256 holidays. Not sent:\n2024-09-13  Day 256");
    EXPECT_EQ(boxes.shown[1].title, "Holiday Setup");
}

// A controller that cannot be acquired is skipped without a write, while the next one still gets
// its table. The failure shows up twice, in the error log during the send and in the message once
// the wait is over.
TEST_F(SetHoliday, AnUnacquiredControllerIsLoggedAndNamedAtTheEnd) {
    StartControllers(2);
    Store({{"2024-12-25", "Christmas", "1"}});
    At(1).terminal.SetHandler(kAcquire, fake::Scripted(fake::Script{0, {}}));
    F_SetHoliday form;
    Shorten(form);
    QTest::mouseClick(form.cmdSend, Qt::LeftButton);
    ASSERT_TRUE(WaitEnded(form));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(boxes.shown[0].text.startsWith(
        "Holidays sent to 1 of 2 controllers. Not reached:\n81 (Door 1): "));
    EXPECT_EQ(At(1).Sent(kWriteRuleTable), 0u);
    EXPECT_TRUE(At(1).device.Table(1).empty());
    EXPECT_EQ(PackedWord(At(2).device.Table(1), 0), "39030000");
    const QString log = ErrorLog();
    EXPECT_TRUE(log.contains("Controller 1 (Door 1) not acquired: ")) << log.toStdString();
    EXPECT_TRUE(log.contains("F_SetHoliday - CmdSend_Click_err")) << log.toStdString();
    // The controller that was reached must leave no trace in the log.
    EXPECT_FALSE(log.contains("Door 2"));
}

// Here the acquire works and the write itself is refused. The form shows the device error, gives
// the terminal back and goes on to the next.
TEST_F(SetHoliday, ARefusedSendShowsTheDeviceErrorAndGoesOn) {
    StartControllers(2);
    Store({{"2024-01-01", "New Year", "1"}});
    At(1).terminal.SetHandler(kWriteRuleTable, fake::Scripted(fake::Script{0, {}}));
    F_SetHoliday form;
    Shorten(form);
    QTest::mouseClick(form.cmdSend, Qt::LeftButton);
    ASSERT_TRUE(WaitEnded(form));
    // The device error is the one box shown: a refused write does not also bring up the list of
    // controllers not reached.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, "Error");
    EXPECT_EQ(boxes.shown[0].text.toStdString(), "Can 't send data to device");
    // The release must follow a failed write too, or the terminal would stay held by the program.
    EXPECT_EQ(At(1).Sent(kRelease), 1u);
    EXPECT_EQ(PackedWord(At(2).device.Table(1), 0), "23000000");
    // Unlike a failed acquire, a refused write goes to the screen and not to the error log.
    EXPECT_TRUE(ErrorLog().isEmpty());
}

}  // namespace
