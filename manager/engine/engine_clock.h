// The engine's clock, replaced in tests so that every time-dependent step can be driven.
#pragma once

#include <QDateTime>

class EngineClock {
  public:
    virtual ~EngineClock() = default;
    virtual QDateTime Now() = 0;
};

// The computer's local time.
EngineClock& SystemClock();
