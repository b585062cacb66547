// A bare loopback socket standing in for a terminal, for tests that read the PC's frames byte
// for byte. The script runs on the accepted connection after the login has been answered.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace sdktest {

// Plays the terminal's end of one TCP connection on a thread of its own. The constructor opens the
// listener; Serve accepts one client, answers its 16-byte login and hands the connection to the
// test's script, which reads and answers through the public methods. Outgoing frames share one
// builder that adds the machine number and checksum. Join has to come before the test looks at
// what the script stored.
class RawPeer {
  public:
    using Bytes = std::vector<uint8_t>;

    RawPeer(uint16_t machine, uint32_t address) : machine_(machine) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(address);
        socklen_t len = sizeof a;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener_, 1);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        // The address was bound with port 0, so the kernel picked a free port and getsockname has
        // put it into a.
        port_ = ntohs(a.sin_port);
    }
    ~RawPeer() {
        // The thread sets listener_ itself, so it has to end before the check below.
        if (thread_.joinable()) thread_.join();
        if (listener_ >= 0) ::close(listener_);
    }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    uint16_t Port() const { return port_; }

    void Serve(std::function<void(RawPeer&)> script) {
        thread_ = std::thread([this, script] {
            fd_ = ::accept(listener_, nullptr, nullptr);
            ::close(listener_);  // nothing to reconnect to once the script is done
            listener_ = -1;
            Read(16);  // the login
            Ack();
            Exe(1, 0);
            script(*this);
            ::close(fd_);
        });
    }
    void Join() { thread_.join(); }

    Bytes Read(size_t n) {
        Bytes b(n);
        // MSG_WAITALL holds until n bytes are in; a close gives a shorter result and an error an
        // empty one.
        const ssize_t got = ::recv(fd_, b.data(), n, MSG_WAITALL);
        b.resize(got > 0 ? static_cast<size_t>(got) : 0);
        return b;
    }
    void Ack() { Send({0x5A, 0xA5}, {0x01, 0x00}); }
    void Exe(uint16_t result, uint32_t value) {
        Send({0xAA, 0x55}, {0x00, 0x00, Lo(result), Hi(result), static_cast<uint8_t>(value),
                            static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
                            static_cast<uint8_t>(value >> 24)});
    }
    void Frame(const Bytes& payload) { Send({0xA5, 0x5A}, payload); }

  private:
    static uint8_t Lo(uint16_t v) { return static_cast<uint8_t>(v); }
    static uint8_t Hi(uint16_t v) { return static_cast<uint8_t>(v >> 8); }
    void Send(const Bytes& marker, const Bytes& body) {
        Bytes f = marker;
        f.push_back(Lo(machine_));
        f.push_back(Hi(machine_));
        f.insert(f.end(), body.begin(), body.end());
        uint16_t sum = 0;
        // The sum covers marker, machine and body, cut to 16 bits: an Ack for machine 1 adds 0x5A
        // + 0xA5 + 1 + 1 = 0x101, sent as 01 01.
        for (uint8_t b : f) sum = static_cast<uint16_t>(sum + b);
        f.push_back(Lo(sum));
        f.push_back(Hi(sum));
        ::send(fd_, f.data(), f.size(), MSG_NOSIGNAL);
    }

    uint16_t machine_;
    int listener_ = -1;
    int fd_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
};

}  // namespace sdktest
