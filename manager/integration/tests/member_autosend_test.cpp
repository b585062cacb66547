// Member auto-send runs against three fake terminals on SQLite and on PostgreSQL: the request
// states a run moves, the controllers each member reaches, the record it sends, the events,
// and polling and the terminals left as they were.
#include <dlfcn.h>

#include <QDir>
#include <QFile>
#include <atomic>

#include "autosend_fixture.h"
#include "data/polling.h"
#include "data/site_tables.h"
#include "integration/member_autosend.h"
#include "trv9qpcdll.h"

namespace {

// The machine whose deletions come back False without reaching the terminal, so its last error
// still reads the "OK" of the acquisition just before; 0 for none.
std::atomic<uint32_t> false_delete_machine{0};

}  // namespace

// Our SDK never leaves "OK" behind a False, a controller's own SDK may: this stands in for the
// export for that one machine and hands every other call to the SDK.
extern "C" int32_t _DeleteEnrollData(uint32_t machine, uint32_t userId) {
    // Returning before the SDK is called keeps the last error from the preceding acquisition, so
    // the caller sees False together with "OK".
    if (machine == false_delete_machine.load()) return 0;
    using Export = int32_t (*)(uint32_t, uint32_t);
    // RTLD_NEXT looks up the symbol after this object in the search order. Calling
    // _DeleteEnrollData by its own name here would recurse without end.
    static const auto sdk = reinterpret_cast<Export>(dlsym(RTLD_NEXT, "_DeleteEnrollData"));
    return sdk(machine, userId);
}

