// The user editor end to end: saves sent to and deletions removed from three fake controllers
// through the real device control and SDK, and the enrolment program (a stand-in that records
// how it was started and writes a template file) started from the program folder.
#include <signal.h>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <vector>

#include "config/mod_pingtest.h"
#include "config/scanner_process.h"
#include "data/controller_hold.h"
#include "data/device_controls.h"
#include "data/site_tables.h"
#include "editor_fixture.h"
#include "testing/fake_controllers.h"
#include "users/f_setuserdatabase.h"

namespace {

using editortest::Backend;
using editortest::BackendName;

// Most tests start fake controllers, open the editor, fill in a new user with EnterAnn and click
// its buttons, then compare what the controllers, the database and the message boxes hold
// afterwards. Open links the editor to the fixture's single event record and copies that record
// into `routed` at each reported deletion. For enrolment, InstallStandIns puts two small programs
// into the program folder, and Calls reads back the list of starts they leave there. Connections,
// started programs and the echo sender are shared by the whole process, so TearDown has to undo
// them.
constexpr uint16_t kAcquire = 0x102, kSetEnroll = 0x104, kDelete = 0x107;
// The number EnterAnn types, stored as 00000042 in the database.
constexpr uint32_t kUser = 42;
// An upper limit only: the waits return as soon as their condition holds.
constexpr int kWaitMs = 30000;

// Packs zone1 from bit 0, zone2 from bit 9, mode at bit 18 and the class from bit 19, so a class
// of 5 alone gives 5 << 19 = 2621440. Nothing is masked: a zone above 511 would run into the next
// field.
uint32_t InfoWord(uint32_t zone1, uint32_t zone2, uint32_t mode, uint32_t userClass) {
    return zone1 | zone2 << 9 | mode << 18 | userClass << 19;
}

// Reads four bytes, lowest first: 2A 00 00 00 gives 42. The top byte is made unsigned before the
// shift, as a value of 0x80 or more would otherwise reach the sign bit of an int. The record must
// hold at least offset + 4 bytes.
uint32_t Word(const fake::Bytes& record, size_t offset) {
    return record[offset] | record[offset + 1] << 8 | record[offset + 2] << 16 |
           static_cast<uint32_t>(record[offset + 3]) << 24;
}

class EditorOnControllers : public editortest::EditorTest {
  protected:
    void SetUp() override {
        EditorTest::SetUp();
        ::Setup().ISCommTypeTcpIp = 1;
        // The old sender is kept because `echo` dies with the fixture, and the program must not be
        // left pointing at it.
        previousEcho = Mod_PingTest::SetIcmpEchoer(&echo);
    }
    void TearDown() override {
        // The form goes first, as its links point at the fixture's event record and capture the
        // fixture. The programs and connections it may have used are ended next, and the base
        // class cleans up last.
        form.reset();
        Mod_ScannerProcess::fnc_KillScannerProcesses();
        Mod_TQ7000::fnc_DisconnectAll();
        Mod_PingTest::SetIcmpEchoer(previousEcho);
        // The controller list is global and would otherwise carry over into the next test.
        site::Controllers() = {};
        EditorTest::TearDown();
    }

    void StartControllers(int n) {
        // Controller k gets the number 80 + k and the name "Door k", which is how the messages
        // below show it, such as "Door 2 (82)". A failed ASSERT leaves only this helper, not the
        // calling test.
        ASSERT_TRUE(managertest::StartControllers(n, 80, 7, QStringLiteral("Door"), fakes));
    }
    // Counts from 1 like the door names; k must lie between 1 and the number started.
    managertest::FakeController& At(int k) { return *fakes[static_cast<size_t>(k - 1)]; }

