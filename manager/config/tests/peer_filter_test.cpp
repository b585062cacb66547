// Who may connect to the servers: addresses, networks and the entries left out.
#include <gtest/gtest.h>

#include <QHostAddress>
#include <QStringList>

#include "config/peer_filter.h"

namespace {

// Builds a PeerFilter from a comma-separated list and asks it about one peer at a time, then
// checks which entries the constructor reports as unusable.
TEST(PeerFilter, AddressesAndNetworks) {
    // An empty list, or one of unusable entries alone, lets nobody in. An IPv4 peer written in its
    // IPv6-mapped form matches the plain IPv4 entry.
    const struct {
        const char* allow;
        const char* peer;
        bool allowed;
    } cases[] = {
        {"127.0.0.0/8", "127.9.9.9", true},
        {"127.0.0.0/8", "10.0.0.1", false},
        {"127.0.0.1", "127.0.0.1", true},
        {"127.0.0.1", "127.0.0.2", false},
        {"10.1.0.0/16, 127.0.0.1", "10.1.200.3", true},
        {"127.0.0.1", "::ffff:127.0.0.1", true},
        {"", "127.0.0.1", false},
        {"nonsense, 127.0.0.1/33", "127.0.0.1", false},
    };
    for (const auto& c : cases) {
        PeerFilter filter(c.allow);
        EXPECT_EQ(filter.Allows(QHostAddress(c.peer)), c.allowed) << c.allow << " / " << c.peer;
    }
    QStringList bad;
    PeerFilter filter("nonsense, 127.0.0.1, 1.2.3.4/99", &bad);
    EXPECT_EQ(bad, QStringList({"nonsense", "1.2.3.4/99"}));
}

}  // namespace
