/*
 * Plays the alarm sound by chaining: fnc_AlarmSoundPlay starts the first play and leaves a
 * callback in the player, and the end of each play leads to PlayEnded, which starts the next or
 * ends the run. The sound repeats only while AlarmSoundPlaying holds "Y", which none of these
 * functions sets.
 */
#include "config/mod_alarmsound.h"

#include <QFileInfo>

#include "config/program_folder.h"
#include "config/program_values.h"

namespace Mod_AlarmSound {

namespace {

// The count starts at 1 and rises before the comparison: with run.count 3 it becomes 2, 3 and then
// 4, so three plays are heard.
void PlayEnded(AlarmPlayer& player, bool played) {
    AlarmPlayer::Run& run = player.run;
    if (!played || AlarmSoundPlaying() != QLatin1String("Y") || ++AlarmPlayCount() > run.count) {
        run.running = false;
        return;
    }
    player.Start(run.path);
}

}  // namespace

QString& AlarmSoundPlaying() {
    static QString playing;
    return playing;
}

int32_t& AlarmPlayCount() {
    static int32_t count = 0;
    return count;
}

namespace {
const program_values::OnReset kAlarmSoundReset([] {
    AlarmSoundPlaying().clear();
    AlarmPlayCount() = 0;
});
}  // namespace

bool SoundRunning(const AlarmPlayer& player) {
    return player.run.running;
}

void fnc_AlarmSoundPlay(AlarmPlayer& player, const SetupConfig& config) {
    const QString path = ProgramFolder::Join(ProgramFolder::Get(), config.AlarmSoundFile);
    if (!QFileInfo(path).isFile()) return;
    AlarmPlayer::Run& run = player.run;
    AlarmPlayCount() = 1;
    run.path = path;
    run.count = config.AlarmSoundCount;
    // A new alarm during a run: the run goes on with the count started again.
    if (run.running) return;
    run.running = true;
    player.Ended = [&player](bool played) { PlayEnded(player, played); };
    player.Start(path);
}

void fnc_AlarmSoundStop(AlarmPlayer& player) {
    // Set before Close, because a closed play is reported as played; with "Y" still there
    // PlayEnded would start the next one.
    AlarmSoundPlaying() = QStringLiteral("N");
    player.Close();
}

}  // namespace Mod_AlarmSound
