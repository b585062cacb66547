/*
 * Turns a scanner button number and a user ID into a started enrolment program, with the program
 * file and the working folder both taken from the program folder.
 */
#include "users/enrolment_start.h"

#include "config/message_box.h"
#include "config/program_folder.h"
#include "config/scanner_process.h"
#include "data/user_table_db.h"
#include "platform/process.h"

namespace EnrolmentStart {

QString ProgramPath(int button) {
    // Any button number other than 1 falls back to entry 0, so no caller can index past the second
    // entry.
    const char* name = Mod_ScannerProcess::kScannerPrograms[button == 1 ? 1 : 0];
    return ProgramFolder::Join(ProgramFolder::Get(), QLatin1String(name));
}

QString TemplateArgument(const QString& userID) {
    return Mod_Database::FormatDigits(userID.trimmed(), 8) + QStringLiteral(".dat");
}

bool StartEnrolmentProgram(int button, const QString& userID) {
    const QString program = ProgramPath(button);
    const pid_t pid =
        platform::StartProcess(program.toStdString(), {TemplateArgument(userID).toStdString()},
                               ProgramFolder::Get().toStdString());
    if (pid > 0) return true;
    ShowMessage(QStringLiteral("[ERROR] The enrolment program could not be started: ") + program,
                QStringLiteral("ERROR"));
    return false;
}

}  // namespace EnrolmentStart
