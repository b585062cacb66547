// ReceivedUserSave: what a controller gave back for one user taken into the user table, the
// Member row and the template files.
#pragma once

#include <QString>
#include <QStringList>
#include <future>
#include <optional>

#include "data/enroll_record.h"
#include "transfer/received_files.h"

namespace transfer {

struct ReceivedBlocks {
    // Only what the controller returned: a block it refused is absent, never a stale buffer.
    std::optional<enrolment::EnrollRecord> record;
    std::optional<enrolment::UserInfoBlock> info;
};

struct SavedUser {
    bool found = false;
    // The user row's new card column and finger mark, when they change.
    std::optional<QString> cardText;
    bool fingerMark = false;
    // The user kept the master class: the last master who can log in.
    bool masterKept = false;
    // What was not taken or not stored; empty when everything went in.
    QStringList problems;
    // What failed of the user's template files, once their batch is in place; not valid when
    // the user has none.
    std::future<QStringList> flushing;

    // Waits until every template file is on disk and in place, and adds what failed to problems.
    void Settle();
};

// withCard and withFinger are the screen's "Card" and "Finger" boxes. Class, zones and mode
// change the user table (but for the class of the last master who can log in); the Member row is
// rewritten after a card and after a temporary ID. The template files go into files' filling
// batch and are put in place with it: Settle before the user's result is told.
SavedUser ReceivedUserSave(const ReceivedBlocks& blocks, const QString& userID, bool withCard,
                           bool withFinger, ReceivedFiles& files);

// True when the record holds no temporary ID, card or finger.
bool UnusedUserCheck(const enrolment::EnrollRecord& record);

}  // namespace transfer
