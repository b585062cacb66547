// The user editor, headless, through its controls, checked in UserTable and in Member on
// SQLite and PostgreSQL.
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <memory>

#include "config/mod_languagetable.h"
#include "data/login_masters.h"
#include "data/site_tables.h"
#include "data/user_password.h"
#include "editor_fixture.h"
#include "users/f_setuserdatabase.h"
#include "users/f_setusersearch.h"

namespace {

using editortest::Backend;
using editortest::BackendName;
using Mode = F_SetUserDatabase::Mode;

// Read once when the program loads, in the text form that Member stores, so it can be compared
// with both the pickers and the rows.
const QString kToday = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));

// The helpers are public because the case tables hold functions that take a UserEditor reference
// and call them from outside the class.
class UserEditor : public editortest::EditorTest {
  public:
    void SetUp() override {
        EditorTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so it has to be asked for
        // here before going on.
        if (IsSkipped()) return;
        // Two time zones: items 2 and 3 of the zone lists.
        site::TimezoneTable& z = site::Timezones();
        // Rows count from 1. Items 0 and 1 of a zone list stand for the fixed values 0 and 257, so
        // row n of this table appears as item n + 1.
        z.TimezoneCount = 2;
        z.TimeZoneNo[1] = QStringLiteral("3");
        z.TimeZoneName[1] = QStringLiteral("Day");
        z.TimeZoneNo[2] = QStringLiteral("9");
        z.TimeZoneName[2] = QStringLiteral("Night");
    }
    // The editor goes first, while the tables and the database connection it may use still exist.
    // After a skipped SetUp there is no form, and the reset does nothing.
    void TearDown() override {
        form.reset();
        site::Timezones() = {};
        EditorTest::TearDown();
    }

    // Builds a new editor over whatever the tables hold now and then drops the one before it, so a
    // reference from an earlier call is dead afterwards.
    F_SetUserDatabase& Open() {
        form = std::make_unique<F_SetUserDatabase>();
        return *form;
    }
    // Finds a control by object name and type. A name that is not found fails the test with that
    // name printed, and null is returned.
    template <typename T = QWidget>
    T* Control(const QString& name) {
        T* w = form->findChild<T*>(name);
        EXPECT_TRUE(w) << name.toStdString();
        return w;
    }
    // click() has no effect on a disabled button, which the navigation test uses to show that a
    // barred step does not move.
    void Click(const char* name) { Control<QPushButton>(QLatin1String(name))->click(); }
    // Replaces the whole text in one go. Qt emits textChanged for this but not textEdited, unlike
    // real typing.
    void Type(const char* name, const QString& text) {
        Control<QLineEdit>(QLatin1String(name))->setText(text);
    }
    QString Shown(const char* name) { return Control<QLineEdit>(QLatin1String(name))->text(); }
    void Choose(const char* combo, int index) {
        Control<QComboBox>(QLatin1String(combo))->setCurrentIndex(index);
    }
    int Item(const char* combo) { return Control<QComboBox>(QLatin1String(combo))->currentIndex(); }
    // A picker cannot be blank, so its minimum date counts as "no date" and is given back as an
    // empty string.
    QString Date(const char* picker) {
        const QDate d = Control<QDateEdit>(QLatin1String(picker))->date();
        return d == Control<QDateEdit>(QLatin1String(picker))->minimumDate()
                   ? QString()
                   : d.toString(QStringLiteral("yyyy-MM-dd"));
    }
    // A control also reads as disabled when a widget that contains it is disabled.
    bool Enabled(const char* name) { return Control(QLatin1String(name))->isEnabled(); }
    QString Status() { return Control<QLabel>(QStringLiteral("lblStatus"))->text(); }
    // The last box's text, and forgets the boxes.
    QString LastBox() {
        // back() may not be called on an empty list, hence the check. Since each call clears the
        // list, an empty answer means that no box has appeared since the last call.
        const QString text = boxes.shown.empty() ? QString() : boxes.shown.back().text;
        boxes.shown.clear();
        return text;
    }
    // Adds users 1..n named "User 0000000k".
    void AddUsers(int n) {
        // Pads the number to eight digits, so 7 becomes "00000007". Starting from an empty table,
        // the position of a user equals his number, and the navigation and search tests count on
        // that.
        for (int k = 1; k <= n; ++k) AddUser(QStringLiteral("%1").arg(k, 8, 10, QLatin1Char('0')));
    }
    void Screenshot(const QString& name) {
        const QString folder = qEnvironmentVariable("PORTORA_SCREENSHOTS");
        if (folder.isEmpty()) return;
        form->show();
        // The event loop runs for a moment so that the window is laid out and painted before it is
        // grabbed.
        QTest::qWait(100);
        form->grab().save(folder + u'/' + name + QStringLiteral(".png"));
    }

    // Owned by the fixture: Open replaces it and TearDown destroys it before the database is
    // closed.
    std::unique_ptr<F_SetUserDatabase> form;
};

// ---- display and navigation ----

TEST_P(UserEditor, EmptyTableOnlyAdds) {
    Open();
    EXPECT_EQ(form->windowTitle(), "User Database");
    EXPECT_EQ(Status(), "0 / 0");
    // With no record there is nothing to move to, change or delete, and with no entry under way
    // there is nothing to confirm or cancel.
    for (const char* name : {"cmdEdit", "cmdDelete", "cmdOK", "cmdCancel", "cmdUserSearch",
                             "cmdPreEnd", "cmdPre10", "cmdPre1", "cmdNext1", "cmdNext10",
                             "cmdNextEnd", "cmdGetFP_0", "cmdGetFP_1", "TextFirstName"})
        EXPECT_FALSE(Enabled(name)) << name;
    EXPECT_TRUE(Enabled("cmdNew"));
    EXPECT_TRUE(Enabled("cmdExit"));
    Click("cmdNew");
    // Elsewhere the proposal is the number after the last user's, such as 43 after 42. Without any
    // user it is all zeros.
    EXPECT_EQ(Shown("MaskEdUserID"), "00000000");
    EXPECT_EQ(Status(), "NEW USER");
    // The proposal is no user ID: refused until another is typed.
    Click("cmdOK");
    EXPECT_EQ(LastBox(), "UserID is Duplicated or Invalid");
    EXPECT_EQ(form->EditorMode(), Mode::New);
}

