// The access and system record decoders: the exact texts of the current event per record.
#include <gtest/gtest.h>

#include "engine/access_decoder.h"
#include "engine/system_decoder.h"
#include "testing/engine_world.h"

namespace {

using managertest::EngineWorld;

using engine::AccessRecord;
using engine::SystemRecord;

// Gives each test two controllers and two users to decode against. The order of the AddUser calls
// matters, because tests expect Ann Lee at user index 1 and Bo Kim at 2.
class Decoders : public ::testing::Test {
  protected:
    void SetUp() override {
        world.AddController(1, "Gate 1");
        world.AddController(2, "Gate 2");
        // The stored ID has leading zeros, which is what separates the two lookups: an access
        // record for user 123 finds Ann Lee, while a system record searches for "123" and does
        // not.
        world.AddUser("00000123", "Ann Lee", "Sales", "0000012345,00001");
        // An ID of eight digits without leading zeros reads the same plain or padded, so system
        // records can find this user too.
        world.AddUser("12345678", "Bo Kim", "Lab");
    }
    // Built anew for each test, as gtest makes a new fixture object every time; a user added in
    // one test is not in this member in the next.
    EngineWorld world;
};

// Runs codes 1 to 51 through the decoder and compares the whole event text. Codes 40 and 46 are
// among them, so the test needs a world that starts with PowerOnEvent other than 1.
TEST_F(Decoders, SystemCodes) {
    struct Case {
        int32_t code, value;
        const char* desc;
        const char* name;
        // Written as plain numbers, 3 for an enrolment up to 7 for an alarm, so a renumbered level
        // constant fails here.
        int level;
        // Eight digits for codes 1 to 7 unless all users are meant; from code 9 on it is the plain
        // value, so value 5 gives "00000005" for code 2 and "5" for code 11.
        const char* userId;
    };
    // Codes with a list of texts also get a value just outside it: 3 for the two relays and 15 for
    // the fifteen door modes give empty brackets, and 8 for the seven alarms gives "UNKNOWN". A
    // new row must not use value 12345678, which would find Bo Kim and break the user name check
    // below.
    const Case cases[] = {
        {1, 123, "ENROLL_USER_CARD (00000123)", "UserEnroll", 3, "00000123"},
        {2, 5, "ENROLL_MGR_CARD (00000005)", "UserEnroll", 3, "00000005"},
        {3, 100000000, "ENROLL_USER_FP (All)", "UserEnroll", 3, "None"},
        {4, 7, "ENROLL_MGR_FP (00000007)", "UserEnroll", 3, "00000007"},
        {5, 7, "ENROLL_TEMP (00000007)", "UserEnroll", 3, "00000007"},
        {6, 7, "ENROLL_FP_EDIT (00000007)", "UserEnroll", 3, "00000007"},
        {7, 9, "ENROLL_DELETE_ONE (00000009)", "UserDelete", 4, "00000009"},
        {8, 0, "ENROLL_DELETE_ALL (All User)", "UserDelete", 4, "All User"},
        {9, 1, "SET_DOOR_RELAY (Relay 1)", "SettingChange", 5, "1"},
        {9, 2, "SET_DOOR_RELAY (Relay 2)", "SettingChange", 5, "2"},
        {9, 3, "SET_DOOR_RELAY ()", "SettingChange", 5, "3"},
        {10, 0, "SET_DOOR_MODE ([ANY MODE])", "SettingChange", 5, "0"},
        {10, 5, "SET_DOOR_MODE ([ID&FP] or [CD&FP])", "SettingChange", 5, "5"},
        {10, 14, "SET_DOOR_MODE ([ID&CD&FP])", "SettingChange", 5, "14"},
        {10, 15, "SET_DOOR_MODE ()", "SettingChange", 5, "15"},
        {11, 5, "SET_DOOR_TIME (5 sec.)", "SettingChange", 5, "5"},
        {12, 30, "SET_DOOR_ALARM (30 sec.)", "SettingChange", 5, "30"},
        {13, 26, "SET_CD_BIT_NUMBER (Wiegandout bit number)", "SettingChange", 5, "26"},
        {14, 3, "SET_REACCESS ()", "SettingChange", 5, "3"},
        {15, 15, "SET_CD2_FUN (F2-5)", "SettingChange", 5, "15"},
        {16, 39, "SET_ALARM_RELAY_FUN (F4-9)", "SettingChange", 5, "39"},
        {17, 40, "SET_ALARM_BUZZ_FUN (NONE)", "SettingChange", 5, "40"},
        {17, 0, "SET_ALARM_BUZZ_FUN (F1-0)", "SettingChange", 5, "0"},
        {18, 0, "SET_ANTIPASS (No)", "SettingChange", 5, "0"},
        {18, 2, "SET_ANTIPASS (Yes)", "SettingChange", 5, "2"},
        {19, 0, "SET_FIRE (Intrusion)", "SettingChange", 5, "0"},
        {19, 1, "SET_FIRE (Fire)", "SettingChange", 5, "1"},
        {20, 0, "SET_IDSECRET (Off)", "SettingChange", 5, "0"},
        {20, 1, "SET_IDSECRET (On)", "SettingChange", 5, "1"},
        {21, 10, "SET_DOOR_LIMIT (10 Min.)", "SettingChange", 5, "10"},
        {22, 0, "SET_LANGUAGE (English)", "SettingChange", 5, "0"},
        {22, 1, "SET_LANGUAGE (Korean)", "SettingChange", 5, "1"},
        {22, 2, "SET_LANGUAGE (Chinese)", "SettingChange", 5, "2"},
        {22, 3, "SET_LANGUAGE ()", "SettingChange", 5, "3"},
        {23, 0, "SET_VOICE_OUT (Off)", "SettingChange", 5, "0"},
        {23, 1, "SET_VOICE_OUT (On)", "SettingChange", 5, "1"},
        {24, 17, "COMM_MACHINE_ID (17)", "SettingChange", 5, "17"},
        {25, 0, "COMM_BAUDRATE (9600 bps)", "SettingChange", 5, "0"},
        {25, 4, "COMM_BAUDRATE (115200 bps)", "SettingChange", 5, "4"},
        {25, 5, "COMM_BAUDRATE ()", "SettingChange", 5, "5"},
        {26, 1, "COMM_PASSWORD ()", "SettingChange", 5, "1"},
        {27, 1, "COMM_PORTNUM ()", "SettingChange", 5, "1"},
        {28, 0, "COMM_ISDHCP (Use DHCP)", "SettingChange", 5, "0"},
        {28, 1, "COMM_ISDHCP (Not Use DHCP)", "SettingChange", 5, "1"},
        {29, 1, "COMM_IP ()", "SettingChange", 5, "1"},
        {30, 1, "COMM_SUBNET_MASK ()", "SettingChange", 5, "1"},
        {31, 1, "COMM_DEF_GATEWAY ()", "SettingChange", 5, "1"},
        {32, 1, "OCX_DAYLIGHT", "SettingChange", 5, "1"},
        {33, 1, "OCX_HOLIDAY", "SettingChange", 5, "1"},
        {34, 1, "OCX_TZONE", "SettingChange", 5, "1"},
        {35, 1, "OCX_TMODE", "SettingChange", 5, "1"},
        {36, 1, "OCX_BELL_TIME", "SettingChange", 5, "1"},
        {37, 1, "OCX_AUTODOOR", "SettingChange", 5, "1"},
        {38, 1, "OCX_AUTOKEY", "SettingChange", 5, "1"},
        {39, 1, "OCX_NOACTKEY", "SettingChange", 5, "1"},
        {40, 1, "10:20:30 (Time Setting)", "SettingChange", 5, "1"},
        {40, 2, "10:20:30 (DAYLIGHT)", "SettingChange", 5, "2"},
        {40, 9, "10:20:30 (UNKNOWN)", "SettingChange", 5, "9"},
        {41, 1, "BRI_ADJUST", "SettingChange", 5, "1"},
        {42, 1, "DOOR_MODE", "SettingChange", 5, "1"},
        {43, 1, "DOOR_OPEN (EXIT)", "Operating", 6, "1"},
        {43, 2, "DOOR_OPEN (AUTODOOR)", "Operating", 6, "2"},
        {43, 3, "DOOR_OPEN (HOPEN)", "Operating", 6, "3"},
        {43, 4, "DOOR_OPEN (FIRE)", "Operating", 6, "4"},
        {43, 0, "DOOR_OPEN (UNKNOWN)", "Operating", 6, "0"},
        {44, 1, "DOOR_CLOSE (HCLOSE)", "Operating", 6, "1"},
        {44, 2, "DOOR_CLOSE (INVASION)", "Operating", 6, "2"},
        {44, 3, "DOOR_CLOSE (UNKNOWN)", "Operating", 6, "3"},
        {45, 1, "ALARM (FIRE)", "Alarm", 7, "1"},
        {45, 2, "ALARM (INVASION)", "Alarm", 7, "2"},
        {45, 3, "ALARM (FORCED_OPEN)", "Alarm", 7, "3"},
        {45, 4, "ALARM (OPEN_OVER)", "Alarm", 7, "4"},
        {45, 5, "ALARM (FKEY)", "Alarm", 7, "5"},
        {45, 6, "ALARM (BELL)", "Alarm", 7, "6"},
        {45, 7, "ALARM (COVER_OPEN)", "Alarm", 7, "7"},
        {45, 8, "ALARM (UNKNOWN)", "Alarm", 7, "8"},
        {46, 0, "POWER_ON", "Operating", 6, "0"},
        {47, 12, "MENU_ACCESS (ID:12)", "Operating", 6, "12"},
        {47, -1, "MENU_ACCESS (ID:(built-in))", "Operating", 6, "-1"},
        {48, 3, "MENU_FAIL (ID:3)", "Operating", 6, "3"},
        {49, 0, "MENU_EXIT", "Operating", 6, "0"},
        {50, 0, "MEMORY_ALLDEL", "Operating", 6, "0"},
        {51, 0, "EVENT_ALLDEL", "Operating", 6, "0"},
    };
    for (const Case& c : cases) {
        // A new event for each row, so a field the decoder fails to write cannot pass with the
        // text of the row before.
        EventRecord e;
        e.EventDoorMode = "[FP]";  // left by an earlier access event
        e.EventDoorState = "Open";
        e.EventFunKeyName = "F1-1";
        // The fields are controller, value, one that stays 0 here, code, then date and time. The
        // clock is set apart from the record's 07:03:00, so the code 40 rows show that their
        // description takes the computer's time and not the record's.
        const auto d = engine::DecodeSystemRecord({2, c.value, 0, c.code, 2019, 9, 5, 7, 3, 0}, e,
                                                  QTime(10, 20, 30));
        SCOPED_TRACE(c.desc);
        EXPECT_EQ(e.EventDesc, c.desc);
        EXPECT_EQ(e.EventName, c.name);
        EXPECT_EQ(d.level, c.level);
        // A redraw is asked for whatever the level, unlike the filtered codes of the next test.
        EXPECT_TRUE(d.mapRedraw);
        EXPECT_EQ(e.EventUserID, c.userId);
        EXPECT_EQ(e.EventPlace, "Gate 2");
        EXPECT_EQ(e.EventDate, "2019-09-05");
        EXPECT_EQ(e.EventTime, "07:03:00");
        EXPECT_EQ(e.EventDoorMode, "None");
        EXPECT_EQ(e.EventDoorState, "None");
        EXPECT_EQ(e.EventFunKeyName, "None");
        // Holds for the row with value 123 as well, although Ann Lee is "00000123": the search
        // uses the number without padding.
        EXPECT_EQ(e.EventUserName, "None");
    }
}

// Covers the records that yield level 0, and how much of the event each of them may touch.
TEST_F(Decoders, SystemCodesWithoutEvent) {
    struct Case {
        const char* what;
        int32_t code;
        int16_t powerOnFilter;
        const char* inter;
        bool mapRedraw;
        int controllerIndex;
    };
    // The first five rows return before any write: 0 and -4 lie below the first code, 53 is one
    // past the ping code, and 46 and 40 are held back by the power-on setting. The ping row goes
    // further: it asks for the redraw and sets the controller index to 2, and just its description
    // stays.
    const Case cases[] = {
        {"code 0", 0, 0, "0", false, 0},
        {"code 53", 53, 0, "0", false, 0},
        {"negative code", -4, 0, "0", false, 0},
        {"POWER_ON filtered", 46, 1, "0", false, 0},
        {"time setting filtered", 40, 1, "0", false, 0},
        {"ping error without INTER 2", 52, 0, "0", true, 2},
    };
    // Both settings are global, so each row sets them anew rather than inherit those of the row
    // before.
    for (const Case& c : cases) {
        ::Setup().PowerOnEvent = c.powerOnFilter;
        ::Setup().INTER = c.inter;
        EventRecord e;
        // Starts at 0 so that the ping row's change to 2 can be told from an index left alone.
        e.ControllerIndex = 0;
        // A marker text: finding it again shows that the decoder wrote no description.
        e.EventDesc = "kept";
        // An empty time will do, since code 40 is filtered here before the clock is read.
        const auto d = engine::DecodeSystemRecord({2, 1, 0, c.code, 2019, 9, 5, 7, 3, 0}, e, {});
        EXPECT_EQ(d.level, 0) << c.what;
        EXPECT_EQ(d.mapRedraw, c.mapRedraw) << c.what;
        EXPECT_EQ(e.ControllerIndex, c.controllerIndex) << c.what;
        EXPECT_EQ(e.EventDesc, "kept") << c.what;
    }
    // Code 47 is not filtered with the power-on events.
    ::Setup().PowerOnEvent = 1;
    // With the filter on, 47 still gives level 6, so the filter picks out single codes and not the
    // whole range from 46 up.
    EventRecord e;
    EXPECT_EQ(engine::DecodeSystemRecord({1, 12, 0, 47, 2019, 1, 1, 0, 0, 0}, e, {}).level, 6);
}

// One event is used throughout, as the program does with its current event, so the later checks
// also show that values of the record before are replaced.
TEST_F(Decoders, SystemAlarmsAndUsers) {
    EventRecord e;
    e.ControllerIndex = 0;
    engine::DecodeSystemRecord({2, 1, 0, 45, 2019, 9, 5, 7, 3, 0}, e, {});
    // An alarm carries its controller's index, where settings and door operations leave it alone.
    EXPECT_EQ(e.ControllerIndex, 2);
    ::Setup().INTER = "01";
    // The second character of INTER is the one that turns a ping outage into an alarm; compare the
    // ping row of the test above, which has "0" and gets level 0.
    const auto d = engine::DecodeSystemRecord({1, 0, 0, 52, 2019, 9, 5, 7, 3, 0}, e, {});
    EXPECT_EQ(d.level, 7);
    EXPECT_EQ(e.EventDesc, "Ping Error");
    EXPECT_EQ(e.EventName, "Alarm");
    // The index moves from 2 to 1, so it comes from this record and not from the alarm before it.
    EXPECT_EQ(e.ControllerIndex, 1);
    // The search compares the plain number: "12345678" is found, "5" is not "00000005".
    engine::DecodeSystemRecord({1, 12345678, 0, 47, 2019, 9, 5, 7, 3, 0}, e, {});
    EXPECT_EQ(e.EventUserName, "Bo Kim");
    EXPECT_EQ(e.EventUserDept, "Lab");
    // Users count from 1 in the order they were added; 0 is kept for "not found".
    EXPECT_EQ(e.UserIndex, 2);
    // Added so that the next check can fail: a search by the padded form would find this user for
    // value 5.
    world.AddUser("00000005", "Cy", "Ops");
    engine::DecodeSystemRecord({1, 5, 0, 11, 2019, 9, 5, 7, 3, 0}, e, {});
    EXPECT_EQ(e.EventUserName, "None");
    // The event still held index 2 from Bo Kim, so 0 shows that an unsuccessful search clears it.
    EXPECT_EQ(e.UserIndex, 0);
    // 401 is one past the last controller. The code must be a valid one such as 11, because an
    // unknown code returns before the controller is checked.
    EXPECT_THROW(engine::DecodeSystemRecord({401, 5, 0, 11, 2019, 9, 5, 7, 3, 0}, e, {}),
                 std::out_of_range);
}

// Checks the texts of access records row by row, together with the controller status that decoding
// updates.
TEST_F(Decoders, AccessRecords) {
    struct Case {
        const char* what;
        // In order: controller, user, result, method with its flags, door mode, function key, door
        // sensor, date and time, score.
        AccessRecord r;
        // The value for Setup().INTER; the rows with "0000001" turn on its seventh character,
        // which puts the user's card ID in the function key column.
        const char* inter;
        const char* desc;
        const char* name;
        const char* userId;
        const char* userName;
        const char* funKey;
        const char* doorMode;
        const char* doorState;
        int level;
    };
    // The method field adds flags to a number from 0 to 7: 4 + 16 + 128 is fingerprint (4) with
    // [LT] and [AR]. Scores 57 and 100 appear after a fingerprint method; 0, 1 and 101 do not, nor
    // does 57 after a card. Result 1 is granted, while 0 and 2 are both denied. Keys 40 and 255
    // both read "None".
    const Case cases[] = {
        {"granted card, known user",
         {1, 123, 1, 2, 8, 40, 0, 2019, 9, 5, 7, 3, 0, 0},
         "0",
         "by CD",
         "Granted",
         "00000123",
         "Ann Lee",
         "None",
         "[Card]",
         "Close",
         1},
        {"denied value 2",
         {1, 123, 2, 1, 0, 255, 1, 2019, 9, 5, 7, 3, 0, 0},
         "0",
         "by ID",
         "Denied",
         "00000123",
         "Ann Lee",
         "None",
         "[Any]",
         "Open",
         2},
        {"FP with flags, score 0",
         {1, 9, 0, 4 + 16 + 128, 1, 39, 0, 2019, 9, 5, 7, 3, 0, 0},
         "0",
         "by FP [LT] [AR]",
         "Denied",
         "00000009",
         "None",
         "F4-9",
         "[FP]",
         "Close",
         2},
        {"score 57",
         {1, 9, 1, 4 + 16 + 128, 1, 0, 0, 2019, 9, 5, 7, 3, 0, 57},
         "0",
         "by FP(Score = 57 ) [LT] [AR]",
         "Granted",
         "00000009",
         "None",
         "F1-0",
         "[FP]",
         "Close",
         1},
        {"score 100",
         {1, 9, 1, 7, 1, 40, 0, 2019, 9, 5, 7, 3, 0, 100},
         "0",
         "by ID&CD&FP(Score = 100 )",
         "Granted",
         "00000009",
         "None",
         "None",
         "[FP]",
         "Close",
         1},
        {"score 101",
         {1, 9, 1, 5, 1, 40, 0, 2019, 9, 5, 7, 3, 0, 101},
         "0",
         "by ID&FP",
         "Granted",
         "00000009",
         "None",
         "None",
         "[FP]",
         "Close",
         1},
        {"score 1",
         {1, 9, 1, 6, 1, 40, 0, 2019, 9, 5, 7, 3, 0, 1},
         "0",
         "by CD&FP",
         "Granted",
         "00000009",
         "None",
         "None",
         "[FP]",
         "Close",
         1},
        {"card with score",
         {1, 9, 1, 2, 1, 40, 0, 2019, 9, 5, 7, 3, 0, 57},
         "0",
         "by CD",
         "Granted",
         "00000009",
         "None",
         "None",
         "[FP]",
         "Close",
         1},
        {"AP and TZ flags, method 0",
         {1, 9, 1, 32 + 64, 3, 40, 0, 2019, 9, 5, 7, 3, 0, 0},
         "0",
         "by CD2 [AP] [TZ]",
         "Granted",
         "00000009",
         "None",
         "None",
         "[ID&FP] or [CD]",
         "Close",
         1},
        {"unknown user -1",
         {1, -1, 0, 3, 15, 40, -1, 2019, 9, 5, 7, 3, 0, 0},
         "0",
         "by ID&CD",
         "Denied",
         "-00000001",
         "None",
         "None",
         "",
         "-----",
         2},
        {"site: card ID as key",
         {1, 123, 1, 2, 8, 3, 0, 2019, 9, 5, 7, 3, 0, 0},
         "0000001",
         "by CD",
         "Granted",
         "00000123",
         "Ann Lee",
         "0000012345,00001",
         "[Card]",
         "Close",
         1},
        {"site: user -1",
         {1, -1, 1, 2, 8, 3, 0, 2019, 9, 5, 7, 3, 0, 0},
         "0000001",
         "by CD",
         "Granted",
         "-00000001",
         "None",
         "None",
         "[Card]",
         "Close",
         1},
        {"site: unknown user",
         {1, 77, 1, 2, 8, 3, 0, 2019, 9, 5, 7, 3, 0, 0},
         "0000001",
         "by CD",
         "Granted",
         "00000077",
         "None",
         "",
         "[Card]",
         "Close",
         1},
        {"9999 without INTER 5",
         {2, 12345678, 1, 1, 0, 40, 0, 2019, 9, 5, 7, 3, 0, 9999},
         "0",
         "by ID",
         "Granted",
         "12345678",
         "Bo Kim",
         "None",
         "[Any]",
         "Close",
         1},
    };
    for (const Case& c : cases) {
        ::Setup().INTER = c.inter;
        EventRecord e;
        e.UserIndex = 5;
        // The site argument is left out here; the kiosk case in the next test passes one.
        const int level = engine::DecodeAccessRecord(c.r, e);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(level, c.level);
        EXPECT_EQ(e.EventDesc, c.desc);
        EXPECT_EQ(e.EventName, c.name);
        // User -1 gives "-00000001": the minus sign stands before eight digits and does not count
        // as one of them.
        EXPECT_EQ(e.EventUserID, c.userId);
        EXPECT_EQ(e.EventUserName, c.userName);
        EXPECT_EQ(e.EventFunKeyName, c.funKey);
        EXPECT_EQ(e.EventDoorMode, c.doorMode);
        EXPECT_EQ(e.EventDoorState, c.doorState);
        EXPECT_EQ(e.EventDate, "2019-09-05");
        EXPECT_EQ(e.EventTime, "07:03:00");
        // Decoding also writes to the controller's status, and it keeps the raw numbers: door mode
        // 15 and sensor -1 are stored as they came, though their texts are "" and "-----".
        EXPECT_EQ(site::Status()[c.r.controller].DoorModeValue, c.r.doorMode);
        EXPECT_EQ(site::Status()[c.r.controller].DoorSensorValue, c.r.sensor);
    }
}

// Reuses one event for a known user, an unknown one and a kiosk request, in that order, so each
// step must overwrite the last.
TEST_F(Decoders, AccessUserIndexAndPlaces) {
    EventRecord e;
    engine::DecodeAccessRecord({2, 123, 1, 2, 8, 40, 0, 2019, 9, 5, 7, 3, 0, 0}, e);
    // Found although the record holds plain 123: access records search by the eight-digit form.
    EXPECT_EQ(e.UserIndex, 1);
    EXPECT_EQ(e.EventUserDept, "Sales");
    EXPECT_EQ(e.EventPlace, "Gate 2");
    engine::DecodeAccessRecord({2, 55, 1, 2, 8, 40, 0, 2019, 9, 5, 7, 3, 0, 0}, e);
    // Index and department return to their "no user" values instead of keeping Ann Lee's.
    EXPECT_EQ(e.UserIndex, 0);
    EXPECT_EQ(e.EventUserDept, "None");

    // The door-open request form, with INTER position 5.
    ::Setup().INTER = "00001";
    // The name expected below comes from the site object, so it must be set before the call that
    // passes world.site.
    world.site.kiosk_name = "Visitor";
    // Score 9999 marks this form, and INTER must allow it: the "9999 without INTER 5" row above
    // has the same score and decodes as a plain access by ID.
    engine::DecodeAccessRecord({2, 44, 1, 1, 0, 255, 1, 2019, 9, 5, 7, 3, 0, 9999}, e, world.site);
    EXPECT_EQ(e.EventUserName, "Visitor");
    EXPECT_EQ(e.EventUserDept, "kiosk");
    // The record comes from controller 2, yet the place is that of controller 1; a kiosk request
    // does not show the controller that sent it.
    EXPECT_EQ(e.EventPlace, "Gate 1");
    EXPECT_EQ(e.EventDesc, "kiosk");
    // The name was asked for with the padded ID, "00000044" for user 44.
    EXPECT_TRUE(world.trace.contains("MobileCardName 00000044"));
}

// An impossible date is logged but still decoded, while an index outside its table throws.
TEST_F(Decoders, DatesTimesAndBadRecords) {
    struct Case {
        int32_t y, mo, d, h, mi, s;
        const char* date;
        const char* time;
        bool logged;
    };
    // The bad rows fail for different reasons: month 13, 30 February and hour 24 have the right
    // form but name no real moment, and second 123 makes the time nine characters long. The texts
    // keep the numbers as read.
    const Case cases[] = {
        {2019, 9, 5, 7, 3, 0, "2019-09-05", "07:03:00", false},
        {2019, 12, 31, 23, 59, 59, "2019-12-31", "23:59:59", false},
        {2019, 13, 5, 7, 3, 0, "2019-13-05", "07:03:00", true},
        {2019, 2, 30, 7, 3, 0, "2019-02-30", "07:03:00", true},
        {2019, 9, 5, 24, 3, 0, "2019-09-05", "24:03:00", true},
        {2019, 9, 5, 7, 3, 123, "2019-09-05", "07:03:123", true},
    };
    for (const Case& c : cases) {
        // The log is compared with its own state before the row, since the bad rows add to it as
        // the loop goes on.
        const QString before = world.ErrorLog();
        EventRecord e;
        engine::DecodeAccessRecord({1, 1, 1, 1, 0, 40, 0, c.y, c.mo, c.d, c.h, c.mi, c.s, 0}, e);
        EXPECT_EQ(e.EventDate, c.date);
        EXPECT_EQ(e.EventTime, c.time);
        EXPECT_EQ(world.ErrorLog() != before, c.logged) << c.date << ' ' << c.time;
    }
    EventRecord e;
    // Both ends of the controller range are tried, one past the last and one below 0.
    EXPECT_THROW(engine::DecodeAccessRecord({401, 1, 1, 1, 0, 40, 0, 2019, 1, 1, 0, 0, 0, 0}, e),
                 std::out_of_range);
    EXPECT_THROW(engine::DecodeAccessRecord({-1, 1, 1, 1, 0, 40, 0, 2019, 1, 1, 0, 0, 0, 0}, e),
                 std::out_of_range);
    // The sixth field is the function key. -2 is the first value below the names; the next call
    // shows that -1 is still accepted.
    EXPECT_THROW(engine::DecodeAccessRecord({1, 1, 1, 1, 0, -2, 0, 2019, 1, 1, 0, 0, 0, 0}, e),
                 std::out_of_range);
    engine::DecodeAccessRecord({1, 1, 1, 1, 0, -1, 0, 2019, 1, 1, 0, 0, 0, 0}, e);
    EXPECT_EQ(e.EventFunKeyName, "");  // entry 0 of the key names
}

// Tests where one group of ten ends and the next begins: 9 is still "F1-9" and 10 starts "F2-0".
// 39 is the last key before 40, which follows no such pattern and reads "NONE".
TEST_F(Decoders, FunctionKeyTexts) {
    const std::pair<int32_t, const char*> cases[] = {{0, "F1-0"},  {9, "F1-9"},  {10, "F2-0"},
                                                     {15, "F2-5"}, {39, "F4-9"}, {40, "NONE"}};
    for (const auto& [v, text] : cases) EXPECT_EQ(engine::FunctionKeyText(v), text) << v;
}

}  // namespace
