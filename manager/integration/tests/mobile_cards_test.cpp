// The mobile-card job against the site tables on PostgreSQL and fake controllers through the
// real SDK: enrolments, removals, given-up rows with their failure lines, and the look-ups.
#include <QTimer>

#include "integration/mod_process.h"
#include "site_fixture.h"

namespace {

using namespace sitetest;

// Each test inserts rows as state 1, runs the job once or more, then compares four traces: the
// row's new state and time, what the fake terminals hold or were sent, the failure file and the
// error log. A handled enrolment ends as 0, a given-up row as 2, or as 9 when the member table
// knows its member or card, and an unreachable controller leaves 1. A handled removal disappears
// from its table. The fixture's clock stands at 2024-05-06 08:50:12, so times and file names can
// be compared literally.
class MobileCards : public SiteTest {
  protected:
    void SetUp() override {
        SiteTest::SetUp();
        UseSiteDatabase();
    }
    void Request(const char* table, const QString& member, const QString& mobile,
                 const QString& control, const QString& name, const QString& state = "1") {
        Exec(QStringLiteral("INSERT INTO ") + QLatin1String(table) +
                 QStringLiteral(" (member_id, mobile_id, control_num, ip, nm, state) VALUES "
                                "(?, ?, ?, '10.9.9.9', ?, ?)"),
             {member, mobile, control, name, state});
    }
    // A NULL udtdate comes back as the text NULL, which shows that the job never marked the row.
    QStringList States(const char* table) {
        return Rows(QStringLiteral("SELECT member_id, mobile_id, state, udtdate FROM ") +
                    QLatin1String(table) + QStringLiteral(" ORDER BY member_id, mobile_id"));
    }
    QString FailureFile() {
        return QString::fromUtf8(world.File(QStringLiteral("PhotoLog/m_senderr_20240506.txt")));
    }
    // One call works through both tables, enrolments in tb_door_view and removals in tb_door_del.
    void Run() { Mod_Process::fnc_tb_door_view(world.engine); }
};

TEST_F(MobileCards, EnrolsTheCardOnTheNamedMachine) {
    Request("tb_door_view", "1234", "5678", "2", "Lee");
    Run();
    ASSERT_TRUE(Device(2).HasUser(1234));
    EXPECT_FALSE(Device(1).HasUser(1234));
    const fake::Bytes r = Device(2).Enroll(1234);
    EXPECT_EQ(r[4], 1);                         // card
    // The bytes are unsigned and add up as int, so a zero sum means that each of the four is zero.
    EXPECT_EQ(r[8] + r[12] + r[0] + r[20], 0);  // no fingers, no temporary ID, no manager
    // The card number is stored low byte first: 5678 is 0x162E, giving 2E 16.
    EXPECT_EQ(fake::Bytes(r.begin() + 24, r.begin() + 32),
              fake::Bytes({0x2E, 0x16, 0x64, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Device(2).InfoWord(1234), 0u);
    // The event text pads the mobile number to eight digits but leaves the member number as the
    // row has it.
    EXPECT_EQ(Events(), QStringList({"Door A (1,2)|" + Shown("UserEnroll") +
                                     "|by Mobile (1234/00005678:Lee)"}));
    EXPECT_EQ(world.event.EventUserID, "1234");
    EXPECT_EQ(world.event.EventUserName, "Lee");
    EXPECT_EQ(world.event.EventUserDept, "Mobile");
    EXPECT_EQ(States("tb_door_view"), QStringList({"1234|5678|0|2024-05-06 08:50:12"}));
    EXPECT_EQ(FailureFile(), "");
    // Acquired and released at the list position, not at the machine the record went to.
    EXPECT_EQ(At(1).Sent(kAcquire), 1u);
    EXPECT_EQ(At(1).Sent(kRelease), 1u);
    EXPECT_EQ(world.ErrorLog(), "");
}

TEST_F(MobileCards, ThreeRefusalsGiveTheRowUp) {
    struct Case {
        const char* name;
        QStringList members;  // UserID|CardID rows of the service's member list
        const char* state;
    };
    // The member list holds padded numbers, so 1234 must match 00001234 and 5678 must match
    // 0000005678. Either match gives 9; with neither, the row gets 2.
    const Case cases[] = {
        {"unknown member", {"00009999|0000000001"}, "2"},
        {"member by number", {"00001234|0000000001"}, "9"},
        {"member by card", {"00000001|0000005678"}, "9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so rows and the failure file are cleared each time. The
        // clock does not move, so every case writes to the same file, and a line left over would
        // break the exact comparison below.
        Exec(QStringLiteral("DELETE FROM tb_door_view"));
        Exec(QStringLiteral("DELETE FROM member"));
        QFile::remove(world.folder.filePath(QStringLiteral("PhotoLog/m_senderr_20240506.txt")));
        for (const QString& m : c.members)
            Exec(QStringLiteral("INSERT INTO member VALUES (?, ?)"),
                 {m.section(u'|', 0, 0), m.section(u'|', 1, 1)});
        Request("tb_door_view", "1234", "5678", "2", "Lee");
        // Exactly three refusals are queued: a fourth attempt would be accepted, and HasUser below
        // would catch it.
        Device(2).RefuseNextEnrolls(3, 501);
        // The counters run on across the cases, so only the difference from here counts.
        const size_t acquired = At(1).Sent(kAcquire), released = At(1).Sent(kRelease);
        Run();
        EXPECT_FALSE(Device(2).HasUser(1234));
        EXPECT_EQ(
            FailureFile(),
            "SYS2024-05-0608:50:12Door A (1,2)by Mobile ERROR (1234/00005678:Lee)127.0.0.2\n");
        EXPECT_EQ(States("tb_door_view"), QStringList({QStringLiteral("1234|5678|") + c.state +
                                                       QStringLiteral("|2024-05-06 08:50:12")}));
        EXPECT_EQ(world.system.topLevelItemCount(), 0);
        // Acquired for each attempt, given back once.
        EXPECT_EQ(At(1).Sent(kAcquire) - acquired, 3u);
        EXPECT_EQ(At(1).Sent(kRelease) - released, 1u);
    }
}

TEST_F(MobileCards, UnreachableControllersLeaveRowsPending) {
    echo.silent.insert(0x7F000002);                       // 127.0.0.2, Door A
    Request("tb_door_view", "1234", "5678", "2", "Lee");  // position 1: silent
    Request("tb_door_view", "1235", "5679", "1", "Kim");  // position 0: no controller
    Request("tb_door_del", "1236", "5670", "2", "Park");
    Run();
    // Unlike a refusal, an unreachable controller uses up nothing: state 1 and no time leave the
    // row for a later run, and no failure line is written.
    EXPECT_EQ(States("tb_door_view"), QStringList({"1234|5678|1|NULL", "1235|5679|1|NULL"}));
    EXPECT_EQ(States("tb_door_del"), QStringList({"1236|5670|1|NULL"}));
    EXPECT_EQ(Device(2).UserCount(), 0u);
    EXPECT_EQ(At(1).Sent(kAcquire), 0u);
    EXPECT_EQ(FailureFile(), "");
    EXPECT_EQ(world.system.topLevelItemCount(), 0);
}

TEST_F(MobileCards, RowsThatCannotBeSentAreGivenUpAtOnce) {
    struct Case {
        const char* member;
        const char* mobile;
        const char* control;
    };
    // In order: a letter in the member, a control number that is no number, nine digits, a letter
    // in the mobile number, an empty one, a leading space, a machine that does not exist, an empty
    // member, member zero.
    const Case bad[] = {
        {"12a4", "5678", "2"},   {"1234", "5678", "x"}, {"1234", "123456789", "2"},
        {"1234", "56a8", "2"},   {"1234", "", "2"},     {"1234", " 567", "2"},
        {"1234", "5678", "999"}, {"", "5678", "2"},     {"0", "5678", "2"},
    };
    for (const Case& c : bad) Request("tb_door_view", c.member, c.mobile, c.control, "Bad");
    Request("tb_door_view", "77", "77", "2", "Good");  // after them in the queue
    Run();
    QStringList expected;
    for (const Case& c : bad)
        expected << QString::fromLatin1(c.member) + u'|' + QString::fromLatin1(c.mobile) +
                        QStringLiteral("|2|2024-05-06 08:50:12");
    expected << QStringLiteral("77|77|0|2024-05-06 08:50:12");
    // Both lists are sorted here because the database's collation may order blanks, letters and
    // empty text differently from QString.
    expected.sort();
    QStringList states = States("tb_door_view");
    states.sort();
    EXPECT_EQ(states, expected);
    EXPECT_EQ(FailureFile().count(u'\n'), 9);
    EXPECT_TRUE(FailureFile().contains("by Mobile ERROR (12a4/00005678:Bad)127.0.0.2\n"));
    // With control number x no machine is found, so the door name and the address at the end of
    // the line stay empty.
    EXPECT_TRUE(FailureFile().contains(" (,x)by Mobile ERROR (1234/00005678:Bad)\n"));
    EXPECT_EQ(At(2).Sent(kSetEnroll), 1u);
    EXPECT_TRUE(Device(2).HasUser(77));
}

TEST_F(MobileCards, RowsWithANullKeyAreGivenUpOnce) {
    // A null QVariant of string type is bound as SQL NULL, not as empty text.
    const QVariant null(QMetaType::fromType<QString>());
    const QString insert = QStringLiteral(
        "INSERT INTO %1 (member_id, mobile_id, control_num, nm, state) VALUES (?, ?, '2', 'N', "
        "'1')");
    for (const char* table : {"tb_door_view", "tb_door_del"}) {
        Exec(insert.arg(QLatin1String(table)), {QStringLiteral("1234"), null});
        Exec(insert.arg(QLatin1String(table)), {null, QStringLiteral("5678")});
    }
    Exec(QStringLiteral("INSERT INTO member VALUES ('00001234', '0000000001')"));
    // In SQL a comparison with NULL is never true, so an update that looked the row up by plain
    // equality would miss it and leave it pending. Further passes would then repeat the failure
    // lines counted below.
    for (int pass = 0; pass < 3; ++pass) Run();
    for (const char* table : {"tb_door_view", "tb_door_del"}) {
        SCOPED_TRACE(table);
        // Member 1234 is in the member list, so its row gets 9 even without a mobile number. Card
        // 5678 is not, so the row without a member gets 2.
        EXPECT_EQ(States(table), QStringList({"1234|NULL|9|2024-05-06 08:50:12",
                                              "NULL|5678|2|2024-05-06 08:50:12"}));
    }
    EXPECT_EQ(FailureFile().count(u'\n'), 2) << "one line for each enrolment";
    EXPECT_EQ(At(2).Sent(kSetEnroll) + At(2).Sent(kDelete), 0u);
}

TEST_F(MobileCards, ACardItsTypeCannotCarryIsRefused) {
    // Type 0 carries a 16-bit card: 99999999 would reach the terminal as card 57599.
    Request("tb_door_view", "1234", "99999999", "2", "Big");
    // 65535 is 0xFFFF, the largest card that fits, and is stored as FF FF.
    Request("tb_door_view", "1235", "65535", "2", "Top");
    Run();
    EXPECT_FALSE(Device(2).HasUser(1234));
    ASSERT_TRUE(Device(2).HasUser(1235));
    const fake::Bytes record = Device(2).Enroll(1235);
    EXPECT_EQ(fake::Bytes(record.begin() + 24, record.begin() + 32),
              fake::Bytes({0xFF, 0xFF, 0x64, 0, 0, 0, 0, 0}));
    EXPECT_EQ(States("tb_door_view"), QStringList({"1234|99999999|2|2024-05-06 08:50:12",
                                                   "1235|65535|0|2024-05-06 08:50:12"}));
    EXPECT_TRUE(FailureFile().contains("by Mobile ERROR (1234/99999999:Big)"));
    EXPECT_TRUE(world.ErrorLog().contains(
        "member 1234: card 99999999 not sent: card ID is not a number from 0 to 65535"));
    EXPECT_EQ(At(2).Sent(kSetEnroll), 1u);
}

TEST_F(MobileCards, OneMemberWhateverItsState) {
    Request("tb_door_view", "1234", "5678", "2", "Lee", "2");
    Request("tb_door_view", "0001234", "5600", "2", "Lee", "9");
    Request("tb_door_view", "4321", "8765", "2", "Kim");
    Request("tb_door_del", "1234", "1111", "2", "Lee", "0");
    // Given a member, the run takes that member's enrolments in any state and compares by number:
    // 00001234 finds both 1234 and 0001234. Other members and the removal table stay as they were.
    Mod_Process::fnc_tb_door_view(world.engine, QStringLiteral("00001234"));
    EXPECT_EQ(States("tb_door_view"),
              QStringList({"0001234|5600|0|2024-05-06 08:50:12", "1234|5678|0|2024-05-06 08:50:12",
                           "4321|8765|1|NULL"}));
    EXPECT_EQ(States("tb_door_del"), QStringList({"1234|1111|0|NULL"}));
    EXPECT_EQ(At(2).Sent(kSetEnroll), 2u);
}

TEST_F(MobileCards, Removals) {
    fake::Bytes record(2864, 0);
    record[4] = 1;
    Device(2).PutUser(1234, record);
    Request("tb_door_del", "1234", "5678", "2", "Lee");  // on the controller
    Request("tb_door_del", "4321", "8765", "2", "Kim");  // not there: answered 501
    Request("tb_door_del", "55", "1x", "2", "Bad");      // given up at once
    Exec(QStringLiteral("INSERT INTO member VALUES ('00000055', '0000000000')"));
    Run();
    EXPECT_FALSE(Device(2).HasUser(1234));
    // Both valid removals are gone from the table. The 501 answer counts as done, since the user
    // is already absent; only the unreadable row stays, as 9 because member 55 is listed.
    EXPECT_EQ(States("tb_door_del"), QStringList({"55|1x|9|2024-05-06 08:50:12"}));
    EXPECT_EQ(Events(),
              QStringList({"Door A (1,2)|" + Shown("UserDelete") + "|by Mobile (00005678:Lee)",
                           "Door A (1,2)|" + Shown("UserDelete") + "|by Mobile (00008765:Kim)"}));
    EXPECT_EQ(world.event.EventName, "UserDelete");
    // Given-up removals write no failure line; only enrolments do.
    EXPECT_EQ(FailureFile(), "");
}

TEST_F(MobileCards, PumpedEventsDoNotStartItAgain) {
    Request("tb_door_view", "1234", "5678", "2", "Lee");
    int nested = 0;
    // Runs inside the job's first wait, while the row is still pending.
    QTimer::singleShot(0, [&] {
        ++nested;
        Run();
    });
    Run();
    // Proves that the nested call really happened; without it the test would also pass if no
    // events were pumped.
    EXPECT_EQ(nested, 1);
    // The nested run must return without touching the row, or the same enrolment would be sent
    // twice.
    EXPECT_EQ(At(2).Sent(kSetEnroll), 1u);
    EXPECT_EQ(world.system.topLevelItemCount(), 1);
}

TEST_F(MobileCards, ATableItCannotReadEndsTheRunLogged) {
    Request("tb_door_view", "1234", "5678", "2", "Lee");
    Exec(QStringLiteral("DROP TABLE tb_door_del"));
    Run();
    // Enrolments are handled before the removal table is read, so this one still gets through.
    EXPECT_TRUE(Device(2).HasUser(1234));
    EXPECT_EQ(world.ErrorLog().count("mod_process - fnc_tb_door_view_err"), 1);
    // The connection was given back: the next pass reads again, and fails again, logged once
    // for the outage; once a run goes through, the next failure is logged again.
    Request("tb_door_view", "4321", "8765", "2", "Kim");
    Run();
    EXPECT_TRUE(Device(2).HasUser(4321));
    EXPECT_EQ(world.ErrorLog().count("mod_process - fnc_tb_door_view_err"), 1);
    // Creates the removal table again, so that the next run succeeds and ends the outage.
    Exec(QLatin1String(kSiteTables[1]));
    Run();
    Exec(QStringLiteral("DROP TABLE tb_door_del"));
    Run();
    EXPECT_EQ(world.ErrorLog().count("mod_process - fnc_tb_door_view_err"), 2);
}

TEST_F(MobileCards, NoConnectionTextNoJob) {
    Request("tb_door_view", "1234", "5678", "2", "Lee");
    ::Setup().IntegrationConnectionText.clear();
    Run();
    // An empty connection text switches the job off quietly: the row stays pending and nothing is
    // logged.
    EXPECT_EQ(States("tb_door_view"), QStringList({"1234|5678|1|NULL"}));
    EXPECT_EQ(At(1).Sent(kAcquire), 0u);
    EXPECT_EQ(world.ErrorLog(), "");
}

TEST_F(MobileCards, LookUps) {
    Request("tb_door_view", "00001234", "5678", "2", "Lee");
    Request("tb_door_del", "00004321", "8765", "2", "Kim");
    Request("tb_door_view", "77", "1077", "2", "Choi");
    EXPECT_EQ(Mod_Process::MobileCardName("00001234"), "Lee");
    // The name look-up also finds members who are only in the removal table.
    EXPECT_EQ(Mod_Process::MobileCardName("00004321"), "Kim");
    EXPECT_EQ(Mod_Process::MobileCardName("00000077"), "");  // by the 8-digit ID only
    QString name, mobile;
    EXPECT_TRUE(Mod_Process::DoorViewMember("77", name, mobile));
    EXPECT_EQ(name, "Choi");
    EXPECT_EQ(mobile, "1077");
    // Member 4321 has no enrolment row, only a removal.
    EXPECT_FALSE(Mod_Process::DoorViewMember("4321", name, mobile));
    EXPECT_EQ(world.ErrorLog(), "");
}

}  // namespace
