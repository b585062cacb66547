// A cap on the test process's address space, as `ulimit -v` sets one, for as long as it lives:
// what the process maps now plus a margin, since a sanitizer has reserved much before the test.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

namespace vmsettest {

class AddressSpaceCap {
  public:
    explicit AddressSpaceCap(rlim_t margin) {
        unsigned long long pages = 0;
        if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%llu", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        if (pages == 0 || getrlimit(RLIMIT_AS, &before_) != 0) return;
        const rlimit cap{
            static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + margin,
            before_.rlim_max};
        set_ = setrlimit(RLIMIT_AS, &cap) == 0;
    }
    ~AddressSpaceCap() {
        if (set_) setrlimit(RLIMIT_AS, &before_);
    }
    AddressSpaceCap(const AddressSpaceCap&) = delete;
    AddressSpaceCap& operator=(const AddressSpaceCap&) = delete;

    bool Set() const { return set_; }

  private:
    rlimit before_{};
    bool set_ = false;
};

}  // namespace vmsettest
