// Enroll User, Delete User, Delete All User and Receive User run against fake controllers on
// loopback through the real device control, SDK and link; what the terminals, the events, the
// day file, the duplicate log and the template files hold afterwards.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <map>
#include <string>

#include "config/window_thread.h"
#include "data/login_masters.h"
#include "data/user_password.h"
#include "platform/pump.h"
#include "template_flush_gate.h"
#include "user_send_fixture.h"

namespace {

using namespace transfer_test;

constexpr uint16_t kEmptyAll = 0x108, kSetName = 0x123;
// Looked for word for word in the error log after a refusal with code 1, so it has to match the
// text the program writes.
const QString kDuplicate = QStringLiteral("Double access to FP(or CARD) data");

// Reads two digits at a time; spaces may stand between bytes, and a single digit left at the end
// is dropped.
fake::Bytes FromHex(const std::string& hex) {
    fake::Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        if (hex[i] == ' ') {
            // One step back plus the loop's two forward moves just past the space: in "00 01" the
            // space is at 2, i drops to 1, and the next pair is read at 3.
            --i;
            continue;
        }
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

fake::Bytes Counting(size_t n) {
    fake::Bytes b(n);
    // The pattern wraps at 256, so the last of 1404 bytes is 1403 - 5 * 256 = 123.
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i % 256);
    return b;
}

// User 42 as worked out by hand: class 200, zones 1 and 2, mode 1, type 0 card 1234 / 1, a
// bare first-finger template of i mod 256.
fake::Bytes HandWorkedRecord() {
    // Eight little-endian words, 32 bytes. Offset 4 is the card flag, 8 the first finger, 12 the
    // second, 20 the manager flag. Class 200 is 128 + 72, and the 128 shows up here as the manager
    // flag. The card word d2040100 is 0x000104d2: facility 1 in the upper half, 0x04d2 = 1234 in
    // the lower.
    fake::Bytes r =
        FromHex("00000000 01000000 01000000 00000000 00000000 01000000 d2040100 00000000");
    for (char c : std::string("Quoridan")) r.push_back(static_cast<uint8_t>(c));
    const fake::Bytes t = Counting(1404);
    r.insert(r.end(), t.begin(), t.end());
    const fake::Bytes sum = FromHex("c4c72889");
    // The eight characters, the 1404 template bytes and these four fill the first finger's 1416
    // bytes, offsets 32 to 1447.
    r.insert(r.end(), sum.begin(), sum.end());
    // The second finger's place, offsets 1448 to 2863, stays zero because user 42 has only one
    // template.
    r.resize(2864, 0);
    return r;
}

// Adds to the screen fixture what the runs need on the wire side: a known user with his expected
// record, the filtered command sequence of a controller, and a controller that stops granting
// acquires. Tests compare the command sequence with the screen's texts, because a status line
// alone does not show whether a hold was given back.
class UserSendRuns : public UserSendTest {
  protected:
    // These fields and the template are the input to HandWorkedRecord() and to the info word
    // checked for user 42, so a change here means working both out again.
    void AddUser42() {
        AddUser("00000042", {{"UserClass", "200"},
                             {"TimeZoneNo1", "1"},
                             {"TimeZoneNo2", "2"},
                             {"UserMode", "1"},
                             {"CardType", "0"},
                             {"CardID", "1234"},
                             {"FacilityCode", "1"},
                             {"DisplayName", "Test User"}});
        WriteTemplate("FingerTemplete", "00000042", Counting(1404));
    }
    void WriteTemplate(const char* folderName, const QString& id, const fake::Bytes& bytes) {
        ASSERT_TRUE(QDir(folder.path()).mkpath(QLatin1String(folderName)));
        QFile f(TemplatePath(folderName, id));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    }
    // The acquire, record, info, name, delete and release commands a controller got.
    std::vector<uint16_t> Calls(int k) {
        // Order and repeats are kept, so a test can compare a whole run or ask for its last
        // command. Commands outside the filter are dropped and do not disturb the comparison.
        std::vector<uint16_t> calls;
        for (uint16_t c : At(k).Commands())
            if (c == kAcquire || c == kRelease || c == kSetEnroll || c == kSetInfo ||
                c == kDelete || c == kEmptyAll || c == kSetName || c == kGetEnroll || c == kGetInfo)
                calls.push_back(c);
        return calls;
    }
    long Count(int k, uint16_t code) {
        const std::vector<uint16_t> calls = Calls(k);
        return std::count(calls.begin(), calls.end(), code);
    }
    // Controller k accepts the first n acquires and refuses every later one.
    void AcquiresOnly(int k, int n) {
        // The handler outlives this call, so the counter is shared with it by value and not held
        // on the stack.
        auto count = std::make_shared<int>(0);
        At(k).terminal.SetHandler(kAcquire, [count, n](fake::Session& s, const fake::Command&) {
            // The count goes up before the comparison: with n = 1 the first acquire gives 1 > 1,
            // accepted, and the second 2 > 1, refused. With n = 0 every acquire is refused.
            if (++*count > n) {
                s.Ack(0);
                return;
            }
            if (s.Ack()) s.Exe(1, 0);
        });
    }
    int EventsNamed(const QString& name) const {
        // This is a substring match over the joined cells, so callers put the bars around the name
        // to match a whole inner cell.
        return static_cast<int>(Events().filter(name).size());
    }
    QString LastBox() const { return boxes.shown.empty() ? QString() : boxes.shown.back().text; }
};

// Two users on two controllers, all going well. It fixes the order of the work: the first
// controller gets all its users before the second gets one.
TEST_F(UserSendRuns, EachUserToEachControllerInOrder) {
    StartControllers(2);
    AddUser42();
    AddUser("00000043", {{"UserClass", "0"}});
    F_UserSend& f = Open();
    TickControllers({1, 2});
    TickUsers({"00000042", "00000043"});
    f.cmdEnrollUser->click();

    // Each user takes an acquire, a record and an info block, but there is only one release, after
    // the last user. The hold is carried from user to user, which is why the failure tests check
    // that a release still comes last.
    const std::vector<uint16_t> perController = {kAcquire,   kSetEnroll, kSetInfo, kAcquire,
                                                 kSetEnroll, kSetInfo,   kRelease};
    for (int k : {1, 2}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(Calls(k), perController);
        EXPECT_EQ(Device(k).Enroll(42), HandWorkedRecord());
        // Zone 1 sits at bit 0, zone 2 at bit 9, the mode at bit 18 and the class without its 128
        // at bit 19: 1 + (2 << 9) + (1 << 18) + (72 << 19) = 0x02440401.
        EXPECT_EQ(Device(k).InfoWord(42), 0x02440401u);  // 2a000000 01044402 on the wire
        EXPECT_TRUE(Device(k).HasUser(43));
        EXPECT_FALSE(ControllerTicked(k));
        EXPECT_EQ(UserColumn(k), "2 / 2");
        EXPECT_TRUE(Device(k).Enabled());
    }
    EXPECT_EQ(f.LabelStatus->text(), "Send : 2 / 2 (OK)");
    // The label keeps the controller served last; controllers 1 and 2 of these tests are shown as
    // 71 and 72.
    EXPECT_EQ(f.LabelStatusUp->text(), "72 (Door 2)");
    // The bar counts the users of one controller, so it ends at 2 and not at the 4 sends of the
    // run.
    EXPECT_EQ(f.ProgressBar1->value(), 2);
    EXPECT_EQ(f.ProgressBar1->maximum(), 2);
    EXPECT_EQ(LastBox(), "Enroll User Complete");
    EXPECT_EQ(EventsNamed("|Enroll User|"), 4);
    EXPECT_EQ(DayFileLines().filter("UserEnroll").size(), 4);
    EXPECT_TRUE(DayFileLines()[0].contains("by PC (00000042:Test User)"));
    // All on disk when the run ends, in the order sent, at the clock's date and time.
    const QStringList lines = DayFileLines();
    // An ASSERT, because the loop below indexes four lines.
    ASSERT_EQ(lines.size(), 4);
    const std::pair<const char*, const char*> sent[] = {{"Door 1", "00000042"},
                                                        {"Door 1", "00000043"},
                                                        {"Door 2", "00000042"},
                                                        {"Door 2", "00000043"}};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(
            lines[i].startsWith(QStringLiteral("\"SYS,2024-03-05,09:07:05,%1,UserEnroll,%2,")
                                    .arg(sent[i].first, sent[i].second)))
            << lines[i].toStdString();
    EXPECT_FALSE(f.cmdEnrollUser->isEnabled());  // nothing left ticked
    EXPECT_TRUE(f.cmdExit->isEnabled());
}

// Three refusals use up the attempts for user 42, and user 43 must still be sent afterwards. One
// user's failure does not end the controller's turn.
TEST_F(UserSendRuns, DuplicateRefusedThreeTimes) {
    StartControllers(1);
    AddUser("00000042", {{"UserClass", "0"},
                         {"CardType", "0"},
                         {"CardID", "0000001234"},
                         {"FacilityCode", "00001"},
                         {"DisplayName", "Test User"}});
    AddUser("00000043", {{"UserClass", "0"}});
    Device(1).RefuseNextEnrolls(3, 1);  // a card another user holds
    F_UserSend& f = Open();
    TickControllers({1});
    TickUsers({"00000042", "00000043"});
    // The waits between attempts let events run: the screen must stay locked through them.
    bool unlocked = false;
    QTimer watch;
    // A timer of 0 ms fires whenever the event loop is free, so it looks at the screen during the
    // waits inside the click. Running() keeps moments outside the run from counting.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (f.Running() && (f.cmdExit->isEnabled() || f.ListUser->isEnabled())) unlocked = true;
    });
    watch.start(0);
    f.cmdEnrollUser->click();
    watch.stop();
    EXPECT_FALSE(unlocked);

    const QByteArray line = "03-05-2024 09:07:05 :71, 42 Test User 0000001234,00001 (STD-26)\r\n";
    // One line for each refused attempt, not one for each user.
    EXPECT_EQ(ReadAll("PhotoLog/dupFP_2024.txt"), line + line + line);
    EXPECT_EQ(f.LabelStatus->text(), "Send : 1 / 2 (OK)");
    // Three attempts for user 42 and one for user 43. The info block goes out even when the record
    // before it was refused, so both counts are 4.
    EXPECT_EQ(Count(1, kSetInfo), 4);
    EXPECT_EQ(Count(1, kAcquire), 4);
    EXPECT_EQ(Calls(1).back(), kRelease);
    // The last user handled on it was done, so it is unticked; the box names the failure.
    EXPECT_FALSE(ControllerTicked(1));
    EXPECT_EQ(UserColumn(1), "1 / 2");
    EXPECT_EQ(EventsNamed("|Enroll User|"), 1);
    EXPECT_EQ(DayFileLines().size(), 1);
    EXPECT_TRUE(DayFileLines()[0].contains("00000043"));
    EXPECT_TRUE(ErrorLog().contains("F_UserSend_cmdEnrollUser_Click_err"));
    EXPECT_TRUE(
        ErrorLog().contains("user 00000042 on controller 71 (Door 1) not sent: " + kDuplicate));
    EXPECT_EQ(LastBox(),
              "Enroll User Complete\nFailed: 1 of 2 users, on 1 of 1 controllers\n71 (Door 1): 1 "
              "of 2 users failed");
    EXPECT_EQ(boxes.shown.back().icon, MsgIcon::Warning);
}

