// The one way the programs start a thread. A thread can fail to be made (a thread or
// address-space limit, a cgroup's task limit); that must cost the work its thread, never the
// program, so every start says what is done instead: the work run where it is, or failed with
// its own message.
#pragma once

#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace platform {

// Starts `work` on a thread of its own, held by `thread` (which holds none), and returns true.
// When no thread can be made, `work` is not run: `instead` runs on the calling thread, and
// false is returned (after what `instead` throws, if it throws). `work` is copied into the
// thread, so a caller that runs it instead still has it.
template <class Work, class Instead>
bool StartThread(std::thread& thread, const Work& work, Instead&& instead) {
    try {
        thread = std::thread(work);
        return true;
    } catch (const std::system_error&) {
        // pthread_create refused (EAGAIN, ENOMEM, EPERM)
    } catch (const std::bad_alloc&) {
        // no room for the thread's copy of the work
    }
    std::forward<Instead>(instead)();
    return false;
}

// For a start whose caller copes on the false returned: runs the work itself (a pool's
// caller, which shares the work anyway), or fails it.
inline constexpr auto kCallerCopes = [] {};

}  // namespace platform