namespace {

// Controller k answers every deletion False, reading "OK", while this lives.
struct FalseDeletesReadingOk {
    // The export receives machine numbers, not controller positions, so k is translated before it
    // is stored.
    explicit FalseDeletesReadingOk(int k) {
        false_delete_machine = static_cast<uint32_t>(site::MachineNumber(k));
    }
    // Setting 0 again lets later cases reach the SDK; a value left behind would make their
    // deletions on this machine fail too.
    ~FalseDeletesReadingOk() { false_delete_machine = 0; }
};

using namespace autosend_test;
using Mod_Process::fnc_hospital_01;

// The srdate and srtime expected on a row that a run has stamped, compared as text.
const QString kDate = QStringLiteral("2024-05-06"), kTime = QStringLiteral("08:50:12");

// A member whose own choice names its controllers.
Member own_choice(const char* id, const char* sendyn) {
    // sendyn holds one digit per controller, counted from the left: "101" sends the member to
    // controllers 1 and 3 and leaves out 2.
    Member m{QLatin1String(id)};
    m.sendyn = QLatin1String(sendyn);
    return m;
}

// Device(k) shows what terminal k holds and whether it is enabled; At(k) counts the commands it
// received and takes scripted answers. The helpers below combine the three controllers.
class AutoSend : public AutoSendTest {
  protected:
    // The whole run happens inside this call, so tests check rows and terminals as soon as it
    // returns.
    void Run() { fnc_hospital_01(world->engine); }
    bool OnAll(uint32_t user) {
        return Device(1).HasUser(user) && Device(2).HasUser(user) && Device(3).HasUser(user);
    }
    // Not the opposite of OnAll: a user held by one or two terminals makes both false.
    bool OnNone(uint32_t user) {
        return !Device(1).HasUser(user) && !Device(2).HasUser(user) && !Device(3).HasUser(user);
    }
    // The record is all zeros, so a test can also tell whether a run has overwritten it.
    void Hold(uint32_t user) {
        for (int k = 1; k <= 3; ++k)
            Device(k).PutUser(user, fake::Bytes(fake::kEnrollRecordSize, 0));
    }
    // Exact totals rely on StartControllers having begun a new count; otherwise commands from an
    // earlier case would be added in.
    size_t Sent(uint16_t code) {
        size_t n = 0;
        for (int k = 1; k <= 3; ++k) n += At(k).Sent(code);
        return n;
    }
};

// Each case puts one member in an empty table, does one run, then checks the row left behind and
// the commands that reached the terminals.
TEST_P(AutoSend, RequestStates) {
    // Controller 2 refuses the record (or the deletion), refuses only the user information, or
    // answers the deletion False while its last error reads "OK".
    enum class Fault {
        None,
        Controller2Refuses,
        Controller2RefusesInfo,
        Controller2FalseReadingOk
    };
    enum class Pass { None, Enrol, Delete };
    struct Case {
        const char* name;
        // As the cases use them, rsstate is "1" for pending, NULL for new, "0" for done, "2" for a
        // failed enrolment and "3" for a failed deletion. dataFlag "0" asks for enrolment, "1" for
        // deletion, and NULL asks for nothing.
        Value rsstate, dataFlag, dbstate;
        Fault fault;
        bool keep_failures;             // INTER position 13
        std::vector<QStringList> want;  // rows left: rsstate, srdate, srtime
        Pass pass;                      // the only pass that reached the terminals
    };
    const QStringList done{"0", kDate, kTime};
    // No date or time: a failure that is not marked leaves the row unstamped, ready for the next
    // run.
    const QStringList pending{"1", "NULL", "NULL"};
    const QStringList fresh{"NULL", "NULL", "NULL"};
    const Value none;
    // dbstate matters differently to each pass. A pending enrolment needs "0", while a new one is
    // taken even with "5". A deletion keeps its row, marked done, when dbstate is "0" and removes
    // the row when it is NULL.
    const Case cases[] = {
        {"pending enrolment done", "1", "0", "0", Fault::None, false, {done}, Pass::Enrol},
        {"pending enrolment fails, stays pending",
         "1",
         "0",
         "0",
         Fault::Controller2Refuses,
         false,
         {pending},
         Pass::Enrol},
        {"pending enrolment fails, marked 2",
         "1",
         "0",
         "0",
         Fault::Controller2Refuses,
         true,
         {{"2", kDate, kTime}},
         Pass::Enrol},
        {"enrolment without dbstate 0 is taken by no pass",
         "1",
         "0",
         "9",
         Fault::None,
         false,
         {pending},
         Pass::None},
        {"user information refused, stays pending",
         "1",
         "0",
         "0",
         Fault::Controller2RefusesInfo,
         false,
         {pending},
         Pass::Enrol},
        {"user information refused, marked 2",
         "1",
         "0",
         "0",
         Fault::Controller2RefusesInfo,
         true,
         {{"2", kDate, kTime}},
         Pass::Enrol},
        {"deletion kept with dbstate 0", "1", "1", "0", Fault::None, false, {done}, Pass::Delete},
        {"deletion removes the row otherwise",
         "1",
         "1",
         none,
         Fault::None,
         false,
         {},
         Pass::Delete},
        {"deletion fails, stays pending",
         "1",
         "1",
         none,
         Fault::Controller2Refuses,
         false,
         {pending},
         Pass::Delete},
        {"deletion fails, marked 3",
         "1",
         "1",
         "0",
         Fault::Controller2Refuses,
         true,
         {{"3", kDate, kTime}},
         Pass::Delete},
        {"deletion False reading OK, stays pending",
         "1",
         "1",
         none,
         Fault::Controller2FalseReadingOk,
         false,
         {pending},
         Pass::Delete},
        {"deletion False reading OK, marked 3",
         "1",
         "1",
         "0",
         Fault::Controller2FalseReadingOk,
         true,
         {{"3", kDate, kTime}},
         Pass::Delete},
        {"new enrolment done, never deleted",
         none,
         "0",
         "5",
         Fault::None,
         false,
         {done},
         Pass::Enrol},
        {"failed new enrolment is never deleted",
         none,
         "0",
         "0",
         Fault::Controller2Refuses,
         false,
         {fresh},
         Pass::Enrol},
        {"new deletion is never enrolled", none, "1", none, Fault::None, false, {}, Pass::Delete},
        {"done rows are left alone",
         "0",
         "0",
         "0",
         Fault::None,
         false,
         {{"0", "NULL", "NULL"}},
         Pass::None},
        {"failed rows are left alone",
         "2",
         "0",
         "0",
         Fault::None,
         false,
         {{"2", "NULL", "NULL"}},
         Pass::None},
        {"row without a request is left alone",
         none,
         none,
         "0",
         Fault::None,
         false,
         {fresh},
         Pass::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartControllers();
        Exec(QStringLiteral("DELETE FROM Member"));
        // Set in both directions for every case, so a case that marks failures does not affect the
        // one after it.
        SetInter(::Setup(), 13, c.keep_failures);
        const bool deletion = c.dataFlag == QStringLiteral("1");
        // A deletion needs the user on the terminals first, or the later check that user 42 has
        // gone from controller 1 would prove nothing.
        if (deletion) Hold(42);
        Member m{QStringLiteral("00000042")};
        m.rsstate = c.rsstate;
        m.dataFlag = c.dataFlag;
        m.dbstate = c.dbstate;
        Add(m);
        const bool refuses = c.fault != Fault::None;
        // The refusal is put on the command this case's pass will send, and only on controller 2,
        // so controllers 1 and 3 show what happens around a failure.
        if (c.fault == Fault::Controller2Refuses)
            At(2).terminal.SetHandler(deletion ? kDelete : kSetEnroll,
                                      fake::Scripted(fake::Script{0, {}}));
        if (c.fault == Fault::Controller2RefusesInfo)
            At(2).terminal.SetHandler(kSetInfo, fake::Scripted(fake::Script{0, {}}));
        // Left empty except for the one fault that needs it; while it holds a value, deletions on
        // controller 2 never reach the SDK.
        std::optional<FalseDeletesReadingOk> false_deletes;
        if (c.fault == Fault::Controller2FalseReadingOk) false_deletes.emplace(2);

        Run();
        false_deletes.reset();
        EXPECT_EQ(States(QStringLiteral("00000042")), c.want);
        // Together with the next check this proves that only the expected pass ran: a new
        // deletion, for example, must send no enrolment at all.
        EXPECT_EQ(Sent(kSetEnroll) > 0, c.pass == Pass::Enrol);
        EXPECT_EQ(Sent(kDelete) > 0, c.pass == Pass::Delete);
        // Each attempt acquires: three on a refusing controller, one on the others.
        const size_t attempts = c.pass == Pass::None ? 0 : refuses ? 5 : 3;
        // With controller 2 refusing, the sum is 1 + 3 + 1 = 5, so a failure there does not keep
        // the member from the other two controllers.
        EXPECT_EQ(Sent(kAcquire), attempts);
        if (c.pass == Pass::Enrol) {
            // A record taken stays on the terminal when its user information is refused.
            EXPECT_EQ(OnAll(42), c.fault != Fault::Controller2Refuses);
        } else if (c.pass == Pass::None && !deletion) {
            EXPECT_TRUE(OnNone(42));
        }
        // A partial deletion is not undone: when controller 2 refuses, user 42 stays there but is
        // still gone from controller 1.
        if (c.pass == Pass::Delete) {
            EXPECT_EQ(Device(2).HasUser(42), refuses);
            EXPECT_FALSE(Device(1).HasUser(42));
        }
        // An acquired terminal must be enabled again on the failure paths as well, and polling
        // must be back on after every case.
        for (int k = 1; k <= 3; ++k) EXPECT_TRUE(Device(k).Enabled()) << k;
        EXPECT_EQ(switches::PollingEnabled(), 1);
    }
}

// Calls the single-controller steps directly for controller 2, so the result, the mark, the listed
// events and the retries can be checked without the row states of a whole run.
TEST_P(AutoSend, OneControllerMarksAndEvents) {
    enum class Fault { None, Refused, InfoRefused, FalseReadingOk };
    struct Case {
        const char* name;
        bool enrol;
        Fault fault;  // on the record (enrolment) or the deletion
        bool held;    // the terminal holds the user before
        bool ok;
        // 'O' for a success, 'X' for a failure; a deletion of a user the terminal does not hold
        // counts as a success.
        char mark;
        // An event does not prove success: a deletion answered False while reading "OK" lists one
        // event over its three tries, yet returns false with mark 'X'.
        int events;
        size_t acquisitions;
        bool holds;  // the terminal holds the user after
    } const cases[] = {
        {"record and information taken", true, Fault::None, false, true, 'O', 1, 1, true},
        {"record refused", true, Fault::Refused, false, false, 'X', 0, 3, false},
        {"user information refused", true, Fault::InfoRefused, false, false, 'X', 0, 3, true},
        {"deletion taken", false, Fault::None, true, true, 'O', 1, 1, false},
        {"user not held: error 501", false, Fault::None, false, true, 'O', 1, 1, false},
        {"deletion refused", false, Fault::Refused, true, false, 'X', 0, 3, true},
        {"False reading OK: one event", false, Fault::FalseReadingOk, true, false, 'X', 1, 3, true},
    };
    Mod_Process::MemberRow row;
    row.UserID = QStringLiteral("00000042");
    row.CardID = QStringLiteral("0000012345");
    row.Cardtype = QStringLiteral("0");
    row.FirstName = QStringLiteral("Ann");
    row.Department = QStringLiteral("Sales");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartControllers();
        // The list outlives a case, so it is emptied to make the count below belong to this case
        // alone.
        world->system.clear();
        if (c.held) Device(2).PutUser(42, fake::Bytes(fake::kEnrollRecordSize, 0));
        if (c.fault == Fault::Refused)
            At(2).terminal.SetHandler(c.enrol ? kSetEnroll : kDelete,
                                      fake::Scripted(fake::Script{0, {}}));
        if (c.fault == Fault::InfoRefused)
            At(2).terminal.SetHandler(kSetInfo, fake::Scripted(fake::Script{0, {}}));
        std::optional<FalseDeletesReadingOk> false_deletes;
        if (c.fault == Fault::FalseReadingOk) false_deletes.emplace(2);

        // Starts as 'O', so the failing cases prove that the mark is written, while the successful
        // ones prove only that it is not spoiled.
        QChar mark = u'O';
        const bool ok = c.enrol
                            ? Mod_Process::fnc_autosend_enrol(world->engine, row, 2, 1, 1, mark)
                            : Mod_Process::fnc_autosend_delete(world->engine, row, 2, 1, 1, mark);
        false_deletes.reset();
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(mark, QLatin1Char(c.mark));
        EXPECT_EQ(world->system.topLevelItemCount(), c.events);
        EXPECT_EQ(At(2).Sent(kAcquire), c.acquisitions);
        EXPECT_EQ(Device(2).HasUser(42), c.holds);
        EXPECT_TRUE(Device(2).Enabled());
    }
}

// All six members go through one run. Each has its own user number, so the terminals show
// separately where each one went.
TEST_P(AutoSend, DoorGroupsChooseTheControllers) {
    struct Case {
        const char* name;
        Member member;
        std::vector<int> want;  // controllers the member reaches
        bool done;
    };
    // TelOffice "0" makes the door group decide, with License1 as its code, in place of the
    // member's own sendyn.
    auto group = [](const char* id, Value code) {
        Member m{QLatin1String(id)};
        m.TelOffice = QStringLiteral("0");
        m.License1 = code;
        return m;
    };
    // "0101" names controllers 2 and 4, and only 2 exists here. " 1a0 " is read without its
    // blanks: '1' and 'a' both choose, '0' does not, giving controllers 1 and 2. Counted with the
    // leading blank, the digits would fall one controller too far.
    const Case cases[] = {
        {"group 0101", group("00000001", QStringLiteral("G1")), {2}, true},
        {"group  1a0 , blanks around the code too",
         group("00000002", QStringLiteral(" G2 ")),
         {1, 2},
         true},
        {"unknown group", group("00000003", QStringLiteral("G9")), {}, false},
        {"no group", group("00000004", Value()), {}, false},
        {"own choice 101", own_choice("00000005", "101"), {1, 3}, true},
        {"own choice empty", own_choice("00000006", ""), {}, false},
    };
    // Four digits for three controllers: the surplus position must do no harm.
    AddGroup(QStringLiteral("G1"), QStringLiteral("0101"));
    AddGroup(QStringLiteral("G2"), QStringLiteral(" 1a0 "));
    AddGroup(QStringLiteral("G2"), QStringLiteral("000"));  // the first row decides
    for (const Case& c : cases) Add(c.member);
    Run();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t user = c.member.UserID.toUInt();
        for (int k = 1; k <= 3; ++k)
            EXPECT_EQ(Device(k).HasUser(user),
                      std::find(c.want.begin(), c.want.end(), k) != c.want.end())
                << "controller " << k;
        // A member for whom no controller is chosen stays pending instead of counting as done,
        // although nothing failed at a terminal.
        EXPECT_EQ(States(c.member.UserID).at(0).at(0), c.done ? QStringLiteral("0") : "1");
    }
    EXPECT_TRUE(world->ErrorLog().contains(QStringLiteral("no door group \"G9\"")));
    EXPECT_TRUE(world->ErrorLog().contains(QStringLiteral("License1 is empty")));
}

