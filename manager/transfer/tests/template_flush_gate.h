// A slow disk under the template folders that only the window can speed up: while a gate is
// open, each fdatasync of a file under a "FingerTemplete" folder waits until the window's thread
// has run its events a few times since the flush began. A flush that waits a long while for
// them shows that the window's thread was held; the gate lets every flush through after that.
#pragma once

#include <QTimer>

namespace transfer_test {

class TemplateFlushGate {
  public:
    TemplateFlushGate();
    ~TemplateFlushGate();
    TemplateFlushGate(const TemplateFlushGate&) = delete;
    TemplateFlushGate& operator=(const TemplateFlushGate&) = delete;

    // Flushes that waited for the window's events.
    int Held() const;
    // A flush waited 5 s without the window running any event.
    bool WindowHeld() const;

  private:
    QTimer ticker_;
};

}  // namespace transfer_test
