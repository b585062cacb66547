#include "command_line.h"

#include <QDir>

namespace ravix {

CommandLine ParseCommandLine(const QStringList& arguments, const QString& executableFolder) {
    CommandLine line;
    line.folder = executableFolder;
    // No option parser: an argument such as "-5.dat" must reach the ID check, not be refused
    // as an unknown option.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--folder" && i + 1 < arguments.size())
            line.folder = arguments[++i];
        else if (line.argument.isEmpty())
            line.argument = arguments[i];
    }
    line.folder = QDir(line.folder).absolutePath();
    return line;
}

}  // namespace ravix
