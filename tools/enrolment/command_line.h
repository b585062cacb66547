// The enrolment program's command line: the template file name naming the user, and
// --folder PATH for the program folder, as the management program takes it.
#pragma once

#include <QString>
#include <QStringList>

namespace ravix {

struct CommandLine {
    QString argument;  // the template file name; empty when none was given
    QString folder;    // absolute
};

// arguments without the program's own name; the folder is executableFolder unless --folder
// gives one.
CommandLine ParseCommandLine(const QStringList& arguments, const QString& executableFolder);

}  // namespace ravix