TEST_P(UserEditor, NavigationButtonsFollowThePosition) {
    // Fifteen users allow a step of ten from some positions and not from others, in both
    // directions.
    AddUsers(15);
    Open();
    struct Case {
        const char* step;  // the button pressed before the check
        // Null marks a step whose button is disabled, after which the position must be unchanged.
        const char* status;
        bool first, back10, back1, on1, on10, last;
    };
    // A step of ten is offered only if it lands inside the table. From 5 it reaches 15 and is on;
    // from 6 it would reach 16 and is off. Ten back is on at 14 and 15 but off at 5. The cases
    // build on one another, so their order matters.
    const Case cases[] = {
        {nullptr, "1 / 15", false, false, false, true, true, true},
        {"cmdNext1", "2 / 15", true, false, true, true, true, true},
        {"cmdNext1", "3 / 15", true, false, true, true, true, true},
        {"cmdNext1", "4 / 15", true, false, true, true, true, true},
        {"cmdNext1", "5 / 15", true, false, true, true, true, true},
        {"cmdNext1", "6 / 15", true, false, true, true, false, true},
        {"cmdNext10", nullptr, false, false, false, false, false, false},  // disabled: no-op
        {"cmdNextEnd", "15 / 15", true, true, true, false, false, false},
        {"cmdPre10", "5 / 15", true, false, true, true, true, true},
        {"cmdNext10", "15 / 15", true, true, true, false, false, false},
        {"cmdPre1", "14 / 15", true, true, true, true, false, true},
        {"cmdPreEnd", "1 / 15", false, false, false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step ? c.step : "open");
        if (c.step) Click(c.step);
        // The case before left the editor at 6, and the disabled button must leave it there; the
        // flags in this row are fillers and are not compared.
        if (!c.status) {
            EXPECT_EQ(Status(), "6 / 15");
            continue;
        }
        EXPECT_EQ(Status(), c.status);
        EXPECT_EQ(Enabled("cmdPreEnd"), c.first);
        EXPECT_EQ(Enabled("cmdPre10"), c.back10);
        EXPECT_EQ(Enabled("cmdPre1"), c.back1);
        EXPECT_EQ(Enabled("cmdNext1"), c.on1);
        EXPECT_EQ(Enabled("cmdNext10"), c.on10);
        EXPECT_EQ(Enabled("cmdNextEnd"), c.last);
        // Index 0 means that no record is shown and the box is empty. Otherwise the user's number
        // is his position, as AddUsers made them.
        EXPECT_EQ(Shown("MaskEdUserID"),
                  form->CurrentIndex() == 0
                      ? QString()
                      : QStringLiteral("%1").arg(form->CurrentIndex(), 8, 10, QLatin1Char('0')));
    }
    // Position 11: ten back is possible.
    for (int i = 1; i < 11; ++i) Click("cmdNext1");
    // The last case ended on position 1, so ten single steps lead to 11, the first position with
    // ten records before it. Ten on would be 21, past the 15 there are.
    EXPECT_EQ(Status(), "11 / 15");
    EXPECT_TRUE(Enabled("cmdPre10"));
    EXPECT_FALSE(Enabled("cmdNext10"));
}

