// Routing by event level: which list, which colour and icon, what is stored, which panels.
#include <gtest/gtest.h>

#include "engine/system_event.h"
#include "testing/engine_world.h"

namespace {

using managertest::EngineWorld;

using engine::EventRouter;

// Each test gets a fresh EngineWorld with controller 1 in place. It fills the world's current
// event record, runs the router on it, then checks what the router left in the two lists, the day
// file and the call trace. The level switches live in the settings behind Setup(), so a test sets
// those its expectation depends on.
class Routing : public ::testing::Test {
  protected:
    void SetUp() override { world.AddController(1, "Gate 1"); }
    void Fill(const QString& name) {
        // This is a reference to the world's current record, not a copy. Route(level) takes no
        // event and works on this record, so a test must fill it before each call.
        EventRecord& e = world.event;
        Mod_GeneralFun::fnc_ClearEventRecord(e);
        e.EventType = "XXX";  // the routine decides
        // The date also names the day file, so DayFile() finds the line only while this date and
        // the file name there agree.
        e.EventDate = "2019-09-27";
        e.EventTime = "08:05:09";
        e.EventPlace = "Gate 1";
        e.EventName = name;
        e.EventDesc = "desc";
    }
    // Returns the content of the day file. The tests take an empty result to mean that nothing was
    // stored, which includes the case where the file was removed and not written again.
    QByteArray DayFile() { return world.File("History/H2019-09-27.TXT"); }
    // Must stay declared before router: members are initialised in declaration order, and router
    // binds to an object inside world.
    EngineWorld world;
    EventRouter& router = world.engine.Router();
};

// Runs one event per row through Route() and checks every effect. Only the value 1 switches a
// level on: the row with 2 for both display and save is neither listed nor stored. At level 8 the
// event name decides as well: it picks the icon, and "No Response" stays out of the day file
// although save is 1.
TEST_F(Routing, DisplayAndSavePerLevel) {
    struct Case {
        int level;
        const char* name;
        int16_t display, save;
        bool access;
        const char* type;
        const char* shownName;
        int icon;
        QColor colour;
        bool listed, stored;
    };
    // The test sets no level colours, so these are expected from the settings as they stand.
    const QColor black(0, 0, 0), blue(0, 0, 255), red(255, 0, 0);
    const Case cases[] = {
        {1, "Granted", 1, 1, true, "ACC", "Granted", 11, black, true, true},
        {2, "Denied", 1, 1, true, "ACC", "Denied", 8, blue, true, true},
        {3, "UserEnroll", 1, 1, false, "SYS", "Enroll User", 6, black, true, true},
        {4, "UserDelete", 1, 0, false, "SYS", "Delete User", 4, blue, true, false},
        {5, "SettingChange", 0, 1, false, "SYS", "Setting Change", 9, black, false, true},
        {6, "Operating", 2, 2, false, "SYS", "Operating", 3, blue, false, false},
        {7, "Alarm", 1, 1, false, "SYS", "Alarm", 12, red, true, true},
        {8, "Start", 1, 1, false, "SYS", "Start", 11, red, true, true},
        {8, "Unknown Event Data", 1, 1, false, "SYS", "Unknown Event Data", 10, red, true, true},
        {8, "No Response", 1, 1, false, "SYS", "No Response", 4, red, true, false},
        {8, "Other", 1, 1, false, "SYS", "Other", 0, red, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one date and so one day file. A line left by the row before would make a
        // row that must store nothing look stored.
        QFile::remove(ProgramFolder::Join(world.folder.path(), "History/H2019-09-27.TXT"));
        // Both lists are emptied so that the counts below are those of this row's event alone.
        world.access.clear();
        world.system.clear();
        ::Setup().EventLevelDisplay[c.level] = c.display;
        ::Setup().EventLevelSave[c.level] = c.save;
        Fill(c.name);
        router.Route(c.level);
        EXPECT_EQ(world.event.EventType, c.type);
        QTreeWidget& list = c.access ? world.access : world.system;
        // The list that does not belong to the event's type must stay empty, so an event shown in
        // both lists fails too.
        QTreeWidget& other = c.access ? world.system : world.access;
        EXPECT_EQ(list.topLevelItemCount(), c.listed ? 1 : 0);
        EXPECT_EQ(other.topLevelItemCount(), 0);
        EXPECT_EQ(DayFile().isEmpty(), !c.stored);
        // An unlisted event has no row, and topLevelItem(0) would then be null.
        if (!c.listed) continue;
        QTreeWidgetItem* row = list.topLevelItem(0);
        EXPECT_EQ(row->text(0), "2019-09-27 08:05:09");
        EXPECT_EQ(row->text(2), c.shownName);
        // The description is the last column of either list: index 9 of the ten access columns,
        // index 3 of the four system columns.
        EXPECT_EQ(row->text(c.access ? 9 : 3), "desc");
        EXPECT_EQ(row->data(0, TreeEventView::kIconRole).toInt(), c.icon);
        for (int col = 0; col < row->columnCount(); ++col)
            EXPECT_EQ(row->foreground(col).color(), c.colour);
        // A new access row becomes the selected one, while a system row is left unselected.
        EXPECT_EQ(row->isSelected(), c.access);
    }
}

TEST_F(Routing, AccessRowColumns) {
    Fill("Granted");
    EventRecord& e = world.event;
    e.EventUserID = "00000123";
    e.EventUserName = "Ann";
    e.EventUserDept = "Sales";
    e.EventDoorMode = "[Card]";
    e.EventDoorState = "Close";
    e.EventFunKeyName = "F1-0";
    ::Setup().EventLevelColor[1] = 0x00336699;  // blue 0x33, green 0x66, red 0x99
    // Calls the level's routine directly, without Route(). Nothing here sets the display switch of
    // level 1, so the test relies on it being on.
    router.AccessEvent_GrantedLevel();
    // Row() counts from 1 while topLevelItem() counts from 0, so this and the colour check below
    // look at the same row.
    EXPECT_EQ(world.Row(world.access, 1),
              QStringList({"2019-09-27 08:05:09", "Gate 1", "Granted", "00000123", "Ann", "Sales",
                           "[Card]", "Close", "F1-0", "desc"}));
    // The setting keeps red in its lowest byte and QColor takes red first, so 0x336699 reads back
    // as 0x99, 0x66, 0x33.
    EXPECT_EQ(world.access.topLevelItem(0)->foreground(0).color(), QColor(0x99, 0x66, 0x33));
}

// A built system event routed as a value becomes the current record, stored and listed as
// the day file and the system list show it.
TEST_F(Routing, SystemEventValue) {
    // The event is given no time of its own. SystemEvent() takes date and time from this clock,
    // which is why they can be compared exactly below.
    world.clock.now = QDateTime(QDate(2019, 9, 27), QTime(8, 5, 9));
    ::Setup().EventLevelDisplay[engine::kUserDelete] = 1;
    ::Setup().EventLevelSave[engine::kUserDelete] = 1;
    // Routing a value must replace the whole current record. If fields were merged, this 3 would
    // survive and the check for 0 below would fail.
    world.event.ControllerIndex = 3;  // an earlier alarm's
    const EventRecord e =
        engine::SystemEvent(world.engine.Clock(), {.place = "Gate 1",
                                                   .name = "UserDelete",
                                                   .user_id = "00000042",
                                                   .desc = "by PC (00000042:Ann)"});
    router.Route(engine::kUserDelete, e);
    // A reference to the current record, so it shows what Route() put there and not the value that
    // was passed in.
    const EventRecord& now = world.event;
    EXPECT_EQ(now.EventType, "SYS");
    EXPECT_EQ(now.EventDate, "2019-09-27");
    EXPECT_EQ(now.EventTime, "08:05:09");
    EXPECT_EQ(now.EventUserID, "00000042");
    // Text fields that the caller left out hold the word "None" and not an empty string.
    for (const QString* none : {&now.EventUserName, &now.EventUserDept, &now.EventDoorMode,
                                &now.EventDoorState, &now.EventFunKeyName})
        EXPECT_EQ(*none, "None");
    EXPECT_EQ(now.UserIndex, 0);
    EXPECT_EQ(now.ControllerIndex, 0);
    EXPECT_EQ(world.Row(world.system, 1), QStringList({"2019-09-27 08:05:09", "Gate 1",
                                                       "Delete User", "by PC (00000042:Ann)"}));
    EXPECT_TRUE(DayFile().contains("by PC (00000042:Ann)"));
}

TEST_F(Routing, ListHoldsAtMost10000Rows) {
    // Each row goes in at the top, so the row with text "0" ends up at the bottom as the oldest
    // and "9999" is the newest.
    for (int i = 0; i < EventRouter::kMaxRows; ++i)
        world.view.InsertTopRow(EventList::System, {QString::number(i)}, Qt::black, 0);
    ::Setup().EventLevelSave[6] = 0;
    Fill("Operating");
    router.SystemEvent_OperatingLevel();
    // A full list loses its two oldest rows before the new one goes in: 10000 - 2 + 1 = 9999.
    EXPECT_EQ(world.system.topLevelItemCount(), 9999);
    EXPECT_EQ(world.system.topLevelItem(0)->text(3), "desc");
    EXPECT_EQ(world.system.topLevelItem(9998)->text(0), "2");  // rows 0 and 1 dropped
    // With 9999 rows there is room for one more, so this time nothing is dropped and the list is
    // exactly full again.
    router.SystemEvent_OperatingLevel();
    EXPECT_EQ(world.system.topLevelItemCount(), 10000);
}

// The alarm panel opens whatever the display and save switches say, whereas clients are sent an
// event only if it is listed. When both happen, the clients come first.
TEST_F(Routing, PanelsOfTheLevels) {
    struct Case {
        const char* what;
        int level;
        int16_t display, save, clientEnable;
        QStringList trace;
    };
    const Case cases[] = {
        {"alarm with nothing shown or saved", 7, 0, 0, 0, {"ShowAlarmPanel", "AlarmInsert"}},
        {"listed events go to clients", 6, 1, 0, 1, {"SendActiveEvent"}},
        {"unlisted events do not", 6, 0, 0, 1, {}},
        {"alarm to clients and panel",
         7,
         1,
         0,
         1,
         {"SendActiveEvent", "ShowAlarmPanel", "AlarmInsert"}},
    };
    for (const Case& c : cases) {
        world.trace.clear();
        ::Setup().EventLevelDisplay[c.level] = c.display;
        ::Setup().EventLevelSave[c.level] = c.save;
        ::Setup().ClientEnable = c.clientEnable;
        Fill("x");
        router.Route(c.level);
        // The whole trace is compared, so an extra call or a different order fails as well as a
        // missing one.
        EXPECT_EQ(world.trace, c.trace) << c.what;
    }
}

TEST_F(Routing, GrantedCardsRotate) {
    ::Setup().GrantedPopup = 1;
    ::Setup().EventLevelSave[1] = 0;
    router.GrantedPopupNext = 1;
    // Seven grants for six cards: the first six each show a card and fill it, and the seventh
    // returns to card 1, which is already open and is only updated.
    for (int i = 0; i < 7; ++i) {
        Fill("Granted");
        router.AccessEvent_GrantedLevel();
    }
    EXPECT_EQ(world.trace,
              QStringList({"ShowGrantedCard 1", "UpdateGrantedCard 1", "ShowGrantedCard 2",
                           "UpdateGrantedCard 2", "ShowGrantedCard 3", "UpdateGrantedCard 3",
                           "ShowGrantedCard 4", "UpdateGrantedCard 4", "ShowGrantedCard 5",
                           "UpdateGrantedCard 5", "ShowGrantedCard 6", "UpdateGrantedCard 6",
                           "UpdateGrantedCard 1"}));
    // The number wraps from 6 to 1 and then moves on, so after the seventh grant card 2 is next.
    EXPECT_EQ(router.GrantedPopupNext, 2);

    // Out of range or switched off: nothing shown, nothing moved.
    for (auto [next, popup] : {std::pair<int16_t, int16_t>{0, 1}, {7, 1}, {2, 0}}) {
        world.trace.clear();
        // Valid numbers run from 1 to 6, so 0 and 7 test both edges. The third case has a valid 2
        // with the popup off.
        router.GrantedPopupNext = next;
        ::Setup().GrantedPopup = popup;
        router.AccessEvent_GrantedLevel();
        EXPECT_TRUE(world.trace.isEmpty());
        EXPECT_EQ(router.GrantedPopupNext, next);
    }
}

// The day file and the granted file have separate switches, and either can be written without the
// other. Database type 1 turns both files off even with both switches on.
TEST_F(Routing, GrantedHistoryLine) {
    struct Case {
        int16_t save, grantedSave, type;
        bool dayLine, grantedLine;
    };
    const Case cases[] = {
        {1, 0, 0, true, false},
        {0, 1, 0, false, true},
        {1, 1, 0, true, true},
        {1, 1, 1, false, false},  // type 1: the table (closed here), no granted file
    };
    for (const Case& c : cases) {
        QFile::remove(ProgramFolder::Join(world.folder.path(), "History/H2019-09-27.TXT"));
        // The engine supplies the path here, while the check below spells the name out, so a
        // changed file name would be noticed.
        QFile::remove(engine::GrantedFilePath());
        ::Setup().EventLevelSave[1] = c.save;
        ::Setup().EventGrantedHistorySave = c.grantedSave;
        ::Setup().DatabaseType = c.type;
        Fill("Granted");
        router.AccessEvent_GrantedLevel();
        EXPECT_EQ(!DayFile().isEmpty(), c.dayLine);
        EXPECT_EQ(!world.File("History/HGrantedAccess.TXT").isEmpty(), c.grantedLine);
    }
}

// A user enrolled at controller 2 is read back from there first and then sent to the other
// controllers, 1 and 3, but not to 2 itself. The number becomes an id of eight digits with leading
// zeros, so 123 gives "00000123".
TEST_F(Routing, EnrolmentsReadBackAndSent) {
    world.AddController(2, "Gate 2");
    world.AddController(3, "Gate 3");
    struct Case {
        int32_t code, value;
        int16_t autoSave, autoSend;
        QStringList calls;
    };
    const Case cases[] = {
        {1, 123, 1, 1, {"save 2 00000123", "send 1 00000123", "send 3 00000123"}},
        {4, 7, 1, 0, {"save 2 00000007"}},
        {5, 7, 1, 1, {}},
        {6, 7, 1, 1, {}},
        {3, 100000000, 1, 1, {}},  // every user at once: no user to read back
        {2, 7, 0, 1, {}},
    };
    QStringList calls;
    // Both device calls are replaced by recorders writing to one list, so their order relative to
    // each other is checked too.
    world.engine.fnc_AutoSaveEnrollUser = [&](int k, const QString& id) {
        calls << QString("save %1 %2").arg(k).arg(id);
    };
    world.engine.fnc_SendEnrollUser = [&](int k, const QString& id) {
        calls << QString("send %1 %2").arg(k).arg(id);
    };
    for (const Case& c : cases) {
        calls.clear();
        // The list is not cleared between the cases, so the growth is measured from here.
        const int rows = world.system.topLevelItemCount();
        ::Setup().AutoSaveEnUser = c.autoSave;
        ::Setup().AutoTranseferEnUser = c.autoSend;
        world.engine.logAddForSlog({2, c.value, 0, c.code, 2019, 9, 27, 8, 0, 0});
        EXPECT_EQ(calls, c.calls) << c.code;
        EXPECT_EQ(world.system.topLevelItemCount(), rows + 1) << c.code;  // routed first
    }
}

}  // namespace
