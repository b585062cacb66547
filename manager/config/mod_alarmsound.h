// The alarm sound: the sound file of the settings played a set number of times when an alarm
// arrives, until the operator acknowledges it. The plays run behind the caller's back: no call
// here waits for a sound, so an alarm's other steps never wait for one either.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

#include "config/setup_config.h"

// The wave-file player of the alarm panel, behind a seam so that tests need no sound card.
class AlarmPlayer {
  public:
    virtual ~AlarmPlayer() = default;
    // Starts one play of the file and returns at once. The player then calls Ended once, from
    // the event loop and never from within Start: true when the play ran to its end or was
    // closed, false when the file could not be played.
    virtual void Start(const QString& path) = 0;
    // Ends a play under way.
    virtual void Close() = 0;

    std::function<void(bool played)> Ended;

    // The run of plays this player is in, kept by Mod_AlarmSound.
    struct Run {
        bool running = false;
        QString path;
        int32_t count = 0;
    } run;
};

namespace Mod_AlarmSound {

// "Y" while an alarm wants the sound repeated, "N" after the operator stopped it.
QString& AlarmSoundPlaying();
// Plays of the current alarm sound.
int32_t& AlarmPlayCount();
// True from the start of a run of plays until its last play has ended.
bool SoundRunning(const AlarmPlayer& player);

// Starts playing AlarmSoundFile (below the program folder) AlarmSoundCount times, once when
// that is 0 or 1, and returns at once; the run stops early when AlarmSoundPlaying leaves "Y"
// or a play fails. Called while a run goes on (a new alarm), it restarts the count only. A
// missing file plays nothing.
void fnc_AlarmSoundPlay(AlarmPlayer& player, const SetupConfig& config = Setup());

// AlarmSoundPlaying "N" and the play under way closed, which ends the run.
void fnc_AlarmSoundStop(AlarmPlayer& player);

}  // namespace Mod_AlarmSound