TEST_P(UserEditor, StoredValuesAsShown) {
    struct Case {
        const char* name;
        std::map<QString, QString> fields;
        const char* combo;
        int item;  // -1: no item
    };
    // UserClass holds two things: a master has 128 added to his minutes. So "200" shows item 1 and
    // 200 - 128 = 72 minutes, while "5" shows item 0 and 5 minutes. Zone "9" is the second zone
    // and therefore item 3, and zone "5" is not in the table, so nothing is selected. A value that
    // a list cannot show must give -1, not the nearest item.
    const Case cases[] = {
        {"master 72 min", {{"UserClass", "200"}}, "ComboUserClass", 1},
        {"master 72 min", {{"UserClass", "200"}}, "ComboReaccessLimittime", 72},
        {"user 5 min", {{"UserClass", "5"}}, "ComboUserClass", 0},
        {"user 5 min", {{"UserClass", "5"}}, "ComboReaccessLimittime", 5},
        {"class no number", {{"UserClass", "x"}}, "ComboUserClass", -1},
        {"mode 3", {{"UserMode", "3"}}, "ComboUserMode", 1},
        {"mode 2", {{"UserMode", "2"}}, "ComboUserMode", 0},
        {"no time", {{"TimeZoneNo1", "257"}}, "ComboTimeZone1", 1},
        {"all time", {{"TimeZoneNo2", "0"}}, "ComboTimeZone2", 0},
        {"second zone", {{"TimeZoneNo1", "9"}}, "ComboTimeZone1", 3},
        {"unknown zone", {{"TimeZoneNo1", "5"}}, "ComboTimeZone1", -1},
        {"card type 8", {{"CardType", "8"}}, "ComboCardType", 8},
        {"card type 12", {{"CardType", "12"}}, "ComboCardType", -1},
        {"lost card", {{"CardAttribute", "2"}}, "ComboCardATT", 2},
        {"attribute 3", {{"CardAttribute", "3"}}, "ComboCardATT", -1},
        {"female", {{"Sex", "1"}}, "ComboSex", 1},
        {"gender empty", {{"Sex", ""}}, "ComboSex", -1},
        {"married", {{"Married", "2"}}, "ComboMarried", 2},
        {"married 7", {{"Married", "7"}}, "ComboMarried", -1},
    };
    // A first user whose every list matches, so that no selection is left from it.
    AddUser(QStringLiteral("00000001"), {{"UserClass", "129"},
                                         {"TimeZoneNo1", "3"},
                                         {"CardType", "1"},
                                         {"CardAttribute", "1"},
                                         {"Sex", "2"},
                                         {"Married", "1"},
                                         {"UserMode", "1"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes the second user of the previous round out of the table in memory, so that AddUser
        // puts the next one in row 2 again.
        members::Users().UserTableCount = 1;
        AddUser(QStringLiteral("00000002"), c.fields);
        Open();
        // The editor opens on user 1 and then moves, so a selection left standing from him would
        // show up where -1 is expected.
        Click("cmdNext1");
        EXPECT_EQ(Item(c.combo), c.item);
        // Lowering the count touches memory only; the stored row has to go too, or the next round
        // would add an ID that Member already holds.
        Exec(QStringLiteral("DELETE FROM Member WHERE UserID = '00000002'"));
    }
}

TEST_P(UserEditor, UnmatchedValuesAreKeptOnSave) {
    AddUser(QStringLiteral("00000001"),
            {{"UserClass", "129"}, {"TimeZoneNo1", "3"}, {"CardType", "1"}, {"Sex", "2"}});
    // Nearly all of these values match no list item, or no date that a picker can show. Saving
    // must not replace them with whatever the controls display instead.
    AddUser(QStringLiteral("00000002"), {{"TimeZoneNo1", "5"},
                                         {"TimeZoneNo2", "300"},
                                         {"CardType", "12"},
                                         {"CardAttribute", "x"},
                                         {"Sex", ""},
                                         {"Married", "9"},
                                         {"UserClass", "-1"},
                                         {"EngagedDay", "someday"},
                                         {"RetiredDay", "2031/2/3"},
                                         {"CardID", "55"}});
    Open();
    Click("cmdNext1");
    // "someday" cannot be read as a date and shows as none, while "2031/2/3" can be read although
    // it is not in the stored form.
    EXPECT_EQ(Date("DTPickerEngaged"), QString());
    EXPECT_EQ(Date("DTPickerRetired"), "2031-02-03");
    Click("cmdEdit");
    // The one field changed; the rest of the row shows what a save does to fields nobody touched.
    Type("TextDepartment", "Stores");
    Click("cmdOK");
    ASSERT_EQ(LastBox(), QString());
    auto row = Row(QStringLiteral("00000002"));
    EXPECT_EQ(row["Department"], "Stores");
    EXPECT_EQ(row["TimeZoneNo1"], "5");
    EXPECT_EQ(row["TimeZoneNo2"], "300");
    EXPECT_EQ(row["CardType"], "12");
    EXPECT_EQ(row["CardAttribute"], "x");
    EXPECT_EQ(row["Sex"], "");
    EXPECT_EQ(row["Married"], "9");
    EXPECT_EQ(row["UserClass"], "-1");
    EXPECT_EQ(row["EngagedDay"], "someday");
    // A date that could be read is written back in the standard form, unlike "someday" above. The
    // card number is likewise brought to ten digits, from "55" to "0000000055".
    EXPECT_EQ(row["RetiredDay"], "2031-02-03");
    EXPECT_EQ(row["CardID"], "0000000055");
}

TEST_P(UserEditor, NewUserDefaults) {
    ::Setup().CARDTYPE = 3;
    ::Setup().CARDFACILITY = 12;
    // Users 7 and 42 leave a gap, and the proposal is still the number after 42, not the first
    // free one.
    AddUser(QStringLiteral("00000007"));
    AddUser(QStringLiteral("00000042"));
    Open();
    Click("cmdNew");
    EXPECT_EQ(Status(), "NEW USER");
    EXPECT_EQ(Shown("MaskEdUserID"), "00000043");
    // The login and password are proposed without the leading zeros of the user ID.
    EXPECT_EQ(Shown("TextLoginID"), "43");
    EXPECT_EQ(Shown("TextLoginPassword"), "43");
    // The proposed password is readable through text() here, but the box itself shows masking
    // characters.
    EXPECT_EQ(Control<QLineEdit>(QStringLiteral("TextLoginPassword"))->echoMode(),
              QLineEdit::Password);
    EXPECT_FALSE(Control<QComboBox>(QStringLiteral("ComboUserClass"))->isEditable());
    EXPECT_EQ(Shown("TextFirstName"), "Name");
    EXPECT_EQ(Shown("TextSecondName"), "None");
    EXPECT_EQ(Shown("TextCardID"), "");
    EXPECT_EQ(Shown("TextFacility"), "12");
    EXPECT_EQ(Item("ComboCardType"), 3);
    EXPECT_EQ(Item("ComboTimeZone1"), 0);
    EXPECT_EQ(Item("ComboUserClass"), 0);
    EXPECT_EQ(Date("DTPickerEngaged"), kToday);
    EXPECT_EQ(Date("DTPickerPromoted"), kToday);
    EXPECT_EQ(Date("DTPickerRetired"), "2030-01-01");
    for (const char* name : {"cmdOK", "cmdCancel", "cmdGetFP_0", "cmdGetFP_1", "cmdPhotoSearch",
                             "TextFirstName", "cmdDupleUserID"})
        EXPECT_TRUE(Enabled(name)) << name;
    // While a new user is being entered the editor cannot move, search, delete or start another
    // entry; OK and Cancel are the ways on.
    for (const char* name : {"cmdNew", "cmdEdit", "cmdDelete", "cmdUserSearch", "cmdNext1"})
        EXPECT_FALSE(Enabled(name)) << name;
    Click("cmdOK");
    ASSERT_EQ(LastBox(), QString());
    // After the save the editor stands on the record just added, the third of three.
    EXPECT_EQ(Status(), "3 / 3");
    auto row = Row(QStringLiteral("00000043"));
    EXPECT_EQ(row["ID"], "43");
    // The proposed password works for a login; it is not stored as typed.
    EXPECT_NE(row["Password"], "43");
    EXPECT_TRUE(UserPassword::Matches(row["Password"], QStringLiteral("43")));
    // The card box was left empty, so the card number is taken from the user ID: 43 padded to ten
    // digits. The facility code is padded to five, from 12 to "00012".
    EXPECT_EQ(row["CardID"], "0000000043");
    EXPECT_EQ(row["FacilityCode"], "00012");
    EXPECT_EQ(row["CardType"], "3");
    EXPECT_EQ(row["EngagedDay"], kToday);
    EXPECT_EQ(row["RetiredDay"], "2030-01-01");
    EXPECT_EQ(row["TempId"], "0");
    EXPECT_EQ(row["CardID2"], "1");
    // Shown again as a stored record: the password box is empty.
    EXPECT_EQ(Shown("TextLoginPassword"), "");
}

// The proposed login and password are the user number: the number stored, not the one first
// proposed. What the operator typed there stays.
TEST_P(UserEditor, TheProposedLoginFollowsTheUserIdTyped) {
    AddUser(QStringLiteral("00000012"));
    Open();
    Click("cmdNew");
    // The number after 12, without its leading zeros.
    EXPECT_EQ(Shown("TextLoginID"), "13");
    Type("MaskEdUserID", "15");
    EXPECT_EQ(Shown("TextLoginID"), "15");
    EXPECT_EQ(Shown("TextLoginPassword"), "15");
    Type("MaskEdUserID", "");  // no number: nothing to follow
    EXPECT_EQ(Shown("TextLoginID"), "15");
    // Typed with its zeros, yet the login stored below is "16": the proposal follows the number,
    // not the text.
    Type("MaskEdUserID", "00000016");
    Click("cmdOK");
    ASSERT_EQ(LastBox(), QString());
    auto row = Row(QStringLiteral("00000016"));
    EXPECT_EQ(row["ID"], "16");
    EXPECT_TRUE(UserPassword::Matches(row["Password"], QStringLiteral("16")));

    Click("cmdNew");
    // The login and the password stop following one by one. A typed login stays at "ann" while the
    // password still moves to "20"; once the password is typed too, the change to 21 leaves both
    // alone.
    Type("TextLoginID", "ann");
    Type("MaskEdUserID", "20");
    EXPECT_EQ(Shown("TextLoginID"), "ann");
    EXPECT_EQ(Shown("TextLoginPassword"), "20");
    Type("TextLoginPassword", "own");
    Type("MaskEdUserID", "21");
    EXPECT_EQ(Shown("TextLoginPassword"), "own");
    Click("cmdOK");
    row = Row(QStringLiteral("00000021"));
    EXPECT_EQ(row["ID"], "ann");
    EXPECT_TRUE(UserPassword::Matches(row["Password"], QStringLiteral("own")));

    // An edited user's login is his own.
    Click("cmdEdit");
    Type("MaskEdUserID", "22");
    EXPECT_EQ(Shown("TextLoginID"), "ann");
}

TEST_P(UserEditor, SavedValues) {
    struct Case {
        const char* name;
        // Runs when the editor is already in New with user ID 42 typed, and changes just what the
        // case is about. The values proposed for a new user pass the checks on OK.
        std::function<void(UserEditor&)> enter;
        std::map<QString, QString> want;
    };
    // The reverse of the reading test. Master with 5 minutes is stored as 128 + 5 = 133. Zone
    // items 0 and 1 are stored as 0 and 257, and item 2 as the number of the first zone, 3. Card
    // types, attributes, gender and marital status are stored as their item positions. Blanks
    // around a card number are dropped before it is padded, so " 777 " becomes "0000000777".
    const Case cases[] = {
        {"user id and card padded",
         [](UserEditor& t) {
             t.Type("MaskEdUserID", "42");
             t.Type("TextFacility", "12");
             t.Type("TextCardID", "");
         },
         {{"UserID", "00000042"}, {"FacilityCode", "00012"}, {"CardID", "0000000042"}}},
        {"master 5 min",
         [](UserEditor& t) {
             t.Choose("ComboUserClass", 1);
             t.Choose("ComboReaccessLimittime", 5);
         },
         {{"UserClass", "133"}}},
        {"user none",
         [](UserEditor& t) {
             t.Choose("ComboUserClass", 0);
             t.Choose("ComboReaccessLimittime", 0);
         },
         {{"UserClass", "0"}}},
        {"zones",
         [](UserEditor& t) {
             t.Choose("ComboTimeZone1", 0);
             t.Choose("ComboTimeZone2", 1);
         },
         {{"TimeZoneNo1", "0"}, {"TimeZoneNo2", "257"}}},
        {"first zone entry",
         [](UserEditor& t) { t.Choose("ComboTimeZone1", 2); },
         {{"TimeZoneNo1", "3"}}},
        {"lists by position",
         [](UserEditor& t) {
             t.Choose("ComboCardType", 10);
             t.Choose("ComboCardATT", 1);
             t.Choose("ComboUserMode", 1);
             t.Choose("ComboSex", 2);
             t.Choose("ComboMarried", 1);
         },
         {{"CardType", "10"},
          {"CardAttribute", "1"},
          {"UserMode", "1"},
          {"Sex", "2"},
          {"Married", "1"}}},
        {"dates",
         [](UserEditor& t) {
             t.Control<QDateEdit>(QStringLiteral("DTPickerEngaged"))->setDate(QDate(2024, 3, 1));
         },
         {{"EngagedDay", "2024-03-01"}}},
        {"names and card",
         [](UserEditor& t) {
             t.Type("TextFirstName", "Ann");
             t.Type("TextSecondName", "None");
             t.Type("TextLastName", "Lee");
             t.Type("TextCardID", " 777 ");
         },
         {{"FirstName", "Ann"}, {"LastName", "Lee"}, {"CardID", "0000000777"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both the stored rows and the table in memory are emptied, so user 42 is free again in
        // each round and lands in row 1.
        Exec(QStringLiteral("DELETE FROM Member"));
        members::Users().UserTableCount = 0;
        Open();
        Click("cmdNew");
        Type("MaskEdUserID", "42");
        c.enter(*this);
        Click("cmdOK");
        ASSERT_EQ(LastBox(), QString());
        EXPECT_EQ(form->EditorMode(), Mode::Browse);
        // The row is looked up by the padded ID, so this finds nothing if "42" was stored as
        // typed.
        auto row = Row(QStringLiteral("00000042"));
        for (const auto& [column, value] : c.want)
            EXPECT_EQ(row[column], value) << column.toStdString();
        if (c.want.count("FirstName")) {
            // The display name is put together from the parts, and the second name "None" counts
            // as no name.
            EXPECT_EQ(members::Users().DisplayName[1], "Ann Lee");
        }
    }
}

TEST_P(UserEditor, EditKeepsAnEmptyPasswordAndFindsTheRowByTheOldId) {
    // The hash is stored ready-made, so the test can tell whether an edit left it exactly as it
    // was or hashed something anew.
    const QString hash = UserPassword::Hash(QStringLiteral("secret"));
    AddUser(QStringLiteral("00000042"), {{"Password", hash}, {"CardID", "0000000042"}});
    Open();
    Click("cmdEdit");
    EXPECT_EQ(Shown("TextLoginPassword"), "");
    // The update has to look for the row by the old ID, 42, since no row has 43 yet. The checks
    // below show that the row was renamed: the old ID is gone and there is still one row.
    Type("MaskEdUserID", "43");
    Click("cmdOK");
    ASSERT_EQ(LastBox(), QString());
    EXPECT_TRUE(Row(QStringLiteral("00000042")).empty());
    // An empty password box means "unchanged" and not "no password". The card also stays 42: it is
    // taken from the user ID only when its box is empty.
    auto row = Row(QStringLiteral("00000043"));
    EXPECT_EQ(row["Password"], hash);
    EXPECT_EQ(row["CardID"], "0000000042");
    EXPECT_EQ(MemberRows(), 1);

    Click("cmdEdit");
    Type("TextLoginPassword", "changed");
    Click("cmdOK");
    EXPECT_TRUE(UserPassword::Matches(Row(QStringLiteral("00000043"))["Password"],
                                      QStringLiteral("changed")));
}

TEST_P(UserEditor, RefusedOkKeepsEverything) {
    // This user supplies the ID, card and company that the duplicate cases collide with.
    AddUser(QStringLiteral("00000042"), {{"CardID", "0000000500"}, {"CompanyID", "C1"}});
    struct Case {
        const char* name;
        std::function<void(UserEditor&)> enter;
        const char* message;
    };
    // Duplicates are found after padding: "42" meets "00000042" and "500" meets "0000000500". With
    // an empty card box the user ID 500 becomes the card number, so an ID that is free itself is
    // refused for its card. For the name, "None", nothing and a single blank all count as empty.
    const Case cases[] = {
        {"zero", [](UserEditor& t) { t.Type("MaskEdUserID", "0"); },
         "UserID is Duplicated or Invalid"},
        {"eight zeros", [](UserEditor& t) { t.Type("MaskEdUserID", "00000000"); },
         "UserID is Duplicated or Invalid"},
        {"letters", [](UserEditor& t) { t.Type("MaskEdUserID", "12ab"); },
         "UserID is Duplicated or Invalid"},
        {"empty", [](UserEditor& t) { t.Type("MaskEdUserID", ""); },
         "UserID is Duplicated or Invalid"},
        {"padded duplicate", [](UserEditor& t) { t.Type("MaskEdUserID", "42"); },
         "UserID is Duplicated or Invalid"},
        {"card duplicate", [](UserEditor& t) { t.Type("TextCardID", "500"); },
         "CardID is Duplicated or Invalid"},
        {"card from the user id",
         [](UserEditor& t) {
             t.Type("MaskEdUserID", "500");
             t.Type("TextCardID", "");
         },
         "CardID is Duplicated or Invalid"},
        {"company empty", [](UserEditor& t) { t.Type("TextCompanyID", ""); },
         "CompanyID is Duplicated or Invalid"},
        {"company duplicate", [](UserEditor& t) { t.Type("TextCompanyID", "C1"); },
         "CompanyID is Duplicated or Invalid"},
        {"no name",
         [](UserEditor& t) {
             t.Type("TextFirstName", "None");
             t.Type("TextSecondName", "");
             t.Type("TextLastName", " ");
         },
         "Name is Blank"},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Click("cmdNew");
        c.enter(*this);
        // Taken before OK so that the check afterwards can show that a refusal leaves the text as
        // typed, without padding it.
        const QString typed = Shown("MaskEdUserID");
        Click("cmdOK");
        EXPECT_EQ(LastBox(), QString::fromLatin1(c.message));
        EXPECT_EQ(form->EditorMode(), Mode::New);
        EXPECT_EQ(Shown("MaskEdUserID"), typed);
        EXPECT_EQ(members::Users().UserTableCount, 1);
        Click("cmdCancel");
        // Cancel leads back to the record that was shown before New, so each case starts from the
        // same state.
        EXPECT_EQ(Status(), "1 / 1");
        EXPECT_EQ(Shown("MaskEdUserID"), "00000042");
    }
    EXPECT_EQ(MemberRows(), 1);
}

TEST_P(UserEditor, CheckButtons) {
    AddUser(QStringLiteral("00000042"), {{"CardID", "0000000500"}, {"CompanyID", "C1"}});
    Open();
    Click("cmdEdit");
    // The user's own values pass.
    Click("cmdDupleUserID");
    // The title is read first because LastBox clears the recorded boxes.
    EXPECT_EQ(boxes.shown.back().title, "CONFIRM");
    EXPECT_EQ(LastBox(), "You can use this UserID");
    Click("cmdDupleCompanyID");
    EXPECT_EQ(LastBox(), "You can use this CompanyID");
    Click("cmdCancel");
    Click("cmdNew");
    // The same ID passed a moment ago while its owner was being edited. For a new user there is no
    // own record to leave out, so it is a duplicate.
    Type("MaskEdUserID", "42");
    Click("cmdDupleUserID");
    EXPECT_EQ(boxes.shown.back().title, "ERROR");
    EXPECT_EQ(LastBox(), "UserID is Duplicated or Invalid");
    // An empty card box is checked as the number taken from the user ID, here 43, which no card
    // has.
    Type("TextCardID", "");
    Type("MaskEdUserID", "43");
    Click("cmdDupleCardID");
    EXPECT_EQ(LastBox(), "You can use this CardID");
    Type("TextCardID", "0000000500");
    Click("cmdDupleCardID");
    EXPECT_EQ(LastBox(), "CardID is Duplicated or Invalid");
}

// A refusal names the field that does not fit, the range its card type takes, and the value as
// typed.
TEST_P(UserEditor, CardsTheirTypeCannotCarryAreRefusedWhereTyped) {
    struct Case {
        int type;
        const char* userID;
        const char* card;
        const char* facility;
        const char* refusal;  // empty: usable
    };
    // Each limit is tried at its edge. Types 0 and 4 take cards up to 65535, and type 0 facilities
    // up to 255. In the first refused case 100001 - 65536 = 34465 remains and the overflow of 1
    // would turn facility 1 into 2, so a different card would be carried. Type 5 takes 1048575 and
    // 4095, which are 20 and 12 bits all set. Type 8 reads hexadecimal digits and accepts an empty
    // facility; G is no such digit.
    const Case cases[] = {
        {0, "43", "65535", "255", ""},
        // 26 bits would carry 0000034465 / 00002
        {0, "43", "100001", "1",
         R"(Card ID "100001" is not a number from 0 to 65535 (card type Standard 26 Bit))"},
        {0, "43", "70000", "1",
         R"(Card ID "70000" is not a number from 0 to 65535 (card type Standard 26 Bit))"},
        {0, "43", "1", "256",
         R"(Facility Code "256" is not a number from 0 to 255 (card type Standard 26 Bit))"},
        {0, "43", "1", "300",
         R"(Facility Code "300" is not a number from 0 to 255 (card type Standard 26 Bit))"},
        {0, "43", "1", "abc",
         R"(Facility Code "abc" is not a number from 0 to 255 (card type Standard 26 Bit))"},
        {0, "43", "12AB", "1",
         R"(Card ID "12AB" is not a number from 0 to 65535 (card type Standard 26 Bit))"},
        // the card taken from the user ID
        {0, "100001", "", "1",
         R"(Card ID "100001" is not a number from 0 to 65535 (card type Standard 26 Bit))"},
        {4, "43", "65536", "1",
         R"(Card ID "65536" is not a number from 0 to 65535 (card type Standard 36bit))"},
        {5, "43", "1048575", "4095", ""},
        {8, "43", "12AB", "", ""},
        {8, "43", "12AG", "",
         R"(Card ID "12AG" is not 1 to 16 hexadecimal digits (card type FELiCA(CSN) 64bit Hex))"},
    };
    Open();
    // One entry serves all cases, as the check button stores nothing and leaves the editor in New.
    Click("cmdNew");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "type " << c.type << " card " << c.card << " / " << c.facility);
        Choose("ComboCardType", c.type);
        Type("MaskEdUserID", QLatin1String(c.userID));
        Type("TextCardID", QLatin1String(c.card));
        Type("TextFacility", QLatin1String(c.facility));
        Click("cmdDupleCardID");
        // The first character of an empty refusal is the terminating zero, which reads as false
        // and so means that the card is usable.
        EXPECT_EQ(boxes.shown.back().title, *c.refusal ? "ERROR" : "CONFIRM");
        EXPECT_EQ(LastBox(), *c.refusal ? QString::fromLatin1(c.refusal)
                                        : QStringLiteral("You can use this CardID"));
    }
    // OK stores nothing of a refused card, and says the same.
    Choose("ComboCardType", 0);
    Type("MaskEdUserID", "43");
    Type("TextFirstName", "Ann");
    Type("TextCardID", "100001");
    Type("TextFacility", "1");
    Click("cmdOK");
    EXPECT_EQ(LastBox(),
              R"(Card ID "100001" is not a number from 0 to 65535 (card type Standard 26 Bit))");
    EXPECT_EQ(form->EditorMode(), Mode::New);
    EXPECT_EQ(MemberRows(), 0);
    // The entry goes on after the refusal: correcting the card alone is enough for OK to store it,
    // padded to "0000065535".
    Type("TextCardID", "65535");
    Click("cmdOK");
    EXPECT_EQ(form->EditorMode(), Mode::Browse);
    ASSERT_EQ(MemberRows(), 1);
    EXPECT_EQ(members::Users().CardID[1], "0000065535");
    // A card another user holds is still the duplicate.
    Click("cmdNew");
    Type("TextCardID", "65535");
    Click("cmdOK");
    EXPECT_EQ(LastBox(), "CardID is Duplicated or Invalid");
}

TEST_P(UserEditor, RefusedWriteKeepsTheWindow) {
    // The index makes the database itself refuse a repeated card, so the write can fail after the
    // editor's own checks have passed.
    RefuseDuplicateCards();
    AddUser(QStringLiteral("00000001"), {{"CardID", "0000000001"}});
    // Inserted past the table in memory. The editor knows nothing of card 777, finds no duplicate
    // and goes on to the write, where the index stops it.
    Exec(QStringLiteral("INSERT INTO Member (UserID, CardID) VALUES ('00000099', '0000000777')"));
    Open();
    Click("cmdNew");
    Type("MaskEdUserID", "5");
    Type("TextFirstName", "Kept");
    Type("TextCardID", "777");
    Click("cmdOK");
    // Just the start of the message is compared, so the test does not depend on the text that
    // follows it.
    EXPECT_TRUE(LastBox().startsWith(QLatin1String("[ERROR] Write UserTable")));
    EXPECT_EQ(form->EditorMode(), Mode::New);
    EXPECT_EQ(Status(), "NEW USER");
    EXPECT_EQ(Shown("TextFirstName"), "Kept");
    EXPECT_EQ(Shown("TextCardID"), "777");
    // The user must not remain in memory after the failed write. Member still has its two rows:
    // user 1 and the one inserted directly.
    EXPECT_EQ(members::Users().UserTableCount, 1);
    EXPECT_EQ(MemberRows(), 2);
    Click("cmdCancel");
    EXPECT_EQ(Status(), "1 / 1");

    // The same refusal for an existing user. Here the record in memory must still hold its old
    // values, or the editor would show something that Member does not.
    Click("cmdEdit");
    Type("TextFirstName", "Changed");
    Type("TextCardID", "777");
    Click("cmdOK");
    EXPECT_FALSE(LastBox().isEmpty());
    EXPECT_EQ(form->EditorMode(), Mode::Edit);
    EXPECT_EQ(members::Users().FirstName[1], "User");
    EXPECT_EQ(members::Users().CardID[1], "0000000001");
    EXPECT_EQ(Row(QStringLiteral("00000001"))["FirstName"], "User");
}

TEST_P(UserEditor, NewRefusedWhenTheTableIsFull) {
    AddUser(QStringLiteral("00000001"));
    // Room for all rows is made before the count is raised, so that each row the count covers
    // exists. Apart from user 1 they are blank and have no row in Member.
    members::Users().Reserve(members::kMaxUsers);
    members::Users().UserTableCount = members::kMaxUsers;
    Open();
    Click("cmdNew");
    // The refusal comes at New itself, before anything is typed, and the editor stays in browsing.
    EXPECT_EQ(LastBox(), "[ERROR] The user table is full (32767 users)");
    EXPECT_EQ(form->EditorMode(), Mode::Browse);
    EXPECT_EQ(Status(), "1 / 32767");
}

TEST_P(UserEditor, Delete) {
    AddUsers(3);
    Open();
    Click("cmdNext1");
    boxes.answer = MsgAnswer::No;
    Click("cmdDelete");
    // A fatal check, because the lines after it read element 0.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Delete ?");
    EXPECT_EQ(boxes.shown[0].title, "CONFIRM");
    EXPECT_EQ(boxes.shown[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(Status(), "2 / 3");
    EXPECT_EQ(MemberRows(), 3);

    boxes.answer = MsgAnswer::Yes;
    Click("cmdDelete");
    // User 3 moves up into position 2, and the editor stays at that position instead of going back
    // to the first.
    EXPECT_EQ(Status(), "2 / 2");
    EXPECT_EQ(Shown("MaskEdUserID"), "00000003");
    EXPECT_TRUE(Row(QStringLiteral("00000002")).empty());
    Click("cmdDelete");  // the last one: the new last is shown
    EXPECT_EQ(Status(), "1 / 1");
    Click("cmdDelete");
    // The table may be emptied completely here because none of these users is a master who can log
    // in; the rule for the last master is tested separately.
    EXPECT_EQ(Status(), "0 / 0");
    EXPECT_EQ(MemberRows(), 0);
    EXPECT_EQ(Shown("MaskEdUserID"), "");
    EXPECT_TRUE(Enabled("cmdNew"));
    EXPECT_FALSE(Enabled("cmdEdit"));
    EXPECT_FALSE(Enabled("cmdDelete"));
}

// Without a master the login lets everybody in as Master: neither a delete nor an edit may take
// away the last master who can log in. One of two may go.
TEST_P(UserEditor, TheLastMasterWhoCanLogInStays) {
    const QString hash = UserPassword::Hash(QStringLiteral("pw"));
    // Class 133 is a master with 5 minutes, and with a login and a password he can log in. User 2
    // is no master, so user 1 is the only one who counts.
    AddUser(QStringLiteral("00000001"), {{"UserClass", "133"}, {"ID", "boss"}, {"Password", hash}});
    AddUser(QStringLiteral("00000002"));
    Open();
    boxes.answer = MsgAnswer::Yes;
    Click("cmdDelete");
    // The question comes first and is answered Yes, and the refusal follows as the second box.
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].title, "ERROR");
    EXPECT_TRUE(boxes.shown[1].text.contains("last master")) << boxes.shown[1].text.toStdString();
    boxes.shown.clear();
    EXPECT_EQ(MemberRows(), 2);
    EXPECT_EQ(Status(), "1 / 2");

    // Four ways to stop being a master who can log in: losing the class, or having a login that is
    // empty, "None" or just blanks.
    const std::function<void()> changes[] = {
        [this] { Choose("ComboUserClass", 0); },
        [this] { Type("TextLoginID", ""); },
        [this] { Type("TextLoginID", "None"); },
        [this] { Type("TextLoginID", "   "); },
    };
    for (size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE(i);
        Click("cmdEdit");
        changes[i]();
        Click("cmdOK");
        EXPECT_TRUE(LastBox().contains("last master"));
        EXPECT_EQ(form->EditorMode(), Mode::Edit);
        // Checked in Member and in memory, since a refused change must reach neither.
        EXPECT_EQ(Row(QStringLiteral("00000001"))["UserClass"], "133");
        EXPECT_EQ(Row(QStringLiteral("00000001"))["ID"], "boss");
        EXPECT_EQ(members::Users().UserClass[1], "133");
        // Drops the refused input, so that the next change is tried alone on the stored record.
        Click("cmdCancel");
    }
    // A new password keeps him a master who can log in.
    Click("cmdEdit");
    Type("TextLoginPassword", "new");
    Click("cmdOK");
    EXPECT_EQ(LastBox(), QString());
    EXPECT_TRUE(UserPassword::Matches(Row(QStringLiteral("00000001"))["Password"], "new"));

    // User 2 becomes a second master: then either may lose the class or go.
    Click("cmdNext1");
    Click("cmdEdit");
    // The class alone would not make him count; he also needs a login and a password, which are
    // set in the same edit.
    Choose("ComboUserClass", 1);
    Type("TextLoginID", "two");
    Type("TextLoginPassword", "pw2");
    Click("cmdOK");
    ASSERT_EQ(LastBox(), QString());
    Click("cmdPreEnd");
    Click("cmdEdit");
    Choose("ComboUserClass", 0);
    Click("cmdOK");
    EXPECT_EQ(LastBox(), QString());
    // Losing the class takes away 128 and keeps the minutes: 133 - 128 = 5.
    EXPECT_EQ(Row(QStringLiteral("00000001"))["UserClass"], "5");
    Click("cmdDelete");
    // The last box is the question itself, so no refusal followed it.
    EXPECT_EQ(LastBox(), "Delete ?");
    EXPECT_EQ(MemberRows(), 1);
    // User 2 is now the last one.
    Click("cmdDelete");
    // The delete moved user 2 into the position shown, so this second click is aimed at him. The
    // answer is still Yes from above.
    EXPECT_TRUE(LastBox().contains("last master"));
    EXPECT_EQ(MemberRows(), 1);
}

// Another program copy on the same database deleted master 1 after this editor loaded both: this
// copy's writer finds master 2 the last one who can log in. The edit keeps his login and the
// delete is refused; each says so, and the table is read again as Member holds it.
TEST_P(UserEditor, ACopyRefusedByTheStoredRowsSaysSoAndReloads) {
    const QString hash = UserPassword::Hash(QStringLiteral("pw"));
    AddUser(QStringLiteral("00000001"), {{"UserClass", "133"}, {"ID", "boss"}, {"Password", hash}});
    // Class 128 is a master with no minutes.
    AddUser(QStringLiteral("00000002"), {{"UserClass", "128"}, {"ID", "two"}, {"Password", hash}});
    Open();
    Exec(QStringLiteral("DELETE FROM Member WHERE UserID = '00000001'"));  // the other copy
    // In memory there are still two masters, so the editor's own check lets the change through and
    // the refusal can come only from the stored rows.
    Click("cmdNext1");
    Click("cmdEdit");
    Choose("ComboUserClass", 0);
    Type("TextFirstName", "Renamed");
    Click("cmdOK");
    EXPECT_EQ(LastBox(), members::LastMasterChangeText());
    EXPECT_EQ(members::Users().UserTableCount, 1) << "read again";
    EXPECT_EQ(Row(QStringLiteral("00000002"))["UserClass"], "128");
    // The edit is split: the new name is saved, while the class stays at 128.
    EXPECT_EQ(Row(QStringLiteral("00000002"))["FirstName"], "Renamed");
    EXPECT_EQ(form->EditorMode(), Mode::Browse);
    // After the reload user 2 has moved from position 2 to 1, and the editor still shows him.
    EXPECT_EQ(Shown("MaskEdUserID"), "00000002");

    AddUser(QStringLiteral("00000003"));
    AddUser(QStringLiteral("00000004"), {{"UserClass", "128"}, {"ID", "four"}, {"Password", hash}});
    // The same situation again: memory counts users 2 and 4 as masters, while Member holds just
    // user 2.
    Exec(QStringLiteral("DELETE FROM Member WHERE UserID = '00000004'"));  // the other copy
    boxes.answer = MsgAnswer::Yes;
    // The editor still shows user 2. The question is answered Yes, and the refusal from the stored
    // rows is the last box.
    Click("cmdDelete");
    EXPECT_EQ(LastBox(), members::LastMasterDeleteText());
    // Users 2 and 3 remain, and the table read again agrees with that, so user 4 is gone from
    // memory too.
    EXPECT_EQ(MemberRows(), 2);
    EXPECT_EQ(members::Users().UserTableCount, 2) << "read again";
}

// OK with a password hashes it off the window's thread: the window's events run meanwhile, its
// controls held, and Esc waits for the save.
TEST_P(UserEditor, TheWindowAnswersWhileAPasswordIsHashed) {
    Open();
    form->show();
    Click("cmdNew");
    Type("MaskEdUserID", "00000009");
    Type("TextFirstName", "Kim");
    Type("TextLoginPassword", "secret");
    int ticks_while_hashing = 0;
    bool done = false;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        // A disabled window is the sign that the save is running; ticks before and after it do not
        // count.
        if (form->isEnabled()) return;
        ++ticks_while_hashing;
        // reject() is what Esc calls on a dialog. It is tried at each tick during the save and
        // must not close the window, which is checked at the end.
        form->reject();
    });
    tick.start();
    // Started from the event loop, so that the click runs inside the wait below. The flag is set
    // once click() returns, which is after the save.
    QTimer::singleShot(0, form.get(), [&] {
        Click("cmdOK");
        done = true;
    });
    // The minute is an upper limit for slow machines; the wait ends as soon as the flag is set.
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 60000));
    // The timer can fire during the save only if events are handled meanwhile, so a count of 0
    // would mean that the window was blocked.
    EXPECT_GT(ticks_while_hashing, 0);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(UserPassword::Matches(Row(QStringLiteral("00000009"))["Password"], "secret"));
    EXPECT_EQ(form->EditorMode(), Mode::Browse);
}