// In the text form the card travels as characters inside the record. User 1 has a card and user 2
// has none, which covers both texts the field can hold here.
TEST_F(UserSendRuns, TextFormCarriesTheCardNumber) {
    ::Setup().INTER = QStringLiteral("000000001");
    StartControllers(1);
    Device(1).SetEnrollTextForm(true);
    AddUser("00000001", {{"UserClass", "0"},
                         {"CardType", "0"},
                         {"CardID", "0000001234"},
                         {"FacilityCode", "00001"}});
    AddUser("00000002", {{"UserClass", "0"}});
    F_UserSend& f = Open();
    TickControllers({1});
    TickUsers({"00000001", "00000002"});
    f.cmdEnrollUser->click();
    const auto cardText = [&](uint32_t id) {
        const fake::Bytes t = Device(1).EnrollText(id);
        // The text record is 20 bytes longer than the 2864 of the other form. Any other size gives
        // an empty string, so the comparison fails without a read beyond the end. The card field
        // is the 17 bytes from offset 32.
        return t.size() == 2884 ? std::string(t.begin() + 32, t.begin() + 49) : std::string();
    };
    // The length is given because a string built from the literal alone would end at the first
    // zero byte. Ten digits and seven zeros make 17, as do "None" and thirteen zeros.
    EXPECT_EQ(cardText(1), std::string("0000001234\0\0\0\0\0\0\0", 17));
    EXPECT_EQ(cardText(2), std::string("None\0\0\0\0\0\0\0\0\0\0\0\0\0", 17));
    EXPECT_EQ(Device(1).Enroll(2).size(), 2864u);
    EXPECT_EQ(f.LabelStatus->text(), "Send : 2 / 2 (OK)");
}

