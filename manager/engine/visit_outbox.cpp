/*
 * Passes visit items between threads under one lock, waking the taker only when the queue stops
 * being empty.
 */
#include "engine/visit_outbox.h"

namespace engine {

void VisitOutbox::Put(VisitItem item) {
    bool was_empty = false;
    {
        std::lock_guard hold(lock_);
        was_empty = items_.empty();
        items_.push_back(std::move(item));
    }
    // Called with the lock released, since a wake that itself calls Take or Empty would deadlock
    // on the mutex.
    if (was_empty && wake_) wake_();
}

std::optional<VisitItem> VisitOutbox::Take(const std::set<int>& busy) {
    std::lock_guard hold(lock_);
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        // With controller 1 busy, a queue of 1, 2, 1 gives the item of 2.
        if (busy.count(ControllerOf(*it))) continue;
        VisitItem item = std::move(*it);
        items_.erase(it);
        return item;
    }
    return std::nullopt;
}

bool VisitOutbox::Empty() const {
    std::lock_guard hold(lock_);
    return items_.empty();
}

}  // namespace engine
