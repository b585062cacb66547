/*
 * Keeps, for each key, when a line was last allowed and how many were refused since.
 */
#include "config/log_throttle.h"

bool LogThrottle::Allow(const QString& key, qint64 now_ms, int* held_back) {
    auto it = entries_.find(key);
    // A refusal leaves logged_at alone, so steady knocking cannot extend the silence: after a line
    // at 0 with a period of 60000, 59999 is refused and 60000 allowed.
    if (it != entries_.end() && now_ms - it->logged_at < period_) {
        ++it->held_back;
        return false;
    }
    if (it == entries_.end()) {
        if (entries_.size() >= kMaxKeys) {
            entries_.removeIf(
                [&](const auto& e) { return now_ms - e.value().logged_at >= period_; });
            // Still full: the counts are lost rather than the memory.
            if (entries_.size() >= kMaxKeys) entries_.clear();
        }
        it = entries_.insert(key, {});
    }
    if (held_back) *held_back = it->held_back;
    it->logged_at = now_ms;
    it->held_back = 0;
    return true;
}

QString LogThrottle::HeldBackNote(int held_back) {
    return held_back > 0 ? QStringLiteral(" (%1 more not logged)").arg(held_back) : QString();
}
