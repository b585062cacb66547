// What polling visits hand to the window's thread: a queue any worker adds to without waiting,
// taken on the window's thread in the order it was filled, each controller's items in turn.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>

#include "engine/visit_plan.h"

namespace engine {

class VisitOutbox {
  public:
    // wake runs on the adding thread when the outbox turns from empty to holding something.
    explicit VisitOutbox(std::function<void()> wake = {}) : wake_(std::move(wake)) {}

    void Put(VisitItem item);
    // The oldest item of a controller not in `busy`: each controller's items keep their order.
    std::optional<VisitItem> Take(const std::set<int>& busy = {});
    bool Empty() const;

  private:
    std::function<void()> wake_;
    mutable std::mutex lock_;
    std::deque<VisitItem> items_;
};

}  // namespace engine
