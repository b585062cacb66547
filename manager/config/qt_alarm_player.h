// The alarm panel's player on Qt Multimedia: a wave-file sound effect, which plays through the
// sound system without a media pipeline.
#pragma once

#include <QSoundEffect>
#include <memory>

#include "config/mod_alarmsound.h"

class QtAlarmPlayer : public AlarmPlayer {
  public:
    QtAlarmPlayer() = default;
    ~QtAlarmPlayer() override;
    void Start(const QString& path) override;
    void Close() override;

  private:
    // Hands the end of the play under way to Ended, once, from the event loop.
    void Finish(bool played);

    // Made at the first play: a program that never sounds an alarm never opens the sound
    // system.
    std::unique_ptr<QSoundEffect> effect_;
    // Ends with the player, taking any report not yet delivered with it.
    QObject guard_;
    bool playing_ = false;
};
