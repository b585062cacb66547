// A FIFO in place of a file the program opens by name, and a bound on a call that meets one.
#pragma once

#include <QString>
#include <chrono>
#include <functional>

namespace managertest {

// A FIFO at path, its folder made first; false when it cannot be made.
bool MakeFifo(const QString& path);

// Runs f on the calling thread; true when it returned within the bound. Past the bound, a call
// still waiting on the FIFO at `fifo` is let go (a reader and a writer open it), so that a
// failing test ends rather than hangs.
bool EndsWithin(std::chrono::milliseconds bound, const QString& fifo,
                const std::function<void()>& f);

}  // namespace managertest