    F_SetUserDatabase& Open() {
        UserEditing::EditorLinks links;
        links.event = &event;
        // Stores a copy, since the same record is filled again for the next controller.
        links.UserDeleteLevel = [this] { routed.push_back(event); };
        form = std::make_unique<F_SetUserDatabase>(links);
        return *form;
    }
    void Click(QPushButton* b) { b->click(); }
    // New user 42 named Ann Lee, card type 0, facility 1, no card typed.
    void EnterAnn() {
        // New comes first because it puts its own proposals into the form, which the lines below
        // overwrite.
        Click(form->cmdNew);
        form->MaskEdUserID->setText(QStringLiteral("42"));
        form->TextFirstName->setText(QStringLiteral("Ann"));
        form->TextLastName->setText(QStringLiteral("Lee"));
        form->ComboCardType->setCurrentIndex(0);
        form->TextFacility->setText(QStringLiteral("1"));
        // With no card typed the number is taken from the user ID, here 0000000042.
        // RefusedWriteSendsNothing depends on this for its clash.
        form->TextCardID->clear();
    }
    // Both enrolment programs as stand-ins in the program folder.
    void InstallStandIns() {
        for (const char* name : {"Ravix", "Ravix1"}) {
            const QString target = Path(QLatin1String(name));
            // QFile::copy does not overwrite, so this can run only once per program folder.
            ASSERT_TRUE(QFile::copy(QStringLiteral(RAVIX_STANDIN), target));
            ASSERT_TRUE(QFile::setPermissions(
                target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
    }
    // The stand-ins' records, one list per start: program, pid, working folder, arguments.
    std::vector<QStringList> Calls(const QString& folder) const {
        std::vector<QStringList> calls;
        QFile f(folder + QStringLiteral("/ravix_calls.txt"));
        // No file yet means that nothing has been started, which is an ordinary answer while
        // waiting.
        if (!f.open(QIODevice::ReadOnly)) return calls;
        // The text after the last line break is an empty piece and is skipped.
        for (const QByteArray& line : f.readAll().split('\n'))
            if (!line.isEmpty()) calls.push_back(QString::fromUtf8(line).split(u'\t'));
        return calls;
    }
    bool WaitForCalls(size_t n) {
        // Reads the file anew on each try and keeps the event loop running in between, so the
        // editor can go on working.
        return QTest::qWaitFor([&] { return Calls(dir.path()).size() >= n; }, kWaitMs);
    }
    // Signal 0 delivers nothing and only tests whether the process exists. A child that has ended
    // but has not been waited for still counts as existing.
    static bool Alive(const QString& pid) { return ::kill(pid.toInt(), 0) == 0; }

    managertest::AnsweringEcho echo;
    platform::IcmpEchoer* previousEcho = nullptr;
    std::vector<std::unique_ptr<managertest::FakeController>> fakes;
    std::unique_ptr<F_SetUserDatabase> form;
    EventRecord event;
    std::vector<EventRecord> routed;
};

TEST_P(EditorOnControllers, SaveSendsToEveryController) {
    ::Setup().AutoTransferFromDB = 1;
    StartControllers(3);
    Open();
    EnterAnn();
    form->ComboUserClass->setCurrentIndex(1);
    form->ComboReaccessLimittime->setCurrentIndex(5);
    Click(form->cmdOK);
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text.toStdString();
    // The card number 42 (0x2A) with its low byte first, then facility 1 in the third byte.
    const fake::Bytes card = {0x2A, 0, 0x01, 0, 0, 0, 0, 0};
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(At(k).device.HasUser(kUser));
        const fake::Bytes record = At(k).device.Enroll(kUser);
        EXPECT_EQ(Word(record, 4), 1u);  // card present
        EXPECT_EQ(fake::Bytes(record.begin() + 24, record.begin() + 32), card);
        EXPECT_EQ(Word(record, 20), 1u);  // master
        // The fifth re-access limit ends up in the class field of the word, not the user class
        // chosen above, which is the master flag at offset 20.
        EXPECT_EQ(At(k).device.InfoWord(kUser), InfoWord(0, 0, 0, 5));
    }
}

TEST_P(EditorOnControllers, ControllersThatMissedTheUserAreNamedOnce) {
    ::Setup().AutoTransferFromDB = 1;
    StartControllers(3);
    // Controller 2 is gone and refuses to be reached again.
    At(2).terminal.SetRefuseConnections(true);
    // The open connection is dropped after refusal is switched on, so no reconnection can slip in
    // between.
    device::TRV9QPC1().Element(2)->Disconnect(82);
    Open();
    EnterAnn();
    Click(form->cmdOK);
    ASSERT_EQ(boxes.shown.size(), 1u);
    const QString text = boxes.shown[0].text;
    EXPECT_EQ(boxes.shown[0].title, "ERROR");
    // Named with the device's error text.
    const qsizetype named = text.indexOf(QLatin1String("Door 2 (82): "));
    ASSERT_GE(named, 0) << text.toStdString();
    // 13 is the length of "Door 2 (82): "; something must follow it.
    EXPECT_GT(text.mid(named + 13).trimmed().size(), 0) << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String("Door 1"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String("Door 3"))) << text.toStdString();
    // The save stands.
    EXPECT_EQ(form->EditorMode(), F_SetUserDatabase::Mode::Browse);
    EXPECT_EQ(Row(QStringLiteral("00000042"))["FirstName"], "Ann");
    EXPECT_TRUE(At(1).device.HasUser(kUser));
    EXPECT_TRUE(At(3).device.HasUser(kUser));
}

TEST_P(EditorOnControllers, RefusedWriteSendsNothing) {
    ::Setup().AutoTransferFromDB = 1;
    StartControllers(3);
    RefuseDuplicateCards();
    // Takes the card number that Ann is about to get, so the database turns her row down.
    Exec(QStringLiteral("INSERT INTO Member (UserID, CardID) VALUES ('00000099', '0000000042')"));
    Open();
    EnterAnn();
    Click(form->cmdOK);
    // The editor stays in New with the entry not stored.
    EXPECT_EQ(form->EditorMode(), F_SetUserDatabase::Mode::New);
    EXPECT_EQ(members::Users().UserTableCount, 0);
    for (int k = 1; k <= 3; ++k) {
        // Neither command went out, so the database write has to succeed before the controllers
        // are involved.
        EXPECT_EQ(At(k).Sent(kSetEnroll), 0u) << k;
        EXPECT_EQ(At(k).Sent(kAcquire), 0u) << k;
    }
}

TEST_P(EditorOnControllers, EnrolledTemplateIsSentWithTheUser) {
    ::Setup().AutoTransferFromDB = 1;
    InstallStandIns();
    StartControllers(3);
    Open();
    EnterAnn();
    Click(form->cmdGetFP[0]);
    ASSERT_TRUE(boxes.shown.empty()) << boxes.shown.front().text.toStdString();
    const QString file = Path(QStringLiteral("FingerTemplete/00000042.dat"));
    // The program runs as a process of its own and writes the file some time after the click.
    // Waiting for the full 1416 bytes keeps the save from picking up a partial template.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile(file).size() == 1416; }, kWaitMs));
    const QByteArray written = ReadFile(QStringLiteral("FingerTemplete/00000042.dat"));
    Click(form->cmdOK);
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        const fake::Bytes record = At(k).device.Enroll(kUser);
        EXPECT_EQ(Word(record, 8), 1u);  // first finger present
        // The first template starts at byte 32, right after the eight card bytes.
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(record.data()) + 32, 1416), written);
    }
}

