// The program's pthread_create: the executable's symbols come first in the lookup, so the C++
// library, Qt and the program all call this one; it hands the granted ones to the next.
#include "testing/thread_refusal.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

std::atomic<long> granted_left{-1};  // negative: no refusal
std::atomic<long> refused{0};

using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

// Whether `start` is the C++ library's, as for every std::thread.
bool StartsAStdThread(void* (*start)(void*)) {
    Dl_info info{};
    return ::dladdr(reinterpret_cast<void*>(start), &info) != 0 && info.dli_fname &&
           std::strstr(info.dli_fname, "libstdc++") != nullptr;
}

Create Next() {
    static const auto next = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
    return next;
}

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*start)(void*), void* argument) {
    if (granted_left.load() < 0 || !StartsAStdThread(start))
        return Next()(thread, attributes, start, argument);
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