// A user whose card cannot be carried is still sent, with the card flag at zero, but counts as
// failed. One user with a good card goes first to show that the others do not take his success
// away.
TEST_F(UserSendRuns, AUserWhoseCardCannotGoCountsAsFailed) {
    StartControllers(1);
    const std::map<QString, QString> fine = {
        {"UserClass", "0"}, {"CardType", "0"}, {"CardID", "0000001234"}, {"FacilityCode", "00001"}};
    AddUser("00000040", fine);
    std::map<QString, QString> letters = fine, beyond = fine;
    letters["CardID"] = "12AB";
    // 100001 is 65536 + 34465, so the number's overflow would raise facility 1 to 2 and name a
    // different card.
    beyond["CardID"] = "0000100001";  // 26 bits would carry it as 0000034465 / 00002
    AddUser("00000050", letters);
    AddUser("00000051", beyond);
    F_UserSend& f = Open();
    TickControllers({1});
    TickUsers({"00000040", "00000050", "00000051"});
    f.cmdEnrollUser->click();

    EXPECT_EQ(f.LabelStatus->text(), "Send : 1 / 3  (UserID: 00000051) : sent without its card");
    EXPECT_EQ(UserColumn(1), "1 / 3");
    // The last user handled here failed, so the tick stays, although the first user was sent.
    EXPECT_TRUE(ControllerTicked(1));
    EXPECT_EQ(EventsNamed("|Enroll User|"), 1);
    for (uint32_t id : {50u, 51u}) {
        SCOPED_TRACE(id);
        const fake::Bytes r = Device(1).Enroll(id);
        ASSERT_EQ(r.size(), 2864u);
        EXPECT_EQ(fake::Bytes(r.begin() + 4, r.begin() + 8), fake::Bytes(4, 0));  // card flag
    }
    EXPECT_EQ(Device(1).Enroll(40)[4], 1);
    EXPECT_TRUE(ErrorLog().contains("card ID is not a number from 0 to 65535"));
    EXPECT_TRUE(ErrorLog().contains("0000100001"));
}

// Controller 1 grants the first user's acquire and refuses from the second on. The run has to give
// back the hold it still has there and go on to controller 2.
TEST_F(UserSendRuns, ControllerLostMidRunStaysTickedAndIsReleased) {
    StartControllers(2);
    AddUser("00000001", {{"UserClass", "0"}});
    AddUser("00000002", {{"UserClass", "0"}});
    AcquiresOnly(1, 1);
    F_UserSend& f = Open();
    TickControllers({1, 2});
    TickUsers({"00000001", "00000002"});
    f.cmdEnrollUser->click();

    EXPECT_TRUE(Device(1).HasUser(1));
    EXPECT_FALSE(Device(1).HasUser(2));
    EXPECT_EQ(Calls(1).back(), kRelease);  // the hold of the first user is given back
    EXPECT_TRUE(Device(1).Enabled());
    EXPECT_TRUE(ControllerTicked(1));
    EXPECT_EQ(UserColumn(1), "1 / 2");
    EXPECT_FALSE(ControllerTicked(2));  // the next controller is served
    EXPECT_TRUE(Device(2).HasUser(2));
    // One user reached controller 1 and two reached controller 2, so there are three events and
    // three day file lines.
    EXPECT_EQ(EventsNamed("|Enroll User|"), 3);
    EXPECT_EQ(DayFileLines().size(), 3);
    EXPECT_TRUE(LastBox().startsWith(
        "Enroll User Complete\nFailed: 1 of 2 users, on 1 of 2 controllers\n71 (Door 1): not "
        "reached ("))
        << LastBox().toStdString();
}

// Every run starts with an empty status, and its completion says what failed: nothing of an
// earlier run or controller passes for this one's success.
TEST_F(UserSendRuns, AFailedRunIsNeverToldAsASuccess) {
    StartControllers(2);
    AddUser("00000001", {{"UserClass", "0"}});
    F_UserSend& f = Open();
    TickControllers({1});
    TickUsers({"00000001"});
    f.cmdEnrollUser->click();
    EXPECT_EQ(f.LabelStatus->text(), "Send : 1 / 1 (OK)");
    EXPECT_EQ(LastBox(), "Enroll User Complete");
    // A successful run unticks the controller but leaves the user ticked, so only the controller
    // needs a new tick before Receive User.
    TickControllers({1});
    f.cmdGetUser->click();
    EXPECT_TRUE(f.LabelStatus->text().startsWith("Receive : "))
        << f.LabelStatus->text().toStdString();

    struct Case {
        const char* name;
        // A pointer to member, so that one loop can click different buttons on the same screen.
        QPushButton* F_UserSend::*button;
        std::initializer_list<int> ticked;
        const char* completion;
        bool failedLast;  // the status line is the failed controller's
    };
    // In the second case the order {2, 1} has no effect, as ticks only mark rows. Controller 1 is
    // tried first and fails, controller 2 then succeeds, and the status line is controller 2's.
    // That is why failedLast is false there.
    const Case cases[] = {
        {"a silent controller",
         &F_UserSend::cmdEnrollUser,
         {1},
         "Enroll User Complete\nFailed: 1 of 1 users, on 1 of 1 controllers\n71 (Door 1): not "
         "reached (",
         true},
        {"one of two down",
         &F_UserSend::cmdEnrollUser,
         {2, 1},
         "Enroll User Complete\nFailed: 1 of 1 users, on 1 of 2 controllers\n71 (Door 1): not "
         "reached (",
         false},
        {"delete after a receive",
         &F_UserSend::cmdDeleteUser,
         {1},
         "Delete User Complete\nFailed: 1 of 1 users, on 1 of 1 controllers\n71 (Door 1): not "
         "reached (",
         true},
    };
    AcquiresOnly(1, 0);  // controller 1 stops answering
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied so that LastBox() and back() can only find a box of this case.
        boxes.shown.clear();
        TickControllers(c.ticked);
        TickUsers({"00000001"});
        (f.*c.button)->click();
        if (c.failedLast) {
            EXPECT_TRUE(f.LabelStatus->text().startsWith("(") &&
                        !f.LabelStatus->text().contains("OK") &&
                        !f.LabelStatus->text().contains("Success"))
                << f.LabelStatus->text().toStdString();
        }
        EXPECT_TRUE(LastBox().startsWith(QLatin1String(c.completion))) << LastBox().toStdString();
        EXPECT_EQ(boxes.shown.back().icon, MsgIcon::Warning);
        // The failed controller keeps its tick, so the user can start the run again for it.
        EXPECT_TRUE(ControllerTicked(1));
    }
}

