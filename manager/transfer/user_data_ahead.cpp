/*
 * Builds the blocks of a list of users on a second thread while the caller sends the earlier ones.
 * The constructor reads the rows on the calling thread, the builder turns them into slots at the
 * back of ready_, and Take removes slots from the front. ready_, next_ and stop_ are shared under
 * lock_, and changed_ carries the wake-ups in both directions.
 */
#include "transfer/user_data_ahead.h"

#include <utility>

#include "platform/thread_start.h"

namespace transfer {

namespace {

std::vector<UserRow> ReadRows(const QStringList& ids, bool withCard, bool withFinger) {
    std::vector<UserRow> rows;
    rows.reserve(static_cast<size_t>(ids.size()));
    for (const QString& id : ids) rows.push_back(ReadUserRow(id, withCard, withFinger));
    return rows;
}

}  // namespace

// rows_ is read from ids_, not from the moved-from parameter, so ids_ must stay declared before
// it.
UserDataAhead::UserDataAhead(QStringList userIDs, bool withCard, bool withFinger, size_t depth)
    : ids_(std::move(userIDs)),
      rows_(ReadRows(ids_, withCard, withFinger)),
      withCard_(withCard),
      withFinger_(withFinger),
      depth_(depth < 1 ? 1 : depth) {
    // Without a builder nothing is taken from here: the run builds each user as it sends it.
    platform::StartThread(
        thread_, [this] { Build(); }, platform::kCallerCopes);
}

UserDataAhead::~UserDataAhead() {
    {
        // Setting stop_ under the lock keeps the builder from missing it between testing its
        // condition and going to sleep.
        const std::lock_guard<std::mutex> hold(lock_);
        stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void UserDataAhead::Build() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        changed_.wait(hold, [this] {
            return stop_ || (ready_.size() < depth_ &&
                             next_ + static_cast<qsizetype>(ready_.size()) < ids_.size());
        });
        if (stop_) return;
        const UserRow& row = rows_[static_cast<size_t>(next_) + ready_.size()];
        // Files are read without the lock, so Take may run meanwhile. It raises next_ by as many
        // slots as it pops, so next_ + ready_.size() still names this user: 0 + 3 becomes 2 + 1
        // when two are taken.
        hold.unlock();
        Slot slot;
        try {
            slot.loaded.user = BuildUserData(row, slot.loaded.record, slot.loaded.info);
        } catch (...) {
            // An exception leaving the thread would end the program; kept in the slot, it reaches
            // the caller who takes this user.
            slot.error = std::current_exception();
        }
        hold.lock();
        ready_.push_back(std::move(slot));
        changed_.notify_all();
    }
}

std::optional<LoadedUser> UserDataAhead::Take(const QString& userID, bool withCard,
                                              bool withFinger) {
    if (withCard != withCard_ || withFinger != withFinger_ || !thread_.joinable())
        return std::nullopt;
    std::unique_lock<std::mutex> hold(lock_);
    qsizetype at = next_;
    const qsizetype end = std::min(ids_.size(), next_ + static_cast<qsizetype>(depth_));
    while (at < end && ids_[at] != userID) ++at;
    if (at == end) return std::nullopt;
    const size_t wanted = static_cast<size_t>(at - next_);
    // The builder rests until half the queue is taken, so that it is woken once for several
    // users and not for each; one that is needed now is woken at once.
    if (ready_.size() <= wanted) changed_.notify_all();
    // The wait ends because wanted is below depth_ and the user is in the list, so the builder's
    // condition holds until this slot is queued.
    changed_.wait(hold, [&] { return ready_.size() > wanted; });
    for (size_t dropped = 0; dropped < wanted; ++dropped) ready_.pop_front();
    Slot slot = std::move(ready_.front());
    ready_.pop_front();
    next_ = at + 1;
    const bool wake = ready_.size() <= depth_ / 2;
    hold.unlock();
    if (wake) changed_.notify_all();
    if (slot.error) std::rethrow_exception(slot.error);
    return std::move(slot.loaded);
}

}  // namespace transfer