TEST_P(AutoSend, OnlyChosenControllersArePingedOnceARun) {
    // Each acquisition pings once more (answered here); these are the run's own pings.
    auto own_pings = [&] { return echo.pings - static_cast<int>(Sent(kAcquire)); };
    // Controller 3 does not answer; while no member goes there it is never pinged.
    echo.silent.insert(0x7F000049);  // 127.0.0.73
    // Controller 2 is chosen by both members and controller 1 by one.
    Add(own_choice("00000001", "110"));
    Add(own_choice("00000002", "010"));
    Run();
    // One ping each for controllers 1 and 2; a ping per member and controller would make 3.
    EXPECT_EQ(own_pings(), 2);
    EXPECT_EQ(States("00000001").at(0).at(0), "0");
    EXPECT_EQ(States("00000002").at(0).at(0), "0");

    // Its three tries count once a run, however many members go there.
    StartControllers();
    Exec(QStringLiteral("DELETE FROM Member"));
    Add(own_choice("00000003", "001"));
    Add(own_choice("00000004", "111"));
    // The echo's counter runs on through the test, so it is cleared here to match the new command
    // counts that own_pings subtracts.
    echo.pings = 0;
    Run();
    // Three tries for silent controller 3, then one each for controllers 1 and 2: 5 in all,
    // although two members go to controller 3.
    EXPECT_EQ(own_pings(), 3 + 1 + 1);
    EXPECT_EQ(States("00000003").at(0).at(0), "1");
    // Member 4 stays pending because controller 3 was not reached, even though controller 1 has
    // already taken the record.
    EXPECT_EQ(States("00000004").at(0).at(0), "1");
    // A controller that failed its pings is not acquired, so no command is sent to it.
    EXPECT_EQ(At(3).Sent(kAcquire), 0u);
    EXPECT_TRUE(Device(1).HasUser(4));
}