TEST_P(UserEditor, LabelDoubleClickSetsTheDates) {
    AddUser(QStringLiteral("00000001"), {{"EngagedDay", "2001-02-03"}});
    AddUser(QStringLiteral("00000002"));
    Open();
    EXPECT_EQ(Date("DTPickerEngaged"), "2001-02-03");
    // Sent straight to the label, so the window does not have to be on screen.
    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Control(QStringLiteral("Label1_4")), &twice);
    EXPECT_EQ(Date("DTPickerEngaged"), kToday);
    EXPECT_EQ(Date("DTPickerPromoted"), kToday);
    // Not the date proposed for a new user, which is 2030-01-01.
    EXPECT_EQ(Date("DTPickerRetired"), "2030-12-30");
    // Going away and back reads the record again. The stored date returns, so the double-click
    // changed the pickers and saved nothing.
    Click("cmdNext1");
    Click("cmdPre1");
    EXPECT_EQ(Date("DTPickerEngaged"), "2001-02-03");
}

TEST_P(UserEditor, SearchMovesTheEditor) {
    AddUsers(40);
    Open();
    // Replaces the step that opens the search window. The real search form is built and driven
    // here without being run as a modal dialog, and its callback moves the editor when OK is
    // clicked.
    form->OpenUserSearch = [this] {
        F_SetUserSearch search([this](int16_t i) { form->MoveBySearch(i); }, form.get());
        search.ComboSearch->setCurrentIndex(2);
        search.TextSearch->setText(QStringLiteral("17"));
        search.DisplayAll();
        // The first row found is selected before OK; it has to be user 17, whose position among
        // the 40 is also 17.
        search.ListView1->setCurrentItem(search.ListView1->topLevelItem(0));
        search.cmdOK->click();
    };
    Click("cmdUserSearch");
    EXPECT_EQ(Status(), "17 / 40");
    EXPECT_EQ(Shown("MaskEdUserID"), "00000017");
}

