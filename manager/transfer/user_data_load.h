// UserDataLoad: the enrolment record and user-info block of one user of the user table, as
// the user transfer screen sends them. The table is read on the window's thread
// (ReadUserRow); the blocks are built from that row alone (BuildUserData), so that a thread
// building them ahead of the send never reads the program-wide table.
#pragma once

#include <QString>
#include <QStringList>

#include "data/enroll_record.h"
#include "data/enroll_record_builder.h"

namespace transfer {

enum class BuildStatus { Built, NoUser, BadClass };

struct BuiltUser {
    BuildStatus status = BuildStatus::NoUser;
    // What the record goes without: a card that cannot be encoded, a template file of a
    // length that is neither 1404 nor 1416 bytes or that cannot be read.
    QStringList leftOut;
    // The user has a card that the record goes without (counted as a failed send).
    bool cardLeftOut = false;
};

// What a user's blocks are built from, as the user table held it when it was read.
struct UserRow {
    BuildStatus status = BuildStatus::NoUser;  // Built when options hold
    enrolment::Options options;
    QString cardType;  // as the table writes it, for the left-out card's text
};

// Reads userID's row with the screen's "Card" and "Finger" boxes; window's thread only.
UserRow ReadUserRow(const QString& userID, bool withCard, bool withFinger);

// Both blocks from zero for row; reads its template files and nothing of the user table.
BuiltUser BuildUserData(const UserRow& row, enrolment::EnrollRecord& record,
                        enrolment::UserInfoBlock& info);

// Rebuilds both blocks from zero for the user whose UserID is userID exactly. withCard and
// withFinger are the screen's "Card" and "Finger" boxes. A user missing from the table or
// whose UserClass is not an integer is not built (both blocks stay zero).
BuiltUser UserDataLoad(const QString& userID, bool withCard, bool withFinger,
                       enrolment::EnrollRecord& record, enrolment::UserInfoBlock& info);

}  // namespace transfer
