// Portora_DUZE: the management program. Options: --folder PATH, the program folder (default:
// the executable's own folder).
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>

#include "config/open_files.h"
#include "config/process_memory.h"
#include "config/program_folder.h"
#include "config/window_thread.h"
#include "monitor/map_drawing.h"
#include "platform/bounded_child.h"
#include "shell/close_signals.h"
#include "shell/session.h"

int main(int argc, char** argv) {
    // Started afresh to draw a map, the program draws it and ends here.
    map_drawing::RunIfDrawingChild();
    platform::EndIfSpawned();
    ProgramFolder::ProtectNewFiles();
    ProgramFolder::NoCoreDumps();
    // Reports and searches rebuild large result lists: freed memory is kept for the next one.
    ProcessMemory::KeepFreedMemory();
    OpenFiles::RaiseLimit();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Portora_DUZE"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Door access and time attendance manager"));
    parser.addHelpOption();
    const QCommandLineOption folder(
        QStringLiteral("folder"),
        QStringLiteral("The program folder (SystemSetup, Database, ...); default: the "
                       "program's own folder."),
        QStringLiteral("path"));
    parser.addOption(folder);
    parser.process(app);
    if (parser.isSet(folder)) {
        ProgramFolder::Set(QDir(parser.value(folder)).absolutePath());
    }

    shell::InstallCloseSignals(&app);
    // A call on the window's thread that waits for a slow terminal keeps the window going.
    InstallWindowPump();
    if (!shell::StartProgram()) return 1;
    return QApplication::exec();
}