TEST_P(UserEditor, PhotoPicker) {
    MakeFolder(QStringLiteral("UserPictures"));
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(Path(QStringLiteral("UserPictures/ann.bmp"))));
    // The file exists but holds text, so opening it as a picture fails. That is a different case
    // from the missing file of user 2.
    WriteFile(QStringLiteral("UserPictures/broken.jpg"), "no picture");
    AddUser(QStringLiteral("00000001"), {{"Photo", Path(QStringLiteral("UserPictures/ann.bmp"))}});
    AddUser(QStringLiteral("00000002"), {{"Photo", Path(QStringLiteral("missing.jpg"))}});
    Open();
    // A child of a hidden window is never visible, so the window must be shown for the checks on
    // the picture to mean anything.
    form->show();
    EXPECT_TRUE(Control(QStringLiteral("ImagePhoto"))->isVisible());
    Click("cmdNext1");
    // A missing file hides the picture, while the stored path stays in its box and is not lost on
    // a later save.
    EXPECT_FALSE(Control(QStringLiteral("ImagePhoto"))->isVisible());
    EXPECT_EQ(Shown("TextPhoto"), Path(QStringLiteral("missing.jpg")));

    QString asked;
    QString answer;
    // Stands in for the file dialog. It captures by reference, so the answer can be changed
    // between clicks and the folder it was asked to open can be checked.
    form->PhotoDialog = [&](QWidget*, const QString& folder, const QString&) {
        asked = folder;
        return answer;
    };
    Click("cmdEdit");
    answer = Path(QStringLiteral("UserPictures/broken.jpg"));
    Click("cmdPhotoSearch");
    EXPECT_EQ(asked, Path(QStringLiteral("UserPictures")));
    EXPECT_EQ(boxes.shown.back().title, "ERROR");
    EXPECT_EQ(LastBox(), "[ERROR] File open error");
    // The path is taken over only when the picture can be loaded; after the error the old one is
    // still there.
    EXPECT_EQ(Shown("TextPhoto"), Path(QStringLiteral("missing.jpg")));
    answer.clear();  // cancelled
    Click("cmdPhotoSearch");
    EXPECT_EQ(Shown("TextPhoto"), Path(QStringLiteral("missing.jpg")));
    answer = Path(QStringLiteral("UserPictures/ann.bmp"));
    Click("cmdPhotoSearch");
    EXPECT_EQ(Shown("TextPhoto"), answer);
    EXPECT_TRUE(Control(QStringLiteral("ImagePhoto"))->isVisible());
    Click("cmdOK");
    EXPECT_EQ(Row(QStringLiteral("00000002"))["Photo"], answer);
}