// Two ways a user cannot be built: a class that is not a number, and a listed user who is no
// longer in the table. Neither may reach the controller as a record.
TEST_F(UserSendRuns, UsersThatCannotBeBuiltAreNotSent) {
    StartControllers(1);
    AddUser("00000009", {{"UserClass", "abc"}});
    AddUser("00000010", {{"UserClass", "5"}});
    F_UserSend& f = Open();
    TickControllers({1});
    TickUsers({"00000009", "00000010"});
    // The table counts from 1, so index 2 is the second user added. Only the table in memory
    // changes; the row on the screen still says 00000010.
    members::Users().UserID[2] = "00000011";  // the table changed under the list
    f.cmdEnrollUser->click();
    EXPECT_EQ(Count(1, kSetEnroll), 0);
    EXPECT_EQ(f.LabelStatus->text(), "Send : 0 / 2  (UserID: 00000010) : not in the user table");
    EXPECT_TRUE(ErrorLog().contains("00000009"));
    EXPECT_TRUE(ErrorLog().contains("user class is not a whole number"));
    EXPECT_TRUE(ControllerTicked(1));
    EXPECT_EQ(EventsNamed("|Enroll User|"), 0);
    // The controller was acquired although no record went out, so the hold must be given back here
    // too.
    EXPECT_EQ(Calls(1).back(), kRelease);
}

// The setting doubles as the expected number of name commands: 0 in the first pass, 1 in the
// second. Open() builds a new screen each time, so the rows are ticked again.
TEST_F(UserSendRuns, NamesGoOnlyWhenAsked) {
    StartControllers(1);
    AddUser("00000042", {{"UserClass", "0"}, {"DisplayName", "Test User"}});
    for (int16_t names : {0, 1}) {
        SCOPED_TRACE(names);
        ::Setup().DisplayNameInController = names;
        F_UserSend& f = Open();
        TickControllers({1});
        TickUsers({"00000042"});
        // Cleared before the click, so that the count below belongs to this pass alone.
        At(1).terminal.ClearEvents();
        f.cmdEnrollUser->click();
        EXPECT_EQ(Count(1, kSetName), names);
        EXPECT_FALSE(ControllerTicked(1));
    }
    // Checked after the loop, because only the second pass sends the name.
    EXPECT_EQ(Device(1).Name(42), u"Test User");
}

// Controller 1 holds only user 1, controller 2 holds both. A user who is already absent is as good
// as deleted, so both controllers end with 2 / 2 and lose their ticks.
TEST_F(UserSendRuns, DeleteUser) {
    StartControllers(2);
    AddUser("00000001", {{"DisplayName", "One"}, {"Department", "D1"}});
    AddUser("00000002", {{"DisplayName", "Two"}});
    Device(1).PutUser(1, fake::Bytes(2864, 0));
    Device(2).PutUser(1, fake::Bytes(2864, 0));
    Device(2).PutUser(2, fake::Bytes(2864, 0));
    F_UserSend& f = Open();
    TickControllers({1, 2});
    TickUsers({"00000001", "00000002"});
    f.cmdDeleteUser->click();
    EXPECT_FALSE(Device(1).HasUser(1));
    EXPECT_FALSE(Device(2).HasUser(2));
    EXPECT_FALSE(ControllerTicked(1));
    EXPECT_FALSE(ControllerTicked(2));
    // Controller 1 lacks user 2: done, no event.
    EXPECT_EQ(EventsNamed("|Delete User|"), 3);
    EXPECT_EQ(f.LabelStatus->text(), "Delete : 2 / 2 (OK)");
    // User 1 was on both controllers, so his name appears in two events.
    EXPECT_TRUE(Events().filter("by PC (00000001:One)").size() == 2);
    EXPECT_EQ(LastBox(), "Delete User Complete");
    EXPECT_EQ(Calls(1), std::vector<uint16_t>({kAcquire, kDelete, kAcquire, kDelete, kRelease}));
}

// The only user is absent from the controller. He counts as done, yet nothing was deleted, so no
// event is recorded.
TEST_F(UserSendRuns, DeleteUserTheControllerLacks) {
    StartControllers(1);
    AddUser("00000001", {});
    F_UserSend& f = Open();
    TickControllers({1});
    TickUsers({"00000001"});
    f.cmdDeleteUser->click();
    EXPECT_EQ(f.LabelStatus->text(), "Delete : 1 / 1 (Success)");
    EXPECT_EQ(EventsNamed("|Delete User|"), 0);
    EXPECT_FALSE(ControllerTicked(1));
}

// A refusal is told apart from a missing user: it is tried three times and then counts as a
// failure, for user 1, whom the controller lacks, as well as for user 2, whom it holds.
TEST_F(UserSendRuns, DeleteUserRefusedIsRetriedAndReported) {
    StartControllers(1);
    AddUser("00000001", {});
    AddUser("00000002", {});
    Device(1).PutUser(2, fake::Bytes(2864, 0));
    // A refusal that is not "not held": the command itself is refused.
    At(1).terminal.SetHandler(kDelete, [](fake::Session& s, const fake::Command&) { s.Ack(0); });
    F_UserSend& f = Open();
    TickControllers({1});
    TickUsers({"00000001", "00000002"});
    f.cmdDeleteUser->click();
    EXPECT_EQ(Count(1, kAcquire), 6);  // three attempts for each user
    EXPECT_TRUE(f.LabelStatus->text().startsWith("Delete : 0 / 2 ("));
    EXPECT_NE(f.LabelStatus->text(), "Delete : 0 / 2 (OK)");
    EXPECT_TRUE(ControllerTicked(1));
    EXPECT_EQ(EventsNamed("|Delete User|"), 0);
    // The bar counts users handled, not users deleted, so it is full although the status says 0 /
    // 2.
    EXPECT_EQ(f.ProgressBar1->value(), 2);
    EXPECT_EQ(Calls(1).back(), kRelease);
    EXPECT_TRUE(ErrorLog().contains("F_UserSend_cmdDeleteUser_Click_err"));
}

