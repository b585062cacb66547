/*
 * Supplies the real clock as one shared object that reads the time afresh at each call.
 */
#include "engine/engine_clock.h"

namespace {
class LocalClock : public EngineClock {
  public:
    QDateTime Now() override { return QDateTime::currentDateTime(); }
};
}  // namespace

EngineClock& SystemClock() {
    static LocalClock clock;
    return clock;
}