// Not a check: with PORTORA_SCREENSHOTS naming a folder, the editor browsing, and with the
// member auto-send labels of INTER position 8.
TEST_P(UserEditor, Screenshots) {
    // One backend is enough, as a second run would write the same file names again.
    if (qEnvironmentVariable("PORTORA_SCREENSHOTS").isEmpty() || GetParam() != Backend::Sqlite)
        GTEST_SKIP() << "PORTORA_SCREENSHOTS not set";
    AddUsers(2);
    AddUser(QStringLiteral("00000042"), {{"FirstName", "Ann"},
                                         {"MiddleName", "None"},
                                         {"LastName", "Lee"},
                                         {"UserClass", "133"},
                                         {"TimeZoneNo1", "3"},
                                         {"Department", "Stores"},
                                         {"CardID", "0000004242"},
                                         {"FacilityCode", "00012"},
                                         {"Sex", "1"},
                                         {"License1", "G1"},
                                         {"EngagedDay", "2019-04-01"}});
    Open();
    Click("cmdNextEnd");
    Screenshot(QStringLiteral("user_editor_browse"));
    ::Setup().INTER = QStringLiteral("00000001");
    // The editor is built anew after INTER is set, so that the setting is in place when its labels
    // are made.
    Open();
    Click("cmdNextEnd");
    Screenshot(QStringLiteral("user_editor_inter8"));
    Click("cmdNew");
    Screenshot(QStringLiteral("user_editor_new"));
}

// Each test above runs once per backend and carries the backend's name. Without a PostgreSQL
// server the fixture skips that half.
INSTANTIATE_TEST_SUITE_P(Backends, UserEditor,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

}  // namespace