// When a controller is acquired but refuses the command, the whole run ends. The controllers after
// it keep their users and their ticks, unlike in a run where a controller cannot be acquired.
TEST_F(UserSendRuns, DeleteAll) {
    StartControllers(3);
    for (int k = 1; k <= 3; ++k) Device(k).PutUser(5, fake::Bytes(2864, 0));
    At(2).terminal.SetHandler(kEmptyAll, [](fake::Session& s, const fake::Command&) { s.Ack(0); });
    AddUser("00000005", {});
    F_UserSend& f = Open();
    TickControllers({1, 2, 3});
    f.cmdDeleteAll->click();
    // The question about deleting all users is the second and last box, so no completion box
    // follows a run that broke off.
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].text, "Do you really want to delete all users ?");
    EXPECT_EQ(Device(1).UserCount(), 0u);
    EXPECT_TRUE(Device(3).HasUser(5));  // the run ended on controller 2
    EXPECT_FALSE(ControllerTicked(1));
    EXPECT_TRUE(ControllerTicked(2));
    EXPECT_TRUE(ControllerTicked(3));
    EXPECT_TRUE(f.LabelStatus->text().startsWith("Delete All : 1 / 3 ("));
    EXPECT_EQ(Calls(2).back(), kRelease);
    const QStringList events = Events();
    ASSERT_EQ(events.size(), 1);
    // Delete All has no single user, so the line carries -1 and None where user data would stand.
    EXPECT_TRUE(DayFileLines()[0].contains(",-1,None,None,None,None,None,by PC ( All Users) "));
    EXPECT_TRUE(f.cmdExit->isEnabled());
}

// A controller that cannot be acquired keeps its users and is named in the completion box; the
// status of an earlier run is not carried into the next.
TEST_F(UserSendRuns, DeleteAllNamesTheControllersLeftOut) {
    StartControllers(2);
    for (int k = 1; k <= 2; ++k) Device(k).PutUser(5, fake::Bytes(2864, 0));
    F_UserSend& f = Open();
    TickControllers({1, 2});
    f.cmdDeleteAll->click();
    EXPECT_EQ(f.LabelStatus->text(), "Delete All : 2 / 2 (OK)");
    EXPECT_EQ(LastBox(), "Delete All User Complete");
    EXPECT_EQ(boxes.shown.back().icon, MsgIcon::Information);

    Device(1).PutUser(5, fake::Bytes(2864, 0));
    Device(2).PutUser(5, fake::Bytes(2864, 0));
    // Stopped only after the first run succeeded, so a status left over from that run would show
    // up in the cases below.
    At(1).terminal.Stop();
    struct Case {
        const char* name;
        std::initializer_list<int> ticked;
        const char* status;  // the status line starts so
        const char* completion;
    };
    // The first case empties controller 2 again and leaves controller 1 ticked. The second runs
    // controller 1 alone, so no later success can overwrite its failure on the status line.
    const Case cases[] = {
        {"one of two stopped",
         {1, 2},
         "Delete All : 1 / 2 (OK)",
         "Delete All User Complete\nFailed: 1 of 2 controllers\n71 (Door 1): not reached ("},
        {"the stopped one alone",
         {1},
         "(",
         "Delete All User Complete\nFailed: 1 of 1 controllers\n71 (Door 1): not reached ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.shown.clear();
        TickControllers(c.ticked);
        f.cmdDeleteAll->click();
        // The earlier run ended with "Delete All : 2 / 2 (OK)", so a status with that start would
        // be the old one carried over.
        EXPECT_TRUE(f.LabelStatus->text().startsWith(QLatin1String(c.status)) &&
                    !f.LabelStatus->text().contains("Delete All : 2"))
            << f.LabelStatus->text().toStdString();
        EXPECT_TRUE(LastBox().startsWith(QLatin1String(c.completion))) << LastBox().toStdString();
        EXPECT_EQ(boxes.shown.back().icon, MsgIcon::Warning);
        EXPECT_TRUE(ControllerTicked(1));
        EXPECT_TRUE(Device(1).HasUser(5));
        EXPECT_FALSE(Device(2).HasUser(5));
    }
    // The last case had only the stopped controller, so an OK could come only from an earlier run.
    EXPECT_FALSE(f.LabelStatus->text().contains("OK")) << f.LabelStatus->text().toStdString();
}

// Paints of a widget, counted.
class PaintCount : public QObject {
  public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        // Returning false passes the event on, so the widget still paints while it is being
        // counted.
        return false;
    }
    int paints = 0;
};

// A shown screen paints its bar and status lines at a pace, not at every user: no more often
// than every 50 ms or so over the run, and once more at its end with the final values.
TEST_F(UserSendRuns, AShownRunPaintsItsProgressAtAPace) {
    // The pump hook is set for this run and taken off again after the click, so that it does not
    // stay in place for later tests.
    InstallWindowPump();
    StartControllers(1);
    constexpr int kUsers = 40;
    QStringList ids;
    for (int i = 1; i <= kUsers; ++i) {
        ids << QStringLiteral("%1").arg(i, 8, 10, QChar(u'0'));
        AddUser(ids.back(), {{"UserClass", "0"}});
    }
    F_UserSend& f = Open();
    f.show();
    TickControllers({1});
    TickUsers(ids);
    // The paints caused by showing the window happen here, before the counters are attached.
    QCoreApplication::processEvents();
    PaintCount bar, status;
    f.ProgressBar1->installEventFilter(&bar);
    f.LabelStatus->installEventFilter(&status);
    QElapsedTimer clock;
    clock.start();
    f.cmdEnrollUser->click();  // the completion box is answered at once
    // Read right after the click, since the limit on paints is worked out from the length of the
    // run.
    const qint64 ms = clock.elapsed();
    PlatformSetPumpHook(nullptr, nullptr);
    EXPECT_EQ(Device(1).UserCount(), static_cast<size_t>(kUsers));
    EXPECT_EQ(f.ProgressBar1->value(), kUsers);
    EXPECT_EQ(f.LabelStatus->text(), QStringLiteral("Send : %1 / %1 (OK)").arg(kUsers));
    // A run of 400 ms may paint 400 / 50 + 2 = 10 times for its 40 users. The two extra leave room
    // beyond the paced paints, such as the one at the end.
    const int most = static_cast<int>(ms / 50) + 2;
    EXPECT_LE(bar.paints, most) << ms << " ms";
    EXPECT_LE(status.paints, most) << ms << " ms";
    // Paints still waiting are delivered only now, after the upper limits were checked and before
    // the lower one.
    QCoreApplication::processEvents();
    EXPECT_GE(bar.paints, 1);  // the end is shown
}

