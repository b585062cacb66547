#include "config/qt_alarm_player.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QTimer>
#include <QUrl>

QtAlarmPlayer::~QtAlarmPlayer() {
    if (effect_) effect_->disconnect();
}

void QtAlarmPlayer::Start(const QString& path) {
    playing_ = true;
    // Without a sound device the effect would wait for one for ever.
    if (QMediaDevices::audioOutputs().isEmpty()) {
        Finish(false);
        return;
    }
    if (!effect_) {
        effect_ = std::make_unique<QSoundEffect>();
        QObject::connect(effect_.get(), &QSoundEffect::playingChanged, effect_.get(), [this] {
            if (!effect_->isPlaying()) Finish(true);
        });
        QObject::connect(effect_.get(), &QSoundEffect::statusChanged, effect_.get(), [this] {
            if (effect_->status() == QSoundEffect::Error) Finish(false);
        });
    }
    const QUrl source = QUrl::fromLocalFile(path);
    if (effect_->source() != source) effect_->setSource(source);
    effect_->setLoopCount(1);
    // Plays once loaded when the file is still loading.
    effect_->play();
    if (effect_->status() == QSoundEffect::Error) Finish(false);
}

void QtAlarmPlayer::Close() {
    if (effect_) effect_->stop();
    // A sound that never started playing sends no change.
    Finish(true);
}

void QtAlarmPlayer::Finish(bool played) {
    if (!playing_) return;
    playing_ = false;
    // The next play is started from the event loop, not inside the sound's own signal.
    QTimer::singleShot(0, &guard_, [this, played] {
        if (Ended) Ended(played);
    });
}
