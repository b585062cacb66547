// What the granted cards and the map panel show of an event's user: the gender text and the
// photo, and whether the event's user is in the user table at all.
#pragma once

#include <QString>

class QLabel;

namespace monitor {

// Index 1 to the user count; anything else is a user the table does not hold.
bool UserInTable(int index);
// "Female" for 1, "Male" for 2, "None" for 0 and for anything else, so a card never keeps the
// gender of the user it showed before.
QString SexText(const QString& sex);
// The picture stretched into the box and the box shown; hidden when the file is missing or
// is no picture Qt can read (so a metafile counts as missing).
void ShowPhoto(QLabel* box, const QString& path);

}  // namespace monitor