// Receive User against one controller. Record() and the info word say what the terminal holds,
// Receive() runs the screen, and the tests then compare the table in memory, the Member row, the
// template files and the status, which can differ from one another.
class ReceiveRuns : public UserSendRuns {
  protected:
    void SetUp() override {
        UserSendRuns::SetUp();
        StartControllers(1);
    }
    // Builds the same layout as HandWorkedRecord(): flags in the first 24 bytes, the card words at
    // 24, the first finger at 32 and the second at 1448.
    fake::Bytes Record(uint32_t manager, bool card, bool first, bool second) {
        fake::Bytes r(2864, 0);
        r[4] = card;
        r[8] = first;
        r[12] = second;
        r[20] = static_cast<uint8_t>(manager);
        const fake::Bytes bytes =
            card ? FromHex("d2040100 00000000") : FromHex("00000000 01000000");
        std::copy(bytes.begin(), bytes.end(), r.begin() + 24);
        // Each finger takes 1416 bytes, so the second ends at 1448 + 1415 = 2863, the last byte.
        // The two fingers repeat at different lengths, 251 and 241, so their contents differ.
        for (size_t i = 0; i < 1416; ++i) {
            if (first) r[32 + i] = static_cast<uint8_t>(i % 251);
            if (second) r[1448 + i] = static_cast<uint8_t>(i % 241);
        }
        return r;
    }
    void Receive(const QStringList& ids) {
        // A new screen is built for each call, so its list reflects the users present at that
        // time. Tests read the result from form afterwards.
        F_UserSend& f = Open();
        TickControllers({1});
        TickUsers(ids);
        f.cmdGetUser->click();
    }
    QByteArray Template(const char* folderName, const QString& id) {
        QFile f(TemplatePath(folderName, id));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// User 1 brings the manager flag, a card and only a second finger; user 2 is held with an empty
// record and must fail without ending the run.
TEST_F(ReceiveRuns, ManagerCardAndSecondFinger) {
    AddUser("00000001",
            {{"UserClass", "0"}, {"CardType", "0"}, {"CardID", "1"}, {"FacilityCode", "1"}});
    AddUser("00000002", {{"UserClass", "0"}});
    Device(1).PutUser(1, Record(1, true, false, true));
    // Zones 3 and 4, mode 1, class 5. With the manager flag of the record the class becomes 128 +
    // 5 = 133.
    Device(1).SetInfoWord(1, InfoWord(3, 4, 1, 5));
    Device(1).PutUser(2, fake::Bytes(2864, 0));  // held, but empty
    ASSERT_TRUE(QDir(folder.path()).mkpath("FingerTemplete1"));
    QFile old(TemplatePath("FingerTemplete1", "00000001"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Longer than the new template on purpose: writing over it without shortening it would leave
    // 2000 bytes.
    old.write(QByteArray(2000, 'x'));
    old.close();
    Receive({"00000001", "00000002"});

    const members::UserTable& t = members::Users();
    EXPECT_EQ(t.UserClass[1], "133");
    EXPECT_EQ(t.TimeZoneNo1[1], "3");
    EXPECT_EQ(t.TimeZoneNo2[1], "4");
    EXPECT_EQ(t.UserMode[1], "1");
    EXPECT_EQ(t.CardID[1], "0000001234");
    EXPECT_EQ(t.FacilityCode[1], "00001");
    EXPECT_EQ(UserRow("00000001")->text(3), "0000001234,00001 (STD-26)");
    EXPECT_EQ(UserRow("00000001")->text(1), "Y");
    EXPECT_EQ(Row("00000001")["CardID"], "0000001234");
    EXPECT_EQ(Row("00000001")["UserClass"], "133");
    const QByteArray second = Template("FingerTemplete1", "00000001");
    ASSERT_EQ(second.size(), 1416);  // the old 2000-byte file is replaced whole
    EXPECT_EQ(static_cast<uint8_t>(second[240]), 240 % 241);
    // The record has no first finger, so no file may appear in that folder.
    EXPECT_FALSE(QFile::exists(TemplatePath("FingerTemplete", "00000001")));
    EXPECT_EQ(form->LabelStatus->text(), "Receive : 1 / 2 (Unused User ID ! : 00000002)");
    EXPECT_EQ(form->ProgressBar1->value(), 2);
    EXPECT_EQ(LastBox(),
              "Receive User Complete\nFailed: 1 of 2 users, on 1 of 1 controllers\n71 (Door 1): 1 "
              "of 2 users failed");
    EXPECT_EQ(Calls(1), std::vector<uint16_t>({kAcquire, kGetEnroll, kGetInfo, kAcquire, kGetEnroll,
                                               kGetInfo, kRelease}));
}

// Without a card in the record the Member row is not rewritten: the table in memory takes class 9
// while the row keeps 0. In ManagerCardAndSecondFinger the card came along, and the row there
// holds the new class.
TEST_F(ReceiveRuns, ClassesZonesAndModeReachMemberOnlyWithARewrite) {
    AddUser("00000001", {{"UserClass", "0"}, {"CardType", "0"}});
    Device(1).PutUser(1, Record(0, false, true, false));
    Device(1).SetInfoWord(1, InfoWord(7, 8, 0, 9));
    Receive({"00000001"});
    EXPECT_EQ(members::Users().UserClass[1], "9");
    EXPECT_EQ(Row("00000001")["UserClass"], "0");
    EXPECT_EQ(Template("FingerTemplete", "00000001").size(), 1416);
    EXPECT_EQ(form->LabelStatus->text(), "Receive : 1 / 1 ( Success )");
}

// The terminal holds the only master who can log in without the manager flag: he keeps the
// master class and the card is taken; one of two such masters takes the terminal's class.
TEST_F(ReceiveRuns, TheLastMasterWhoCanLogInKeepsTheClass) {
    const QString hash = UserPassword::Hash(QStringLiteral("pw"));
    for (const bool second : {false, true}) {
        SCOPED_TRACE(second ? "two masters" : "one master");
        // Both the rows and the table in memory are emptied, so user 00000001 is at index 1 again
        // in the second pass.
        ASSERT_TRUE(QSqlQuery(Mod_Database::MainConnection()).exec("DELETE FROM Member"));
        ASSERT_TRUE(Mod_Database::fnc_ReadUserTable());
        AddUser("00000001",
                {{"UserClass", "137"}, {"ID", "boss"}, {"Password", hash}, {"CardType", "0"}});
        AddUser("00000002", second ? std::map<QString, QString>{{"UserClass", "128"},
                                                                {"ID", "two"},
                                                                {"Password", hash}}
                                   : std::map<QString, QString>{{"UserClass", "0"}});
        // The record has no manager flag and the info word brings class 9, so taking it would turn
        // 137, which is 128 + 9, into plain 9 and remove the master.
        Device(1).PutUser(1, Record(0, true, true, false));
        Device(1).SetInfoWord(1, InfoWord(7, 8, 0, 9));
        // The error log grows over both passes, so only the difference is checked: one entry when
        // the class is kept, none when it is taken.
        const int logged = ErrorLogEntries();
        Receive({"00000001"});
        const QString kept = second ? "9" : "137";
        EXPECT_EQ(members::Users().UserClass[1], kept);
        EXPECT_EQ(Row("00000001")["UserClass"], kept);
        EXPECT_EQ(Row("00000001")["CardID"], "0000001234") << "the card is taken";
        EXPECT_EQ(Template("FingerTemplete", "00000001").size(), 1416);
        EXPECT_EQ(form->LabelStatus->text(),
                  second ? QStringLiteral("Receive : 1 / 1 ( Success )")
                         : QStringLiteral("Receive : 1 / 1 ( Success - user 00000001 kept as "
                                          "Master: the last master with a login ID and a "
                                          "password )"));
        EXPECT_EQ(ErrorLogEntries() - logged, second ? 0 : 1);
        EXPECT_EQ(LastBox(), "Receive User Complete");
        // The screen is dropped before the next pass deletes the users it lists.
        form.reset();
    }
}

// A fresh site, no master who can log in: Receive User of a user the terminal holds as a
// manager makes him a master, his login ID and password still "None". The table as the next
// start loads it has no master who can log in, so the login lets everybody in.
TEST_F(ReceiveRuns, AFreshSiteStaysOpenAfterAManagerIsReceived) {
    AddUser("00000001", {{"UserClass", "0"}, {"CardType", "0"}});
    // The manager flag and class 9 give 128 + 9 = 137, a master class, although he has no login ID
    // or password.
    Device(1).PutUser(1, Record(1, true, false, false));
    Device(1).SetInfoWord(1, InfoWord(7, 8, 0, 9));
    Receive({"00000001"});
    EXPECT_EQ(Row("00000001")["UserClass"], "137");
    EXPECT_EQ(Row("00000001")["ID"], "None");
    // Loading the table again from the database checks what was saved, not what the run left in
    // memory.
    ASSERT_TRUE(Mod_Database::fnc_ReadUserTable());
    EXPECT_EQ(members::Users().UserClass[1], "137");
    EXPECT_FALSE(members::HasLoginMaster(members::Users()));
    EXPECT_EQ(form->LabelStatus->text(), "Receive : 1 / 1 ( Success )");
}

TEST_F(ReceiveRuns, RefusedRecordStoresNoCardOrTemplate) {
    AddUser("00000001",
            {{"UserClass", "0"}, {"CardType", "0"}, {"CardID", "5"}, {"FacilityCode", "5"}});
    Device(1).PutUser(1, Record(0, true, true, true));
    Device(1).SetInfoWord(1, InfoWord(1, 1, 0, 2));
    // Only the record is refused. The info block is still answered, so the class changes to 2
    // while the card stays 5, and the user counts as failed all the same.
    At(1).terminal.SetHandler(kGetEnroll, [](fake::Session& s, const fake::Command&) { s.Ack(0); });
    Receive({"00000001"});
    const members::UserTable& t = members::Users();
    EXPECT_EQ(t.CardID[1], "5");
    EXPECT_EQ(t.UserClass[1], "2");  // the info block was read
    EXPECT_FALSE(QFile::exists(TemplatePath("FingerTemplete", "00000001")));
    EXPECT_FALSE(form->LabelStatus->text().contains(" Success "));
    EXPECT_TRUE(form->LabelStatus->text().startsWith("Receive : 0 / 1 (enrolment data refused"));
}

// The record itself is good and has a first finger, so the failure comes from class 300 alone. The
// old class stays and the user is not counted as received.
TEST_F(ReceiveRuns, AClassAboveTheMinutesIsNotTaken) {
    AddUser("00000001", {{"UserClass", "3"}});
    Device(1).PutUser(1, Record(0, false, true, false));
    Device(1).SetInfoWord(1, InfoWord(1, 1, 0, 300));
    Receive({"00000001"});
    EXPECT_EQ(members::Users().UserClass[1], "3");
    EXPECT_EQ(form->LabelStatus->text(), "Receive : 0 / 1 (user class 300 not taken)");
    EXPECT_TRUE(ErrorLog().contains("user class 300 not taken"));
}

TEST_F(ReceiveRuns, FailedSavesAreReported) {
    AddUser("00000001", {{"UserClass", "0"}, {"CardType", "0"}});
    AddUser("00000002", {{"UserClass", "0"}});
    Device(1).PutUser(1, Record(0, true, false, false));
    Device(1).PutUser(2, Record(0, false, true, false));
    QSqlQuery gone(Mod_Database::MainConnection());
    // The row goes while the user stays in the table in memory, so the save finds no row to write
    // to and must say so.
    ASSERT_TRUE(gone.exec("DELETE FROM Member WHERE UserID = '00000001'"));
    // A file where the template folder should be: no template can be written.
    QFile blocker(folder.path() + "/FingerTemplete");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    F_UserSend& f = Open();
    TickControllers({1});
    TickUsers({"00000001"});
    f.cmdGetUser->click();
    EXPECT_EQ(f.LabelStatus->text(), "Receive : 0 / 1 (the Member row was not written)");
    // Users stay ticked after a run, so user 1 is unticked by hand to make the second run about
    // user 2 only.
    UserRow("00000001")->setCheckState(0, Qt::Unchecked);
    TickUsers({"00000002"});
    f.cmdGetUser->click();
    EXPECT_TRUE(f.LabelStatus->text().startsWith("Receive : 0 / 1 ("))
        << f.LabelStatus->text().toStdString();
    EXPECT_FALSE(f.LabelStatus->text().contains(" Success "));
    EXPECT_TRUE(ErrorLog().contains("F_UserSend_cmdGetUser_Click_err"));
}

// A user's template files reach the disk while the next user is read: a file that cannot be
// put in place is still told as that user's, and a later user's success does not hide it.
TEST_F(ReceiveRuns, ATemplateFileThatCannotBePutInPlaceIsItsOwnUsersFailure) {
    const QStringList ids = {"00000001", "00000002", "00000003"};
    const struct {
        const char* blocked;
        const char* status;
    } cases[] = {
        {"00000002", "Receive : 2 / 3 ( Success )"},
        {"00000003", "Receive : 2 / 3 (cannot rename over the old file "},
    };
    for (int u = 1; u <= 3; ++u) {
        AddUser(ids[u - 1], {{"UserClass", "0"}});
        Device(1).PutUser(u, Record(0, false, true, false));
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blocked);
        const QString blocked = QString::fromLatin1(c.blocked);
        // Removes the files and the blocking folder of the case before.
        QDir(folder.path() + "/FingerTemplete").removeRecursively();
        // A folder in the file's place: the file is written but cannot be renamed over it.
        ASSERT_TRUE(QDir().mkpath(TemplatePath("FingerTemplete", blocked) + "/inside"));
        // The log carries on from case to case; cutting off this length leaves only what the
        // current run wrote.
        const QString logBefore = ErrorLog();
        Receive(ids);
        EXPECT_TRUE(form->LabelStatus->text().startsWith(QString::fromLatin1(c.status)))
            << form->LabelStatus->text().toStdString();
        EXPECT_EQ(LastBox(),
                  "Receive User Complete\nFailed: 1 of 3 users, on 1 of 1 controllers\n71 (Door "
                  "1): 1 of 3 users failed");
        const QString logged = ErrorLog().mid(logBefore.size());
        EXPECT_TRUE(logged.contains("user " + blocked + ": cannot rename over the old file"))
            << logged.toStdString();
        for (const QString& id : ids) {
            if (id != blocked) {
                EXPECT_FALSE(logged.contains("user " + id)) << logged.toStdString();
                EXPECT_EQ(Template("FingerTemplete", id).size(), 1416) << id.toStdString();
            }
        }
        // Hidden files are listed too, because the temporary names begin with a dot. Three users
        // less the blocked one leave two files.
        EXPECT_EQ(QDir(folder.path() + "/FingerTemplete")
                      .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)
                      .size(),
                  2)
            << "no temporary file is left";
    }
}

// A run killed while its files went to the disk left their temporary files beside them: the
// next Receive User removes them, and nothing else.
TEST_F(ReceiveRuns, TheNextRunRemovesTheTemporaryFilesOfAKilledOne) {
    AddUser("00000001", {{"UserClass", "0"}});
    Device(1).PutUser(1, Record(0, false, true, true));
    Device(1).SetInfoWord(1, InfoWord(1, 1, 0, 0));
    // Names of the temporary form: a dot, the template's file name, another dot and six
    // characters. Two belong to a user who is not in this run, so the clean-up cannot go by the
    // ticked users.
    const QStringList left = {"FingerTemplete/.00000001.dat.Qx81aZ",
                              "FingerTemplete/.00000264.dat.oYlzy5",
                              "FingerTemplete1/.00000264.dat.7Hw2kP"};
    // One name begins like a temporary file but lacks the last part, the other has nothing in
    // common with one. Both must stay.
    const QStringList kept = {"FingerTemplete/.00000264.dat", "FingerTemplete1/notes.txt"};
    for (const QString& name : left + kept) {
        ASSERT_TRUE(QDir(folder.path()).mkpath(name.section(u'/', 0, 0)));
        QFile f(folder.path() + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(1416, 'x'));
    }
    Receive({"00000001"});
    EXPECT_EQ(form->LabelStatus->text(), "Receive : 1 / 1 ( Success )");
    for (const QString& name : left)
        EXPECT_FALSE(QFile::exists(folder.path() + u'/' + name)) << name.toStdString();
    for (const QString& name : kept)
        EXPECT_TRUE(QFile::exists(folder.path() + u'/' + name)) << name.toStdString();
    EXPECT_EQ(Template("FingerTemplete", "00000001").size(), 1416);
    EXPECT_EQ(Template("FingerTemplete1", "00000001").size(), 1416);
}

// On a slow disk the window runs its events while the run waits for the template files, at its
// end too, and every user's files are in place when the run is told.
TEST_F(ReceiveRuns, TheWindowRunsItsEventsWhileTheTemplateFilesGoToTheDisk) {
    constexpr int kUsers = 30;
    QStringList ids;
    for (int u = 1; u <= kUsers; ++u) {
        ids << QStringLiteral("%1").arg(u, 8, 10, QChar(u'0'));
        AddUser(ids.back(), {{"UserClass", "0"}});
        // Both fingers are present, so each user brings two files.
        Device(1).PutUser(u, Record(0, false, true, true));
        Device(1).SetInfoWord(u, InfoWord(1, 1, 0, 0));
    }
    // Has to exist before the run starts, because it watches the files written during it.
    const TemplateFlushGate gate;
    Receive(ids);
    EXPECT_FALSE(gate.WindowHeld()) << "the window waited for the disk without its events";
    // Two files for each of the 30 users make 60, which shows that the gate saw them all.
    EXPECT_EQ(gate.Held(), 2 * kUsers);
    EXPECT_EQ(form->LabelStatus->text(),
              QStringLiteral("Receive : %1 / %1 ( Success )").arg(kUsers));
    EXPECT_EQ(LastBox(), "Receive User Complete");
    for (const QString& id : ids) {
        EXPECT_EQ(Template("FingerTemplete", id).size(), 1416) << id.toStdString();
        EXPECT_EQ(Template("FingerTemplete1", id).size(), 1416) << id.toStdString();
    }
}

// User 1 is not on the controller, and three failed attempts end the run. User 2 is held there but
// is not read, unlike after the empty record in ManagerCardAndSecondFinger, where the run goes on.
TEST_F(ReceiveRuns, ThirdFailureEndsTheRun) {
    AddUser("00000001", {});
    AddUser("00000002", {});
    Device(1).PutUser(2, Record(0, false, true, false));
    Receive({"00000001", "00000002"});
    EXPECT_TRUE(form->LabelStatus->text().startsWith("Receive : 0 / 2 ("));
    // All three acquires were spent on user 1; a fourth would mean that user 2 was tried.
    EXPECT_EQ(Count(1, kAcquire), 3);
    EXPECT_EQ(Calls(1).back(), kRelease);
    EXPECT_NE(LastBox(), "Receive User Complete");
    EXPECT_FALSE(QFile::exists(TemplatePath("FingerTemplete", "00000002")));
    // The screen must be unlocked again even when the run ends early.
    EXPECT_TRUE(form->cmdExit->isEnabled());
}

}  // namespace
