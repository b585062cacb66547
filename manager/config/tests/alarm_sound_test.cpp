// The alarm-sound loop over a fake player: no sound card needed.
#include <gtest/gtest.h>

#include <functional>

#include "config/mod_alarmsound.h"
#include "testing/program_folder_test.h"

namespace {

using managertest::ProgramFolderTest;

using namespace Mod_AlarmSound;

class FakePlayer : public AlarmPlayer {
  public:
    bool PlayToEnd(const QString& path) override {
        played.push_back(path);
        if (during_play) during_play(static_cast<int>(played.size()));
        return !fail;
    }
    void Close() override { ++closed; }
    std::vector<QString> played;
    int closed = 0;
    bool fail = false;
    std::function<void(int play)> during_play;
};

class AlarmSound : public ProgramFolderTest {
  protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        WriteFile("alarm.wav", "RIFF");
        config.AlarmSoundFile = QStringLiteral("alarm.wav");
        AlarmSoundPlaying() = QStringLiteral("Y");
        AlarmPlayCount() = 0;
    }
    SetupConfig config;
    FakePlayer player;
};

TEST_F(AlarmSound, PlaysTheSetNumberOfTimes) {
    const struct {
        int32_t count;
        size_t plays;
    } cases[] = {{3, 3}, {1, 1}, {0, 1}, {-2, 1}};
    for (const auto& c : cases) {
        player.played.clear();
        config.AlarmSoundCount = c.count;
        fnc_AlarmSoundPlay(player, config);
        EXPECT_EQ(player.played.size(), c.plays) << c.count;
    }
    EXPECT_EQ(player.played[0], Path("alarm.wav"));
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(AlarmSound, AcknowledgedDuringTheFirstPlay) {
    config.AlarmSoundCount = 5;
    player.during_play = [this](int) { fnc_AlarmSoundStop(player); };
    fnc_AlarmSoundPlay(player, config);
    EXPECT_EQ(player.played.size(), 1u);
    EXPECT_EQ(AlarmSoundPlaying(), "N");
    EXPECT_EQ(player.closed, 1);
}

TEST_F(AlarmSound, NewAlarmDuringAPlayRestartsTheCountOnly) {
    config.AlarmSoundCount = 3;
    int nested_calls = 0;
    player.during_play = [&](int play) {
        if (play == 2) {
            ++nested_calls;
            fnc_AlarmSoundPlay(player, config);  // a second alarm arrives
        }
    };
    fnc_AlarmSoundPlay(player, config);
    EXPECT_EQ(nested_calls, 1);
    // The play under way becomes the new alarm's first: plays 1 and 2, then two more.
    EXPECT_EQ(player.played.size(), 4u);
}

TEST_F(AlarmSound, MissingFilePlaysNothing) {
    config.AlarmSoundFile = QStringLiteral("0");
    fnc_AlarmSoundPlay(player, config);
    EXPECT_TRUE(player.played.empty());
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(AlarmSound, PlayerErrorEndsTheLoopQuietly) {
    config.AlarmSoundCount = 4;
    player.fail = true;
    fnc_AlarmSoundPlay(player, config);
    EXPECT_EQ(player.played.size(), 1u);
    EXPECT_TRUE(boxes.shown.empty());
}

}  // namespace