TEST_P(EditorOnControllers, DeleteRemovesEverywhereWithOneEventEach) {
    ::Setup().AutoTransferFromDB = 1;
    ::Setup().AutoDeleteFromDB = 1;
    StartControllers(3);
    Open();
    EnterAnn();
    form->TextDepartment->setText(QStringLiteral("Stores"));
    Click(form->cmdOK);
    ASSERT_TRUE(boxes.shown.empty());
    // Leftover text in the shared record, which each deletion has to replace.
    event.EventDesc = QStringLiteral("an earlier event");
    boxes.answer = MsgAnswer::Yes;
    Click(form->cmdDelete);
    ASSERT_EQ(boxes.shown.size(), 1u);  // the question only
    EXPECT_EQ(members::Users().UserTableCount, 0);
    // One event for each controller, in door order.
    ASSERT_EQ(routed.size(), 3u);
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_FALSE(At(k).device.HasUser(kUser));
        const EventRecord& e = routed[static_cast<size_t>(k - 1)];
        EXPECT_EQ(e.EventPlace, QStringLiteral("Door %1").arg(k));
        EXPECT_EQ(e.EventName, "UserDelete");
        EXPECT_EQ(e.EventType, "SYS");
        EXPECT_EQ(e.EventUserID, "00000042");
        EXPECT_EQ(e.EventUserName, "Ann Lee");
        EXPECT_EQ(e.EventUserDept, "Stores");
        EXPECT_EQ(e.EventDesc, "by PC (00000042:Ann Lee)");
        EXPECT_EQ(e.EventDate, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        EXPECT_EQ(e.EventDoorMode, "None");
    }
}

