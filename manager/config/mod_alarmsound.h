// The alarm sound: the sound file of the settings played a set number of times when an alarm
// arrives, until the operator acknowledges it.
#pragma once

#include <QString>
#include <cstdint>

#include "config/setup_config.h"

// The wave-file player of the alarm panel, behind a seam so that tests need no sound card.
class AlarmPlayer {
  public:
    virtual ~AlarmPlayer() = default;
    // Plays the file to its end (pending events run meanwhile); false when it cannot be
    // played. Returns early when Close is called.
    virtual bool PlayToEnd(const QString& path) = 0;
    virtual void Close() = 0;
};

namespace Mod_AlarmSound {

// "Y" while an alarm wants the sound repeated, "N" after the operator stopped it.
QString& AlarmSoundPlaying();
// Plays of the current alarm sound.
int32_t& AlarmPlayCount();

// Plays AlarmSoundFile (below the program folder) AlarmSoundCount times, once when that is
// 0 or 1, stopping early when AlarmSoundPlaying leaves "Y". Every play counts. Called while a
// loop already plays (a new alarm), it only restarts the count. A missing file plays nothing.
void fnc_AlarmSoundPlay(AlarmPlayer& player, const SetupConfig& config = Setup());

// AlarmSoundPlaying "N" and the player closed; a running loop ends after the current play.
void fnc_AlarmSoundStop(AlarmPlayer& player);

}  // namespace Mod_AlarmSound
