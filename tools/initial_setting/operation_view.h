// What a long terminal operation reports while it runs: the status line, the progress bar
// (0..10000) and a chance for pending window events.
#pragma once

#include <QString>

namespace vmset {

class OperationView {
  public:
    virtual ~OperationView() = default;
    virtual void Status(const QString& text) = 0;
    virtual void Progress(int position) = 0;
    virtual void Poll() = 0;
};

}  // namespace vmset
