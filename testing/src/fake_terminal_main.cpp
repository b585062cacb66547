// Stand-in terminal for demos: answers every command so that a PC program can be shown
// working without hardware.
#include <arpa/inet.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/byte_order.h"
#include "testing/fake_device.h"
#include "testing/fake_media.h"
#include "testing/fake_quick_settings.h"
#include "testing/fake_terminal.h"
#include "testing/lan_responder.h"

namespace {

// Set in OnSignal and polled by main's loop. A volatile sig_atomic_t is a type a signal handler
// may portably write, so the handler sets this flag and leaves printing and shutdown to main.
volatile std::sig_atomic_t g_quit = 0;

void OnSignal(int) {
    g_quit = 1;
}

void Usage() {
    std::fprintf(stderr,
                 "usage: fake_terminal [--address A] [--port P] [--id N] [--password N] "
                 "[--connect] [--events-every SECONDS] [--lan-port P]\n");
}

// Parses text whole into out and leaves out untouched on failure. Base 0 lets the prefix choose
// the radix, so 0x10 is 16, 010 is 8 and 10 is ten.
bool ParseNumber(const std::string& text, unsigned long max, unsigned long* out) {
    char* end = nullptr;
    errno = 0;
    unsigned long v = std::strtoul(text.c_str(), &end, 0);
    // Empty text needs its own test, because strtoul then stops at the terminator and would pass
    // as 0. The end check refuses trailing characters such as "12x", and errno catches values too
    // large for unsigned long.
    if (text.empty() || *end != '\0' || errno != 0 || v > max) return false;
    *out = v;
    return true;
}

const char* KindName(fake::Event::Kind kind) {
    switch (kind) {
        case fake::Event::Connected:
            return "connected";
        case fake::Event::Disconnected:
            return "disconnected";
        case fake::Event::DataReceived:
            return "data";
        case fake::Event::BadFrame:
            return "bad frame";
        case fake::Event::LoginAccepted:
            return "login accepted";
        case fake::Event::LoginRefused:
            return "login refused";
        case fake::Event::CommandReceived:
            return "command";
    }
    // Reached for a kind without a case above. The switch has no default, so compilers that check
    // enum switches can point out an enumerator that was left out.
    return "?";
}

void Print(const fake::Event& e) {
    if (e.kind == fake::Event::CommandReceived) {
        std::printf("command 0x%04X p16=%u p32=%lu%s\n", e.cmd.code, e.cmd.p16,
                    static_cast<unsigned long>(e.cmd.p32), e.cmd.extended ? " (extended)" : "");
    } else if (e.kind == fake::Event::DataReceived || e.kind == fake::Event::BadFrame) {
        std::printf("%s, %zu bytes\n", KindName(e.kind), e.size);
    } else {
        std::printf("%s\n", KindName(e.kind));
    }
    // Stdout is usually block buffered when it goes to a pipe or file, so without the flush a
    // program watching this output would see events late.
    std::fflush(stdout);
}

// An access record stamped with the local time now: users 1 to 5 in turn, every third
// one denied.
fake::Bytes DemoAccess(uint32_t n) {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    // Years count from 2000, the epoch of the record's time stamp.
    const int y = t.tm_year + 1900 - 2000;
    static const int before[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    // Whole days since 1 January 2000. The term (y - 1) / 4 + 1 counts the leap days of the
    // earlier years, 2000 included, and the current year's own is added from March on. For 1 March
    // 2024, y is 24: 8760 + 5 + 1, then 59 for the month, 1 for the leap day and 0 for the day,
    // giving 8826. Taking every fourth year as leap holds through 2099.
    const int64_t days = (y > 0 ? 365LL * y + (y - 1) / 4 + 1 : 0) + before[t.tm_mon] +
                         (y % 4 == 0 && t.tm_mon > 1 ? 1 : 0) + t.tm_mday - 1;
    const uint32_t seconds =
        static_cast<uint32_t>(days * 86400 + t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec);
    // n counts from 1, so records 1 to 5 give users 1 to 5 and record 6 starts again at user 1.
    const uint32_t user = (n - 1) % 5 + 1;
    // Record 3 gets the word 2, with bit 0 clear for denied, while records 1 and 2 get 3.
    const uint32_t word = (n % 3 == 0 ? 0u : 1u) | (1u << 1);  // granted bit, a verify method
    fake::Bytes r(12);
    platform::PutLe32(&r[0], seconds);
    platform::PutLe32(&r[4], user);
    platform::PutLe32(&r[8], word);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    std::string address = "127.0.0.1";
    unsigned long port = 5005;
    unsigned long id = 1;
    unsigned long password = 0;
    bool connect = false;
    unsigned long every = 0;    // seconds between demo access records; 0: none
    unsigned long lanPort = 0;  // LAN search answered on 127.255.255.255 at this port; 0: not

    // Options are accepted as "--port 5005" or "--port=5005". The exit status is 2 for a bad
    // command line and 1 when the network setup below fails.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        // Tested before the value is split off, since this option takes none. Written as
        // "--connect=1" it misses this test, matches no name below and ends in the usage text.
        if (arg == "--connect") {
            connect = true;
            continue;
        }
        auto eq = arg.find('=');
        if (eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg.resize(eq);
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            Usage();
            return 2;
        }
        bool ok = true;
        if (arg == "--address") {
            address = value;
        } else if (arg == "--port") {
            ok = ParseNumber(value, 0xFFFF, &port);
        } else if (arg == "--id") {
            ok = ParseNumber(value, 0xFFFF, &id);
        } else if (arg == "--events-every") {
            ok = ParseNumber(value, 3600, &every);
        } else if (arg == "--lan-port") {
            ok = ParseNumber(value, 0xFFFF, &lanPort);
        } else if (arg == "--password") {
            ok = ParseNumber(value, 0xFFFFFFFFul, &password);
        } else {
            ok = false;
        }
        if (!ok) {
            Usage();
            return 2;
        }
    }

    fake::Options options;
    // The casts lose nothing, because ParseNumber has already limited id to 0xFFFF and password to
    // 0xFFFFFFFF.
    options.machineId = static_cast<uint16_t>(id);
    options.password = static_cast<uint32_t>(password);
    fake::FakeTerminal terminal(options);

    // A demo PC must see a working terminal whatever it asks.
    auto works = [](fake::Session& s, const fake::Command&) {
        // The result is sent only if the acknowledgement went through.
        if (s.Ack(1)) s.Exe(1, 0);
    };
    // The counter is wider than a command code on purpose: a uint16_t would wrap from 0xFFFF to 0
    // and the loop would never end. The loop runs before device, media and quick are built, so
    // this catch-all is registered ahead of any handlers they add for the same codes.
    for (uint32_t code = 0; code <= 0xFFFF; ++code) {
        if (code != 0x51 && code != 0x52) terminal.SetHandler(static_cast<uint16_t>(code), works);
    }
    // Users, logs, clock, settings and the door answer as a real terminal's would.
    fake::FakeDevice device(terminal);
    // Firmware and splash uploads, pictures, photos and sensor enrolment likewise.
    fake::FakeMedia media(terminal, device);

    // Declared outside the if so that the responder's thread lives until main returns, when the
    // destructor stops it.
    fake::LanResponder lan;
    if (lanPort != 0) {
        in_addr a{};
        fake::LanIdentity identity;
        // The low 16 bits of the constant are clear and id fits in them, so terminals started with
        // different ids get different unique numbers. Id 1 gives 0xFA4E0001.
        identity.uniqueLow = 0xFA4E0000u | static_cast<uint32_t>(id);
        identity.uniqueHigh = 1;
        identity.machineId = static_cast<uint32_t>(id);
        identity.ip = ::inet_pton(AF_INET, address.c_str(), &a) == 1 ? ntohl(a.s_addr) : 0;
        identity.mask = 0xFF000000;
        identity.gateway = 0x7F0000FE;
        identity.port = static_cast<uint32_t>(port);
        identity.firmware = "FAKE 1.0";
        // Added before the start, so that the first search to arrive already finds an identity to
        // report.
        lan.AddIdentity(identity);
        if (!lan.StartShared(address, static_cast<uint16_t>(lanPort))) {
            std::fprintf(stderr, "fake terminal %lu cannot answer LAN searches on port %lu\n", id,
                         lanPort);
            return 1;
        }
        std::printf("fake terminal %lu answers LAN searches on 127.255.255.255:%lu\n", id, lanPort);
    }
    // Quick-configuration settings, master cards and the wave resource.
    fake::FakeQuickSettings quick(terminal, device);

    if (connect) {
        if (!terminal.ConnectTo(address, static_cast<uint16_t>(port), 5000)) {
            std::fprintf(stderr, "fake terminal %lu cannot connect to %s:%lu\n", id,
                         address.c_str(), port);
            return 1;
        }
        std::printf("fake terminal %lu connected to %s:%lu\n", id, address.c_str(), port);
    } else {
        uint16_t bound = terminal.Listen(address, static_cast<uint16_t>(port));
        if (bound == 0) {
            std::fprintf(stderr, "fake terminal %lu cannot listen on %s:%lu (loopback only)\n", id,
                         address.c_str(), port);
            return 1;
        }
        // Prints the port that Listen returned, not the one asked for.
        std::printf("fake terminal %lu listening on %s:%u\n", id, address.c_str(), bound);
    }
    std::fflush(stdout);

    // Number of events already printed, which is also the index of the next one to print. The wait
    // below ends early once the list has grown past it.
    size_t shown = 0;
    bool gone = false;
    auto next = std::chrono::steady_clock::now();
    uint32_t made = 0;
    while (!g_quit && !gone) {
        if (every > 0 && std::chrono::steady_clock::now() >= next) {
            // Advances from the planned time instead of from now, so late wake-ups do not add up:
            // with 10 seconds the records stay due at 0, 10, 20 and so on. The first is due at
            // once.
            next += std::chrono::seconds(every);
            device.AddAccessRecord(DemoAccess(++made));
        }
        // The 200 ms limit brings the loop round even when no event comes, so that g_quit and the
        // next demo record are looked at.
        terminal.WaitFor([&](const std::vector<fake::Event>& ev) { return ev.size() > shown; },
                         std::chrono::milliseconds(200));
        auto events = terminal.Events();
        for (; shown < events.size(); ++shown) {
            Print(events[shown]);
            // Connected out, there is no one to wait for once the PC hangs up.
            if (connect && events[shown].kind == fake::Event::Disconnected) gone = true;
        }
    }
    terminal.Stop();
    return 0;
}
