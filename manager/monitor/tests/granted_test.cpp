// The granted-access cards, headless, driven by the event engine's Granted level and polling
// tick as the program runs them.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QTimer>

#include "data/polling.h"
#include "engine/polling_loop.h"
#include "monitor/f_granted.h"
#include "testing/engine_world.h"

namespace {

// Stands between engine and cards: the engine's panel calls go straight to a real GrantedCards,
// which works on the same event record that the engine is given.
class CardPanels : public EventPanels {
  public:
    explicit CardPanels(const EventRecord& event) : cards(event) {}
    // `open` is passed on by reference, so what the cards write there reaches the caller's own
    // flag, which the tests read as GrantedPopupOpen[k].
    void ShowGrantedCard(int k, int16_t& open) override { cards.ShowGrantedCard(k, open); }
    void UpdateGrantedCard(int k) override { cards.UpdateGrantedCard(k); }
    GrantedCards cards;
};

class Granted : public ::testing::Test {
  protected:
    void SetUp() override {
        ::Setup().GrantedPopup = 1;
        ::Setup().GrantedPopupTime = 10;
        world.AddController(1, "Gate-A");
        // The rotation starts at card 1; at 0 it counts as not started and no card opens.
        router().GrantedPopupNext = 1;
    }
    // Closes the cards a test left open while the engine and the event record still exist.
    void TearDown() override {
        for (int k = 1; k <= F_Granted::kCards; ++k)
            if (F_Granted* card = Card(k)) card->close();
    }
    engine::EventRouter& router() { return engine.Router(); }
    F_Granted* Card(int k) { return panels.cards.Card(k); }
    // A granted event of user u (0: not in the table) at the time.
    void Grant(int u, const QString& time = QStringLiteral("10:00:00")) {
        // Writes into the shared record first and only then calls the engine, which takes no
        // arguments and works from that record. Clearing it keeps fields of an earlier grant from
        // showing. IDs are padded to eight digits, so user 3 is 00000003.
        EventRecord& e = world.event;
        e = EventRecord{};
        e.EventDate = QStringLiteral("2024-03-06");
        e.EventTime = time;
        e.EventPlace = QStringLiteral("Gate-A");
        e.EventName = QStringLiteral("Granted");
        e.UserIndex = u;
        e.EventUserID = u > 0 ? QStringLiteral("%1").arg(u, 8, 10, QLatin1Char('0')) : "None";
        e.EventUserName = u > 0 ? QStringLiteral("User %1").arg(u) : "None";
        e.EventUserDept = u > 0 ? QStringLiteral("Dept %1").arg(u) : "None";
        router().AccessEvent_GrantedLevel();
    }
    void AddUser(const QString& sex, const QString& photo = {}) {
        // The new row's number must be taken before the user is added, while the count is still
        // that of the old rows. Rows count from 1, and each text carries the row number, so a
        // label shows which user it came from.
        const int i = members::Users().UserTableCount + 1;
        world.AddUser(QStringLiteral("%1").arg(i, 8, 10, QLatin1Char('0')),
                      QStringLiteral("User %1").arg(i), QStringLiteral("Dept %1").arg(i));
        members::UserTable& t = members::Users();
        t.Position[i] = QStringLiteral("Pos %1").arg(i);
        t.CompanyID[i] = QStringLiteral("C%1").arg(i);
        t.Sex[i] = sex;
        t.ResidentRegNo[i] = QStringLiteral("R%1").arg(i);
        t.TelOffice[i] = QStringLiteral("T%1").arg(i);
        t.Photo[i] = photo.isEmpty() ? QStringLiteral("None") : photo;
    }
    QString PhotoFile(const char* name, bool picture) {
        const QString path = world.folder.path() + u'/' + QLatin1String(name);
        if (picture) {
            QImage image(40, 50, QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
            EXPECT_TRUE(image.save(path, "PNG"));
        } else {
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            // The length is given because the data has zero bytes in it: 4 leading bytes and 14 of
            // text make 18. Without it the write would stop after the first byte.
            f.write("\x01\x00\x09\x00 not a picture", 18);  // a metafile's start
        }
        return path;
    }

    // The order matters: panels and engine hold references into the world, and the engine one to
    // the panels, so each is built after what it refers to and destroyed before it.
    managertest::EngineWorld world;
    CardPanels panels{world.event};
    EventEngine engine{world.event, world.view, panels, world.clock};
};

TEST_F(Granted, SevenGrantsOpenSixCardsAndRefillTheFirst) {
    for (int i = 1; i <= 6; ++i) AddUser("1");
    // The first six grants go to users 1 to 6 on cards 1 to 6. The seventh, for user 3, finds the
    // rotation back at 1 and replaces user 1 there, leaving the next place at 2.
    for (int g = 1; g <= 7; ++g) Grant(g <= 6 ? g : 3);
    for (int k = 1; k <= 6; ++k) {
        SCOPED_TRACE(k);
        ASSERT_NE(Card(k), nullptr);
        EXPECT_EQ(router().GrantedPopupOpen[k], 1);
        EXPECT_EQ(Card(k)->objectName(), QStringLiteral("F_Granted%1").arg(k));
        EXPECT_EQ(Card(k)->windowTitle(), "Granted");
    }
    EXPECT_EQ(Card(1)->LabelUserName->text(), "User 3");
    EXPECT_EQ(Card(2)->LabelUserName->text(), "User 2");
    EXPECT_EQ(router().GrantedPopupNext, 2);
    // The table's places, twips to pixels.
    EXPECT_EQ(Card(1)->pos(), QPoint(3, 22));
    EXPECT_EQ(Card(3)->pos(), QPoint(692, 15));
    EXPECT_EQ(Card(5)->pos(), QPoint(351, 406));
}

TEST_F(Granted, AllClosedSendsTheRotationBackToTheFirstCard) {
    for (int g = 1; g <= 3; ++g) Grant(0);
    ASSERT_EQ(router().GrantedPopupNext, 4);
    for (int k = 1; k <= 3; ++k) Card(k)->close();
    // Seven entries for six cards: the cards count from 1 and entry 0 stays unused.
    EXPECT_EQ(router().GrantedPopupOpen, (std::array<int16_t, 7>{}));
    QTimer timer;
    PollingLoop loop(engine, &timer);
    loop.PassWaitMs = -1;
    switches::PollingEnabled() = 1;
    // Closing the cards doesn't move the rotation by itself; the polling pass does, once it finds
    // all flags at 0. Otherwise the next grant would go to card 4.
    loop.RunPass();
    EXPECT_EQ(router().GrantedPopupNext, 1);
    Grant(0);
    EXPECT_NE(Card(1), nullptr);
    EXPECT_EQ(Card(2), nullptr);
}

TEST_F(Granted, CountsUpAndClosesAfterTheSetTime) {
    Grant(0);
    F_Granted* card = Card(1);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->LabelDTime->text(), "00:00");
    for (int t = 1; t <= 10; ++t) {
        // The timer's handler is called by hand, so ten seconds pass without waiting.
        card->TimerDelay1000_Timer();
        EXPECT_EQ(card->LabelDTime->text(),
                  QStringLiteral("00:%1").arg(t, 2, 10, QLatin1Char('0')));
    }
    ASSERT_TRUE(card->isVisible());
    // With the time set to 10, the tenth tick still shows 00:10 on an open card; only the eleventh
    // closes it.
    card->TimerDelay1000_Timer();
    EXPECT_EQ(Card(1), nullptr);
    EXPECT_EQ(router().GrantedPopupOpen[1], 0);
}

TEST_F(Granted, RefillRestartsTheCountAndLongTimesShowMinutes) {
    ::Setup().GrantedPopupTime = 100;
    Grant(0);
    F_Granted* card = Card(1);
    // 75 ticks stay below the limit of 100, so the card remains open, and 75 seconds show as one
    // minute and 15.
    for (int t = 1; t <= 75; ++t) card->TimerDelay1000_Timer();
    EXPECT_EQ(card->LabelDTime->text(), "01:15");
    // Points the rotation back at the open card, so the grant refills it and `card` stays valid.
    router().GrantedPopupNext = 1;
    Grant(0);
    EXPECT_EQ(card->Seconds(), 0);
    // The refilled card shows the age of its new event, as a new card does.
    EXPECT_EQ(card->LabelDTime->text(), "00:00");
    card->TimerDelay1000_Timer();
    EXPECT_EQ(card->LabelDTime->text(), "00:01");
    // Minutes run on past 59; there is no hours field.
    EXPECT_EQ(ElapsedText(3600), "60:00");
}

TEST_F(Granted, UserFieldsGenderAndPhoto) {
    const QString photo = PhotoFile("p.png", true);
    AddUser("2", photo);                              // 1: Male with a photo
    AddUser("3", PhotoFile("p.wmf", false));          // 2: no gender, unreadable photo
    AddUser("0");                                     // 3: gender 0, no photo
    AddUser("x", world.folder.path() + "/gone.png");  // 4: not a number, missing file
    // User 1, who has every field and a photo, comes before each of the others on the same card,
    // so a label or picture left from the last event would show. User 5 has no row in the table:
    // the event does carry "User 5", yet the card must show None, as the name comes from the
    // table.
    struct Case {
        int user;
        const char *name, *sex, *company;
        bool photo;
    } cases[] = {
        {1, "User 1", "Male", "C1", true}, {2, "User 2", "None", "C2", false},
        {1, "User 1", "Male", "C1", true}, {3, "User 3", "None", "C3", false},
        {1, "User 1", "Male", "C1", true}, {4, "User 4", "None", "C4", false},
        {1, "User 1", "Male", "C1", true}, {0, "None", "None", "None", false},
        {1, "User 1", "Male", "C1", true}, {5, "None", "None", "None", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        router().GrantedPopupNext = 1;
        Grant(c.user, "11:12:13");
        F_Granted* card = Card(1);
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->LabelUserName->text(), c.name);
        EXPECT_EQ(card->LabelSex->text(), c.sex);
        EXPECT_EQ(card->LabelCompanyID->text(), c.company);
        EXPECT_EQ(card->LabelControllerName->text(), "Gate-A");
        EXPECT_EQ(card->LabelTime->text(), "11:12:13");
        EXPECT_EQ(card->ImagePhoto->isVisible(), c.photo);
    }
    // The loop's last grant left the rotation at 2, so this one opens the second card.
    Grant(1);
    F_Granted* card = Card(2);
    EXPECT_EQ(card->LabelDepartment->text(), "Dept 1");
    EXPECT_EQ(card->LabelPosition->text(), "Pos 1");
    EXPECT_EQ(card->LabelResidentNo->text(), "R1");
    EXPECT_EQ(card->LabelTelOffice->text(), "T1");
    // Saves a picture of the card only when the variable names a folder; ordinary runs skip it.
    if (const QString shots = qEnvironmentVariable("PORTORA_SCREENSHOTS"); !shots.isEmpty())
        card->grab().save(shots + "/granted_card.png");
}

TEST_F(Granted, OffOrNotYetStartedShowsNothing) {
    // Only the setting 1 turns the cards on, so 2 counts as off like 0. The middle case has them
    // on with the rotation not yet started. In each case the rotation must stay where it was.
    const struct { int16_t popup, next; } cases[] = {{0, 1}, {1, 0}, {2, 1}};
    for (const auto& c : cases) {
        ::Setup().GrantedPopup = c.popup;
        router().GrantedPopupNext = c.next;
        Grant(0);
        EXPECT_EQ(Card(1), nullptr);
        EXPECT_EQ(router().GrantedPopupNext, c.next);
    }
}

}  // namespace
