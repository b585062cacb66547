// PeerFilter: who may connect to one of the program's servers (the client monitoring server,
// the door-open request server): addresses and networks ("127.0.0.0/8, 192.168.1.20")
// separated by commas.
#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

class PeerFilter {
  public:
    // Entries that are neither are left out and returned in `bad`.
    explicit PeerFilter(const QString& allow, QStringList* bad = nullptr);
    bool Allows(const QHostAddress& peer) const;
    // The address as the filter compares it: an IPv4 peer seen as an IPv6-mapped address is
    // the IPv4 address.
    static QHostAddress Plain(const QHostAddress& peer);

  private:
    std::vector<std::pair<QHostAddress, int>> networks_;
};
