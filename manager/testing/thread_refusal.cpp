// The program's pthread_create: the executable's symbols come first in the lookup, so the C++
// library, Qt and the program all call this one; it hands the granted ones to the next.
#include "testing/thread_refusal.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>

namespace {

std::atomic<long> granted_left{-1};  // negative: no refusal
std::atomic<long> refused{0};

using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

Create Next() {
    static const auto next = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
    return next;
}

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*start)(void*), void* argument) {
    long left = granted_left.load();
    while (left > 0 && !granted_left.compare_exchange_weak(left, left - 1)) {
    }
    if (left == 0) {
        ++refused;
        return EAGAIN;
    }
    return Next()(thread, attributes, start, argument);
}

namespace managertest {

void GrantThreads(long granted) {
    Next();  // looked up while threads can still be made: dlsym may want one of its own
    refused = 0;
    granted_left = granted < 0 ? -1 : granted;
}

long RefusedThreads() {
    return refused.load();
}

}  // namespace managertest
