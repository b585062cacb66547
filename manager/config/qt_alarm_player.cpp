#include "config/qt_alarm_player.h"

#include <QEventLoop>
#include <QUrl>

QtAlarmPlayer::QtAlarmPlayer() {
    player_.setAudioOutput(&output_);
}

bool QtAlarmPlayer::PlayToEnd(const QString& path) {
    player_.setSource(QUrl::fromLocalFile(path));
    bool failed = false;
    QEventLoop loop;
    QObject::connect(&player_, &QMediaPlayer::playbackStateChanged, &loop,
                     [&loop](QMediaPlayer::PlaybackState state) {
                         if (state == QMediaPlayer::StoppedState) loop.quit();
                     });
    QObject::connect(&player_, &QMediaPlayer::errorOccurred, &loop, [&] {
        failed = true;
        loop.quit();
    });
    player_.play();
    if (player_.error() != QMediaPlayer::NoError) return false;
    if (player_.playbackState() == QMediaPlayer::PlayingState) loop.exec();
    return !failed;
}

void QtAlarmPlayer::Close() {
    player_.stop();
    player_.setSource(QUrl());
}