// Checks the record byte by byte: header words, card number at 24, name at 32, the 1404-byte
// template at 40 and its sum at 1444.
TEST_P(AutoSend, RecordSentToTheTerminal) {
    // 1404 bytes of 0x01: 351 words of 0x01010101 sum to 0x6060605F.
    QDir(world->folder.path()).mkpath(QStringLiteral("FingerTemplete"));
    QDir(world->folder.path()).mkpath(QStringLiteral("FingerTemplete1"));
    {
        // Template files are found by user ID, the first finger in one folder and the second in
        // the other.
        QFile f(world->folder.filePath(QStringLiteral("FingerTemplete/00000042.dat")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(1404, '\x01'));
        QFile g(world->folder.filePath(QStringLiteral("FingerTemplete1/00000042.dat")));
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        g.write(QByteArray(1000, '\x02'));  // neither a template nor a record
    }
    Add(own_choice("00000042", "100"));
    Run();
    ASSERT_TRUE(Device(1).HasUser(42));
    const fake::Bytes r = Device(1).Enroll(42);
    // Reads four bytes with the lowest first. The top byte is cast before the shift because as a
    // plain int a value of 0x80 or more would run into the sign bit.
    auto word = [&](size_t at) {
        return r[at] | r[at + 1] << 8 | r[at + 2] << 16 | static_cast<uint32_t>(r[at + 3]) << 24;
    };
    EXPECT_EQ(word(0), 0u);   // TempId
    EXPECT_EQ(word(4), 1u);   // card
    EXPECT_EQ(word(8), 1u);   // first finger
    EXPECT_EQ(word(12), 0u);  // second finger: the file is no template
    EXPECT_EQ(word(20), 0u);  // manager
    // Card 12345 is 0x3039, stored lowest byte first as 39 30 and filled with zeros to eight
    // bytes.
    EXPECT_EQ(fake::Bytes(r.begin() + 24, r.begin() + 32),
              (fake::Bytes{0x39, 0x30, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(std::string(r.begin() + 32, r.begin() + 40), "Quoridan");
    EXPECT_EQ(fake::Bytes(r.begin() + 40, r.begin() + 1444), fake::Bytes(1404, 0x01));
    // The sum 0x6060605F, lowest byte first. The true total, 351 times 0x01010101, is 0x16060605F;
    // only its low 32 bits are kept.
    EXPECT_EQ(fake::Bytes(r.begin() + 1444, r.begin() + 1448),
              (fake::Bytes{0x5F, 0x60, 0x60, 0x60}));
    // A file of the wrong size is logged and left out, but the member is still sent with the first
    // finger and marked done.
    EXPECT_TRUE(world->ErrorLog().contains(QStringLiteral("FingerTemplete1")));
    EXPECT_EQ(States("00000042").at(0).at(0), "0");
}

TEST_P(AutoSend, EventsAndTheHistory) {
    // Saving is on for every level, so INTER 11 alone can keep an event out of the history.
    for (int level = 1; level <= 8; ++level) ::Setup().EventLevelSave[level] = 1;
    for (bool unsaved : {false, true}) {
        SCOPED_TRACE(unsaved ? "INTER 11 on" : "INTER 11 off");
        StartControllers();
        Exec(QStringLiteral("DELETE FROM Member"));
        // The history lasts between the two rounds, in the day file or in the table, so both are
        // cleared before the next count.
        QFile::remove(engine::DayFilePath(kDate));
        if (::Setup().DatabaseType != 0) Exec(QStringLiteral("DELETE FROM History"));
        SetInter(::Setup(), 11, unsaved);
        world->system.clear();
        // Two enrolments, on controllers 2 and 3, and below one deletion on controller 1: three
        // events per round.
        Add(own_choice("00000042", "011"));
        Member gone = own_choice("00000043", "100");
        gone.dataFlag = QStringLiteral("1");
        Add(gone);
        Device(1).PutUser(43, fake::Bytes(fake::kEnrollRecordSize, 0));
        Run();
        const QStringList want =
            unsaved ? QStringList{} : QStringList{"UserEnroll", "UserEnroll", "UserDelete"};
        // The order matters too: both enrolments come before the deletion, although the deletion
        // is on the first controller.
        EXPECT_EQ(History(), want);
        // Listed either way, with the place and the description of the last.
        EXPECT_EQ(world->system.topLevelItemCount(), 3);
        EXPECT_EQ(world->event.EventPlace, QStringLiteral("Door 1 (1/1)"));
        EXPECT_EQ(world->event.EventDesc,
                  QStringLiteral("by Auto Delete (71 00000043 0000012345 Ann)"));
        EXPECT_EQ(world->event.EventType, QStringLiteral("SYS"));
        // Other level-3 events are still saved.
        EXPECT_EQ(::Setup().EventLevelSave[3], 1);
        // An event raised by hand after the run must be saved in both rounds, giving 4 entries
        // with INTER 11 off and 1 with it on. It would be lost if the run left saving switched
        // off.
        world->event.EventName = QStringLiteral("Enrolled at the terminal");
        world->engine.Router().SystemEvent_UserEnrollLevel();
        EXPECT_EQ(History().size(), want.size() + 1);
    }
}

TEST_P(AutoSend, DeletionOfAUserTheTerminalDoesNotHold) {
    Member m = own_choice("00000042", "111");
    m.dataFlag = QStringLiteral("1");
    // With dbstate NULL a finished deletion removes the row; "0" would keep it.
    m.dbstate = Value();
    Add(m);
    Device(2).PutUser(42, fake::Bytes(fake::kEnrollRecordSize, 0));
    Run();
    // Controllers 1 and 3 never held the user, and their answers must count as deleted, or the row
    // would stay pending.
    EXPECT_TRUE(States("00000042").empty());
    EXPECT_TRUE(OnNone(42));
}

// A refused acquisition means no record is sent to that controller, yet the terminal must still
// end up enabled.
TEST_P(AutoSend, UnacquiredControllerIsReleasedAndTheRowNotDone) {
    At(2).terminal.SetHandler(kAcquire, fake::Scripted(fake::Script{0, {}}));
    Add(own_choice("00000042", "111"));
    Run();
    EXPECT_EQ(States("00000042").at(0).at(0), "1");
    EXPECT_FALSE(Device(2).HasUser(42));
    for (int k = 1; k <= 3; ++k) EXPECT_TRUE(Device(k).Enabled()) << k;
}

TEST_P(AutoSend, RowsSharingUserAndCardChangeTogether) {
    Member a = own_choice("00000042", "111");
    Add(a);
    Member twin = a;
    twin.FirstName = QStringLiteral("Ann B");
    // On its own this row would be left alone as done. The date and time it gets show that it is
    // updated along with the first one.
    twin.rsstate = QStringLiteral("0");
    Add(twin);
    Member other_card = a;
    other_card.CardID = Value();
    other_card.rsstate = QStringLiteral("9");
    Add(other_card);
    Run();
    auto states = States("00000042");
    // The rows may come back in any order; sorting puts "0" before "9" for the comparison.
    std::sort(states.begin(), states.end());
    EXPECT_EQ(states, (std::vector<QStringList>{
                          {"0", kDate, kTime}, {"0", kDate, kTime}, {"9", "NULL", "NULL"}}));
}

// In SQL, NULL = NULL is not true, so a plain comparison on the card would update no row and leave
// this member pending. The row with a card must stay untouched.
TEST_P(AutoSend, NullCardMatchesNull) {
    Member a = own_choice("00000042", "1");
    a.CardID = Value();
    a.CardType = QStringLiteral("0");
    Add(a);
    Member with_card = own_choice("00000042", "1");
    with_card.rsstate = QStringLiteral("9");
    Add(with_card);
    Run();
    auto states = States("00000042");
    std::sort(states.begin(), states.end());
    EXPECT_EQ(states, (std::vector<QStringList>{{"0", kDate, kTime}, {"9", "NULL", "NULL"}}));
    // A member without a card goes without one, logged.
    EXPECT_EQ(Device(1).Enroll(42)[4], 0);
    EXPECT_TRUE(world->ErrorLog().contains(QStringLiteral("sent without a card")));
}

TEST_P(AutoSend, PollingIsAllowedAgainWhenTheDatabaseFails) {
    Add(own_choice("00000042", "111"));
    // Closed only after the member is stored, so the run itself meets the failure with work
    // waiting.
    Mod_Database::fnc_DBClose();
    switches::PollingEnabled() = 1;
    Run();
    // The error path has to allow polling again too, or the terminals would no longer be polled
    // after one failed run.
    EXPECT_EQ(switches::PollingEnabled(), 1);
    EXPECT_TRUE(world->ErrorLog().contains(QStringLiteral("mod_process - fnc_hospital_01_err")));
    EXPECT_EQ(Sent(kSetEnroll), 0u);
}

TEST_P(AutoSend, AUserIDThatIsNotAWholeNumberNamesNoUser) {
    // Read by their leading digits these would name the members 102 and 12. (Each backend its
    // own IDs: a refusal is logged once a program run, and the backends share this one.)
    const QString tail =
        GetParam() == Backend::Sqlite ? QStringLiteral("abc") : QStringLiteral("x-");
    // The first would be read as 102, the second as 12 and the third, blanks skipped, as 7.
    const QStringList ids = {"102" + tail, "12" + tail, " 7 " + tail};
    Hold(102);
    Hold(12);
    // A deletion for the first ID and enrolments for the others, so a misread number would show as
    // user 102 removed or user 12 overwritten.
    Member removal(ids[0]);
    removal.dataFlag = QStringLiteral("1");
    Add(removal);
    Add(Member(ids[1]));
    Add(Member(ids[2]));
    Run();
    // The second run finds the same three rows still pending; with the log count below it shows
    // that each ID is reported once, not once a run.
    Run();
    EXPECT_TRUE(OnAll(102));
    EXPECT_TRUE(OnAll(12));
    EXPECT_EQ(Device(1).Enroll(12), fake::Bytes(fake::kEnrollRecordSize, 0)) << "not overwritten";
    EXPECT_TRUE(OnNone(7));
    EXPECT_EQ(Sent(kSetEnroll) + Sent(kDelete), 0u);
    const QStringList pending{"1", "NULL", "NULL"};
    for (const QString& id : ids) {
        SCOPED_TRACE(id.toStdString());
        // The rows are neither marked failed nor stamped, so they are taken up again once the ID
        // is corrected.
        EXPECT_EQ(States(id), std::vector<QStringList>({pending}));
    }
    const QString log = world->ErrorLog();
    EXPECT_EQ(log.count(QStringLiteral("is not a whole number")), 3) << "each once";
    EXPECT_TRUE(log.contains(QStringLiteral("member \"%1\" not sent").arg(ids[0])));
}

// Every test above runs once per backend; GetParam() tells which one is in use.
INSTANTIATE_TEST_SUITE_P(Backends, AutoSend, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         managertest::BackendName);

}  // namespace
