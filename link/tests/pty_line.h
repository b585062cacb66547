// A pseudo-terminal pair standing in for a serial line: the link opens the slave by its path,
// the test or a fake terminal sits on the master.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace linktest {

struct PtyLine {
    PtyLine() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
        slavePath = ::ptsname(master);
        // Held open for the whole test: the master then never sees the line hang up, and the
        // slave is raw before anything moves, so nothing is echoed back.
        keeper = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios t{};
        if (keeper >= 0 && ::tcgetattr(keeper, &t) == 0) {
            ::cfmakeraw(&t);
            ::tcsetattr(keeper, TCSANOW, &t);
        }
    }
    ~PtyLine() {
        if (keeper >= 0) ::close(keeper);
        if (master >= 0) ::close(master);
    }
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    bool Ok() const { return master >= 0 && keeper >= 0; }

    // Makes port n of "COM%d" this line for the link.
    void MapAsCom(int n) const {
        ::setenv(("QZ_LINK_COM" + std::to_string(n)).c_str(), slavePath.c_str(), 1);
    }

    // Bytes from the terminal's side to the PC.
    bool Send(const std::vector<uint8_t>& bytes) const {
        return ::write(master, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }

    // What the PC writes, until nothing comes for quietMs or limit bytes arrived.
    std::vector<uint8_t> Receive(size_t limit, int quietMs = 300) const {
        std::vector<uint8_t> got;
        uint8_t buf[4096];
        while (got.size() < limit) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, quietMs) <= 0) break;
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) break;
            got.insert(got.end(), buf, buf + n);
        }
        return got;
    }

    int master = -1;
    int keeper = -1;
    std::string slavePath;
};

}  // namespace linktest
