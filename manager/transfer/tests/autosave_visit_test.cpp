// A user enrolled at a terminal is read back from inside the polling visit that brought the
// enrolment, as the program runs it: the visit on its worker, the read-back on the window's
// thread. The read-back reaches the terminal, the user lands in Member, the passes go on and
// the visits end when asked.
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include "data/mod_cardfunction.h"
#include "data/polling.h"
#include "engine/polling_loop.h"
#include "testing/engine_world.h"
#include "transfer/enrolled_users.h"
#include "transfer_fixture.h"

namespace {

using namespace transfer_test;

constexpr uint32_t kDayStart = 622857600u;  // 2019-09-27 00:00:00 at the terminal

// A system record: enrolment of a card (code 1) for user, or anything else.
fake::Bytes SuperRecord(uint32_t user, uint32_t code, uint32_t second) {
    fake::Bytes r(12, 0);
    const uint32_t words[3] = {kDayStart + 8 * 3600 + second, user, code << 1};
    for (int w = 0; w < 3; ++w)
        for (int b = 0; b < 4; ++b) r[4 * w + b] = static_cast<uint8_t>(words[w] >> (8 * b));
    return r;
}

// A card-only enrolment: card 12345, facility 7.
fake::Bytes CardEnrolment() {
    fake::Bytes r(fake::kEnrollRecordSize, 0);
    r[4] = 1;  // card flag
    fake::Bytes card = Mod_CardFunction::fnc_MakeCardData(0, "12345", "7");
    card.resize(8, 0);
    std::copy(card.begin(), card.end(), r.begin() + 24);
    return r;
}

class AutoSaveVisit : public TransferTest, protected managertest::EventLists {
  protected:
    void SetUp() override {
        TransferTest::SetUp();
        StartControllers(2);
        ::Setup().TimeSetOff = 1;
        ::Setup().CARDTYPE = 0;
        ::Setup().AutoSaveEnUser = 1;
        ::Setup().AutoTranseferEnUser = 0;
        engine.fnc_AutoSaveEnrollUser = &Mod_Database::fnc_AutoSaveEnrollUser;
        switches::PollingEnabled() = 1;
    }
    void TearDown() override {
        loop.StopVisits();
        TransferTest::TearDown();
    }
    // The system-log reads controller k's terminal has answered.
    size_t LogReads(int k) { return At(k).Sent(kReadSuperLog); }

    static constexpr uint16_t kReadSuperLog = 0x10B;
    managertest::FixedClock clock;
    EventRecord event;
    EventEngine engine{event, view, NoEventPanels(), clock};
    PollingLoop loop{engine, nullptr};
};

TEST_F(AutoSaveVisit, TheReadBackRunsAndPollingGoesOn) {
    Device(1).PutUser(42, CardEnrolment());
    Device(1).SetInfoWord(42, InfoWord(2, 4, 1, 0));
    Device(1).AddSuperRecord(SuperRecord(42, 1, 0));

    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000 && Row(QStringLiteral("00000042")).empty()) {
        loop.RunPass();
        QTest::qWait(20);
    }
    ASSERT_FALSE(Row(QStringLiteral("00000042")).empty()) << "the user was not read back";
    EXPECT_EQ(Row(QStringLiteral("00000042")).at("CardID"), "0000012345");
    EXPECT_EQ(At(1).Sent(kGetEnroll), 1u);

    // Both controllers go on being polled after it.
    const size_t first = LogReads(1), second = LogReads(2);
    clock.restart();
    while (clock.elapsed() < 1000) {
        loop.RunPass();
        QTest::qWait(20);
    }
    EXPECT_GT(LogReads(1), first + 3);
    EXPECT_GT(LogReads(2), second + 3);
    clock.restart();
    EXPECT_TRUE(loop.StopVisits(5000));
    EXPECT_LT(clock.elapsed(), 2000);
}

}  // namespace