TEST_P(EditorOnControllers, ControllersStillHoldingADeletedUserAreNamed) {
    ::Setup().AutoDeleteFromDB = 1;
    StartControllers(3);
    for (int k = 1; k <= 3; ++k)
        At(k).device.PutUser(kUser, fake::Bytes(fake::kEnrollRecordSize, 0));
    AddUser(QStringLiteral("00000042"));
    // Door 3 answers the delete command from a script and keeps the user.
    At(3).terminal.SetHandler(kDelete, fake::Scripted(fake::Script{0, {}}));
    Open();
    boxes.answer = MsgAnswer::Yes;
    Click(form->cmdDelete);
    // The question first, then the error.
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].title, "ERROR");
    // Named with the refusal, not the answer of the look-up that found the user still there.
    EXPECT_TRUE(boxes.shown[1].text.contains(QLatin1String("Door 3 (83): ")))
        << boxes.shown[1].text.toStdString();
    EXPECT_FALSE(boxes.shown[1].text.endsWith(QLatin1String(": OK")))
        << boxes.shown[1].text.toStdString();
    EXPECT_FALSE(boxes.shown[1].text.contains(QLatin1String("Door 1")));
    // Doors 1 and 2 only: a controller that kept the user produces no event.
    EXPECT_EQ(routed.size(), 2u);
    EXPECT_TRUE(At(3).device.HasUser(kUser));
    // The row is gone although door 3 still holds the user; the database delete is not taken back.
    EXPECT_EQ(MemberRows(), 0);
}

TEST_P(EditorOnControllers, FailedDeleteRemovesFromNoController) {
    ::Setup().AutoDeleteFromDB = 1;
    StartControllers(3);
    for (int k = 1; k <= 3; ++k)
        At(k).device.PutUser(kUser, fake::Bytes(fake::kEnrollRecordSize, 0));
    AddUser(QStringLiteral("00000042"));
    Open();
    // Closed only after the editor has opened on the user, so it is the delete that fails.
    Mod_Database::fnc_DBClose();
    boxes.answer = MsgAnswer::Yes;
    Click(form->cmdDelete);
    EXPECT_EQ(members::Users().UserTableCount, 1);
    // The user is still listed and still the one shown.
    EXPECT_EQ(form->lblStatus->text(), "1 / 1");
    EXPECT_TRUE(routed.empty());
    for (int k = 1; k <= 3; ++k) {
        EXPECT_TRUE(At(k).device.HasUser(kUser)) << k;
        EXPECT_EQ(At(k).Sent(kDelete), 0u) << k;
    }
}

// ---- the enrolment program ----

TEST_P(EditorOnControllers, EnrolmentProgramGetsTheTemplateNameOnly) {
    InstallStandIns();
    Open();
    EnterAnn();
    Click(form->cmdGetFP[0]);
    ASSERT_TRUE(WaitForCalls(1));
    const QStringList first = Calls(dir.path())[0];
    // Three fixed fields and one more, so the program was given exactly one argument.
    ASSERT_EQ(first.size(), 4);
    EXPECT_EQ(first[0], "Ravix");
    EXPECT_EQ(first[2], dir.path());  // the working folder
    // The bare file name, without the FingerTemplete folder.
    EXPECT_EQ(first[3], "00000042.dat");
    // The editor stays where it was; nothing is stored yet.
    EXPECT_EQ(form->EditorMode(), F_SetUserDatabase::Mode::New);
    EXPECT_EQ(MemberRows(), 0);
    // Cancel leaves the template for a later user of the same number.
    const QString file = Path(QStringLiteral("FingerTemplete/00000042.dat"));
    // Cancel is clicked only once the template is complete, so the size check after it compares a
    // finished file.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile(file).size() == 1416; }, kWaitMs));
    Click(form->cmdCancel);
    EXPECT_EQ(QFile(file).size(), 1416);
}

