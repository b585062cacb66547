// UserDataAhead: the blocks of an Enroll User run's users, built in their order on a thread of
// its own a few users ahead of the send, so that a user's template files are read while the
// users before it are on the wire. The users' rows are read from the user table when the run
// starts, on the caller's thread: the builder reads only those rows and the template files.
#pragma once

#include <QString>
#include <QStringList>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "data/enroll_record.h"
#include "transfer/user_data_load.h"

namespace transfer {

// One user's blocks as UserDataLoad builds them.
struct LoadedUser {
    BuiltUser user;
    enrolment::EnrollRecord record;
    enrolment::UserInfoBlock info;
};

class UserDataAhead {
  public:
    // Reads the rows of userIDs and starts building them in order, with the screen's "Card"
    // and "Finger" boxes as given; at most `depth` users wait to be taken. A change of the
    // user table after this is not seen: the run sends the users as they were when it began.
    UserDataAhead(QStringList userIDs, bool withCard, bool withFinger, size_t depth = 8);
    ~UserDataAhead();
    UserDataAhead(const UserDataAhead&) = delete;
    UserDataAhead& operator=(const UserDataAhead&) = delete;

    // The blocks of userID built with these boxes, when it is one of the next `depth` users of
    // the list; the users before it are dropped. Nothing otherwise (or when the builder's thread
    // could not be made): the caller builds it. What
    // the build threw is thrown here.
    std::optional<LoadedUser> Take(const QString& userID, bool withCard, bool withFinger);

  private:
    void Build();

    const QStringList ids_;
    const std::vector<UserRow> rows_;  // ids_'s rows, read before the builder starts
    const bool withCard_;
    const bool withFinger_;
    const size_t depth_;
    std::mutex lock_;
    std::condition_variable changed_;
    struct Slot {
        LoadedUser loaded;
        std::exception_ptr error;
    };
    std::deque<Slot> ready_;  // ids_[next_] onwards, in order
    qsizetype next_ = 0;      // the first user not yet taken or dropped
    bool stop_ = false;
    std::thread thread_;  // the builder, started once the rest is made
};

}  // namespace transfer
