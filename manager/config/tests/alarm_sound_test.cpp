// The alarm-sound runs over a fake player whose plays the test ends: no sound card needed.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>

#include "config/mod_alarmsound.h"
#include "config/qt_alarm_player.h"
#include "testing/program_folder_test.h"

namespace {

using managertest::ProgramFolderTest;

using namespace Mod_AlarmSound;

class FakePlayer : public AlarmPlayer {
  public:
    void Start(const QString& path) override {
        played.push_back(path);
        playing = true;
    }
    void Close() override { ++closed; }
    // The play under way ends; false: it failed.
    void End(bool ok = true) {
        ASSERT_TRUE(playing);
        playing = false;
        Ended(ok);
    }
    // Ends plays until the run stops; bounded, a run that never stops fails the test.
    void EndAll() {
        for (int i = 0; i < 100 && playing; ++i) End();
        EXPECT_FALSE(playing);
    }
    std::vector<QString> played;
    bool playing = false;
    int closed = 0;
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
        player.EndAll();
        EXPECT_EQ(player.played.size(), c.plays) << c.count;
        EXPECT_FALSE(SoundRunning(player));
    }
    EXPECT_EQ(player.played[0], Path("alarm.wav"));
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(AlarmSound, ReturnsWhileTheFirstPlayRuns) {
    config.AlarmSoundCount = 5;
    fnc_AlarmSoundPlay(player, config);
    EXPECT_TRUE(player.playing);
    EXPECT_TRUE(SoundRunning(player));
    EXPECT_EQ(player.played.size(), 1u);
}

TEST_F(AlarmSound, AcknowledgedDuringTheFirstPlay) {
    config.AlarmSoundCount = 5;
    fnc_AlarmSoundPlay(player, config);
    fnc_AlarmSoundStop(player);
    EXPECT_EQ(player.closed, 1);
    player.End();  // the closed play reports its end
    EXPECT_EQ(player.played.size(), 1u);
    EXPECT_EQ(AlarmSoundPlaying(), "N");
    EXPECT_FALSE(SoundRunning(player));
}

TEST_F(AlarmSound, NewAlarmDuringARunRestartsTheCountOnly) {
    config.AlarmSoundCount = 3;
    fnc_AlarmSoundPlay(player, config);
    player.End();
    fnc_AlarmSoundPlay(player, config);  // a second alarm arrives during play 2
    EXPECT_EQ(player.played.size(), 2u);
    player.EndAll();
    // The play under way becomes the new alarm's first: plays 1 and 2, then two more.
    EXPECT_EQ(player.played.size(), 4u);
}

TEST_F(AlarmSound, NewAlarmAfterAStopPlaysAgain) {
    config.AlarmSoundCount = 2;
    fnc_AlarmSoundPlay(player, config);
    fnc_AlarmSoundStop(player);
    AlarmSoundPlaying() = QStringLiteral("Y");  // the next alarm, before the close has ended
    fnc_AlarmSoundPlay(player, config);
    player.EndAll();
    EXPECT_EQ(player.played.size(), 2u);
}

TEST_F(AlarmSound, MissingFilePlaysNothing) {
    config.AlarmSoundFile = QStringLiteral("0");
    fnc_AlarmSoundPlay(player, config);
    EXPECT_TRUE(player.played.empty());
    EXPECT_FALSE(SoundRunning(player));
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(AlarmSound, PlayerErrorEndsTheRunQuietly) {
    config.AlarmSoundCount = 4;
    fnc_AlarmSoundPlay(player, config);
    player.End(false);
    EXPECT_EQ(player.played.size(), 1u);
    EXPECT_FALSE(SoundRunning(player));
    EXPECT_TRUE(boxes.shown.empty());
}

// A real play of a short wave file: Start returns at once and the end (or a failure, on a
// machine without a sound device) comes later through the event loop.
TEST_F(AlarmSound, QtPlayerReportsTheEndWithoutBlocking) {
    QByteArray wave("RIFF\0\0\0\0WAVEfmt ", 16);
    const auto u32 = [&wave](uint32_t v) {
        for (int i = 0; i < 4; ++i) wave.append(static_cast<char>(v >> (8 * i)));
    };
    const auto u16 = [&wave](uint16_t v) {
        wave.append(static_cast<char>(v));
        wave.append(static_cast<char>(v >> 8));
    };
    const uint32_t samples = 800;  // 0.1 s at 8 kHz, 8-bit mono
    u32(16), u16(1), u16(1), u32(8000), u32(8000), u16(1), u16(8);
    wave.append("data", 4);
    u32(samples);
    wave.append(QByteArray(samples, '\x80'));
    const uint32_t riff = static_cast<uint32_t>(wave.size() - 8);
    for (int i = 0; i < 4; ++i) wave[4 + i] = static_cast<char>(riff >> (8 * i));
    WriteFile("beep.wav", wave);

    QtAlarmPlayer qt_player;
    int ended = 0;
    qt_player.Ended = [&ended](bool) { ++ended; };
    QElapsedTimer clock;
    clock.start();
    qt_player.Start(Path("beep.wav"));
    EXPECT_EQ(ended, 0);
    while (ended == 0 && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(ended, 1);
    qt_player.Close();  // after the end: no second report
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(ended, 1);
}

}  // namespace
