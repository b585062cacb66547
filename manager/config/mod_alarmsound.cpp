#include "config/mod_alarmsound.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "config/program_folder.h"

namespace Mod_AlarmSound {

namespace {
bool& LoopRunning() {
    static bool running = false;
    return running;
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

void fnc_AlarmSoundPlay(AlarmPlayer& player, const SetupConfig& config) {
    const QString path = ProgramFolder::Join(ProgramFolder::Get(), config.AlarmSoundFile);
    if (!QFileInfo(path).isFile()) return;
    AlarmPlayCount() = 1;
    // A new alarm during a play: the running loop goes on with the count started again.
    if (LoopRunning()) return;
    LoopRunning() = true;
    for (;;) {
        if (!player.PlayToEnd(path)) break;
        if (QCoreApplication::instance()) QCoreApplication::processEvents();
        if (AlarmSoundPlaying() != QLatin1String("Y")) break;
        if (++AlarmPlayCount() > config.AlarmSoundCount) break;
    }
    LoopRunning() = false;
}

void fnc_AlarmSoundStop(AlarmPlayer& player) {
    AlarmSoundPlaying() = QStringLiteral("N");
    player.Close();
}

}  // namespace Mod_AlarmSound