TEST_P(EditorOnControllers, SecondButtonEndsOnlyOurOwnCopy) {
    InstallStandIns();
    // A copy of the same name that this program did not start.
    QTemporaryDir elsewhere;
    // Has the same file name as the editor's program, so ending processes by name would hit this
    // one too.
    ASSERT_TRUE(QFile::copy(Path(QStringLiteral("Ravix")), elsewhere.filePath("Ravix")));
    QProcess foreign;
    foreign.start(elsewhere.filePath("Ravix"), {QStringLiteral("00000077.dat")});
    ASSERT_TRUE(foreign.waitForStarted(kWaitMs));

    Open();
    EnterAnn();
    Click(form->cmdGetFP[0]);
    ASSERT_TRUE(WaitForCalls(1));
    // The second field of a record is the process ID.
    const QString firstPid = Calls(dir.path())[0][1];
    EXPECT_TRUE(Alive(firstPid));
    Click(form->cmdGetFP[1]);
    ASSERT_TRUE(WaitForCalls(2));
    const QStringList second = Calls(dir.path())[1];
    EXPECT_EQ(second[0], "Ravix1");
    EXPECT_EQ(second[3], "00000042.dat");
    // Also shows that the ended process was waited for, as one merely killed would still be found.
    EXPECT_FALSE(Alive(firstPid));
    EXPECT_TRUE(Alive(second[1]));
    EXPECT_EQ(foreign.state(), QProcess::Running);
    // Ended here because the editor leaves it alone.
    foreign.kill();
    foreign.waitForFinished(kWaitMs);
}

TEST_P(EditorOnControllers, InvalidUserIdStartsNothing) {
    InstallStandIns();
    Open();  // an empty table: New proposes 00000000
    Click(form->cmdNew);
    for (const char* id : {"00000000", "0", "4x"}) {
        SCOPED_TRACE(id);
        form->MaskEdUserID->setText(QLatin1String(id));
        Click(form->cmdGetFP[0]);
        ASSERT_FALSE(boxes.shown.empty());
        EXPECT_EQ(boxes.shown.back().text, "UserID is Duplicated or Invalid");
        EXPECT_EQ(boxes.shown.back().title, "ERROR");
    }
    // A program started by mistake would need a moment to leave its record, so an immediate check
    // could miss it.
    QTest::qWait(200);
    EXPECT_TRUE(Calls(dir.path()).empty());
}

TEST_P(EditorOnControllers, ProgramThatCannotStartIsReported) {
    // Ravix is a file that cannot be run; Ravix1 is missing.
    WriteFile(QStringLiteral("Ravix"), "#!not a program\n");
    Open();
    EnterAnn();
    for (int button : {0, 1}) {
        SCOPED_TRACE(button);
        // Cleared so that each button has to bring up exactly one box of its own.
        boxes.shown.clear();
        Click(form->cmdGetFP[static_cast<size_t>(button)]);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].title, "ERROR");
        // The message ends with the full path of the program that was tried.
        EXPECT_TRUE(
            boxes.shown[0].text.endsWith(Path(QLatin1String(button == 0 ? "Ravix" : "Ravix1"))))
            << boxes.shown[0].text.toStdString();
    }
    EXPECT_EQ(form->EditorMode(), F_SetUserDatabase::Mode::New);
}

// The parameter comes from the shared base fixture, so it has to be supplied even though one
// backend is enough here.
INSTANTIATE_TEST_SUITE_P(Backends, EditorOnControllers, ::testing::Values(Backend::Sqlite),
                         BackendName);

}  // namespace
