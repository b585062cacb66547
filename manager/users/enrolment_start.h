// Starting the fingerprint enrolment program for a user: one program file per scanner model in
// the program folder, the user's template file name as its one argument.
#pragma once

#include <QString>

namespace EnrolmentStart {

// The program file of enrolment button 0 ("Ravix") or 1 ("Ravix1") in the program folder.
QString ProgramPath(int button);

// "00000042.dat" for the user ID "42".
QString TemplateArgument(const QString& userID);

// Starts the button's program without a shell, in the program folder, with the user's
// template file name. A program that is missing or cannot be started is named in a box titled
// "ERROR"; false then. The user ID must be a valid one.
bool StartEnrolmentProgram(int button, const QString& userID);

}  // namespace EnrolmentStart
