// The alarm panel's player on Qt Multimedia.
#pragma once

#include <QAudioOutput>
#include <QMediaPlayer>

#include "config/mod_alarmsound.h"

class QtAlarmPlayer : public AlarmPlayer {
  public:
    QtAlarmPlayer();
    bool PlayToEnd(const QString& path) override;
    void Close() override;

  private:
    QMediaPlayer player_;
    QAudioOutput output_;
};
