// UserDataLoad: the enrolment record and user-info block of one user of the user table, as
// the user transfer screen sends them.
#pragma once

#include <QString>
#include <QStringList>

#include "data/enroll_record.h"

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

// Rebuilds both blocks from zero for the user whose UserID is userID exactly. withCard and
// withFinger are the screen's "Card" and "Finger" boxes. A user missing from the table or
// whose UserClass is not an integer is not built (both blocks stay zero).
BuiltUser UserDataLoad(const QString& userID, bool withCard, bool withFinger,
                       enrolment::EnrollRecord& record, enrolment::UserInfoBlock& info);

}  // namespace transfer
